// The panel layer's pure parts: definition strings, key names, shortcut
// dispatch, stepping at the limits and the Windows-1252 conversion.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "tweak/tweak_internal.h"

using namespace tweak;

namespace {

// A definition written as "bar|entry|name=value;name=value".
std::string show(const std::vector<Definition> &defs) {
    // Joins the definitions with " // " and writes each as bar|entry|attributes, the attributes as
    // name=value separated by ';'; an empty vector gives "" and a definition without bar or entry
    // starts with "||".
    std::string s;
    for (const Definition &d : defs) {
        if (!s.empty()) s += " // ";
        s += d.bar + "|" + d.entry + "|";
        for (size_t i = 0; i < d.attributes.size(); ++i)
            s += (i ? ";" : "") + d.attributes[i].name + "=" + d.attributes[i].value;
    }
    return s;
}

// One input string and its show() form.
struct DefCase {
    const char *text;
    const char *expected;  // nullptr: the string is rejected
};

// The expected forms show that quotes around names and values are removed, blanks around '=' and
// at the ends are dropped, and a string of only blanks gives no definitions.
TEST(TweakDefinition, ReadsTheStringsAsWritten) {
    // clang-format off
    const DefCase cases[] = {
        // The bar's own definition, with a newline inside the help.
        {"'Tweak Bar' label='Tweak Bar' help='You may move, resize or iconize the tweakbar.\n"
         "Clicking on the F in the upper left corner will change the font size.' ",
         "Tweak Bar||label=Tweak Bar;help=You may move, resize or iconize the tweakbar.\n"
         "Clicking on the F in the upper left corner will change the font size."},
        {" 'Tweak Bar'/leftimage   visible=false", "Tweak Bar|leftimage|visible=false"},
        {" 'Tweak Bar'/white_red visible=true", "Tweak Bar|white_red|visible=true"},
        {"TW_HELP iconified=true", "TW_HELP||iconified=true"},
        {"'TW_HELP'   alpha=255 ", "TW_HELP||alpha=255"},
        {"'Tweak Bar' refresh=0.1 ", "Tweak Bar||refresh=0.1"},
        {" 'Tweak Bar' size='300 120'", "Tweak Bar||size=300 120"},
        {" 'Tweak Bar'/skip        visible=true label='Skip settings and exit'",
         "Tweak Bar|skip|visible=true;label=Skip settings and exit"},
        {"GLOBAL help='Help text.\n- Right mouse button: Move selection.\n' ",
         "GLOBAL||help=Help text.\n- Right mouse button: Move selection.\n"},
        // Blanks around '=' and a bare bar name.
        {"Bar label = 'Window shift \x89'  valueswidth =  80", "Bar||label=Window shift \x89;valueswidth=80"},
        // Several definitions in one string.
        {"A visible=false 'Tweak Bar'/x label='a b' B/y key=CTRL+q",
         "A||visible=false // Tweak Bar|x|label=a b // B|y|key=CTRL+q"},
        // Quotes inside a quoted help where they are not followed by a blank.
        {"GLOBAL help='Bitte die Werte 'White_Red', 'White_Cyan', 'Black_Red' und 'Black_Cyan' solange "
         "ver\xe4ndern, bis sie verschwinden.' ",
         "GLOBAL||help=Bitte die Werte 'White_Red', 'White_Cyan', 'Black_Red' und 'Black_Cyan' solange "
         "ver\xe4ndern, bis sie verschwinden."},
        // Backquotes inside a quoted text are plain characters.
        {"'Tweak Bar'/finish help='Iff calibration is `on` (and only if).'",
         "Tweak Bar|finish|help=Iff calibration is `on` (and only if)."},
        {"\"Tweak Bar\"/e help=\"x y\"", "Tweak Bar|e|help=x y"},
        {"", ""},
        {"   ", ""},
        // Rejected: a target without attributes, an open quote, no target, an empty entry.
        {"'Tweak Bar'", nullptr},
        {"'Tweak Bar' label='never closed", nullptr},
        {"label='x'", nullptr},
        {"'Tweak Bar'/ visible=true", nullptr},
        {"'Tweak Bar' visible=", nullptr},
        {"A visible=false B", nullptr},
    };
    // clang-format on
    for (const DefCase &c : cases) {
        // A fresh vector per case, so the empty check below concerns only this string.
        std::vector<Definition> defs;
        bool ok = parse_definitions(c.text, defs);
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.text;
            // A rejected string leaves no definitions, even when it begins with a good one, as in
            // "A visible=false B" where only the trailing B lacks attributes.
            EXPECT_TRUE(defs.empty()) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(show(defs), c.expected) << c.text;
        }
    }
}

// The same attribute syntax without a target in front: an empty list is accepted, while a word
// without '=' or a quoted name before the attributes is refused.
TEST(TweakDefinition, ReadsEntryAttributeLists) {
    // clang-format off
    const DefCase cases[] = {
        {" label='Scaling X' help='Streches image in x-direction'  min =0.9 max=1.1 step=0.002 precision=3 "
         "keydecr=CTRL+c keyincr=c ",
         "||label=Scaling X;help=Streches image in x-direction;min=0.9;max=1.1;step=0.002;precision=3;"
         "keydecr=CTRL+c;keyincr=c"},
        {" label='Use settings and exit' help='Leave. Iff calibration is `on` (and only if), a file "
         "rudezirozo_monitor.txt is written.' key='RETURN' ",
         "||label=Use settings and exit;help=Leave. Iff calibration is `on` (and only if), a file "
         "rudezirozo_monitor.txt is written.;key=RETURN"},
        {"", "||"},
        {"label='x' stray", nullptr},
        {"'Tweak Bar' label='x'", nullptr},
    };
    // clang-format on
    for (const DefCase &c : cases) {
        std::vector<Attribute> attrs;
        bool ok = parse_attributes(c.text, attrs);
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.text;
            continue;
        }
        ASSERT_TRUE(ok) << c.text;
        // Wrapped in a definition with empty bar and entry, so show prints it after a leading
        // "||".
        EXPECT_EQ(show({Definition{"", "", attrs}}), c.expected) << c.text;
    }
}

TEST(TweakDefinition, PathologicalQuotesEndWithoutHanging) {
    // Each quote here is followed by a blank, so each could end the help text; whichever ends it,
    // the word b after it is no attribute, so the string must be refused, and the call also has to
    // return over all 400 quotes.
    std::string s = "GLOBAL help='";
    for (int i = 0; i < 400; ++i) s += "a' b ";
    std::vector<Definition> defs;
    EXPECT_FALSE(parse_definitions(s, defs));
}

TEST(TweakDefinition, ValueReaders) {
    int v[2] = {0, 0};
    // Exactly as many integers as asked for, separated by blanks; blanks at either end are
    // allowed.
    EXPECT_TRUE(parse_ints("300 120", 2, v));
    EXPECT_EQ(v[0], 300);
    EXPECT_EQ(v[1], 120);
    EXPECT_TRUE(parse_ints(" -20  -5 ", 2, v));
    EXPECT_EQ(v[0], -20);
    EXPECT_EQ(v[1], -5);
    EXPECT_FALSE(parse_ints("300", 2, v));
    EXPECT_FALSE(parse_ints("300 120 5", 2, v));
    EXPECT_FALSE(parse_ints("3x0 120", 2, v));
    // A value beyond the 32-bit int range is refused.
    EXPECT_FALSE(parse_ints("99999999999 1", 2, v));

    double d = 7.0;
    EXPECT_TRUE(parse_number("-2.0", d));
    EXPECT_EQ(d, -2.0);
    // Non-finite results and trailing characters are refused, and d keeps its earlier 7.0 each
    // time.
    for (const char *bad : {"", "nan", "inf", "-inf", "1e999", "0.9x", "x"}) {
        d = 7.0;
        EXPECT_FALSE(parse_number(bad, d)) << bad;
        EXPECT_EQ(d, 7.0) << bad;
    }
    bool b = false;
    // Upper-case TRUE is read like the true used in definitions, and 0 gives false; other words
    // such as yes are refused.
    EXPECT_TRUE(parse_bool("TRUE", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(parse_bool("0", b));
    EXPECT_FALSE(b);
    EXPECT_FALSE(parse_bool("yes", b));
}

// Modifier names ignore case (ctrl+t), an upper-case letter means SHIFT plus the lower-case
// letter, '+' is a key of its own even after a modifier, and an empty name is accepted as no key
// with sym 0.
TEST(TweakKeys, KeyNames) {
    struct Case {
        const char *name;
        bool ok;
        int32_t sym;
        int mods;
    } cases[] = {
        {"h", true, 'h', 0},
        {"ESC", true, SDLK_ESCAPE, 0},
        {"RETURN", true, SDLK_RETURN, 0},
        {"CTRL+RETURN", true, SDLK_RETURN, MOD_CTRL},
        {"LEFT", true, SDLK_LEFT, 0},
        {"RIGHT", true, SDLK_RIGHT, 0},
        {"SHIFT+UP", true, SDLK_UP, MOD_SHIFT},
        {"CTRL+DOWN", true, SDLK_DOWN, MOD_CTRL},
        {"ALT+q", true, 'q', MOD_ALT},
        {"ctrl+t", true, 't', MOD_CTRL},
        {"CTRL+ALT+SHIFT+x", true, 'x', MOD_CTRL | MOD_ALT | MOD_SHIFT},
        {"Q", true, 'q', MOD_SHIFT},
        {"+", true, '+', 0},
        {"CTRL++", true, '+', MOD_CTRL},
        {"", true, 0, 0},
        {"META+q", false, 0, 0},
        {"F13", false, 0, 0},
        {"CTRL+", false, 0, 0},
    };
    for (const Case &c : cases) {
        KeySpec k;
        // sym starts non-zero so the empty name's case shows parse_key writes 0 rather than
        // leaving it.
        k.sym = 12345;
        bool ok = parse_key(c.name, k);
        EXPECT_EQ(ok, c.ok) << c.name;
        // What a refused name leaves in k is not checked.
        if (!c.ok) continue;
        EXPECT_EQ(k.sym, c.sym) << c.name;
        EXPECT_EQ(k.mods, c.mods) << c.name;
    }
}

// key_event_mods reduces SDL's modifier bits to the three MOD_ flags.
TEST(TweakKeys, ModifierSetOfAnEvent) {
    struct Case {
        int sdl_mod;
        int mods;
    };
    // The left and the right key of each modifier count alike.
    // clang-format off
    const Case cases[] = {
        {KMOD_NONE,                                     0},
        {KMOD_LSHIFT,                                   MOD_SHIFT},
        {KMOD_RSHIFT,                                   MOD_SHIFT},
        {KMOD_LCTRL,                                    MOD_CTRL},
        {KMOD_RCTRL,                                    MOD_CTRL},
        {KMOD_LALT,                                     MOD_ALT},
        {KMOD_RALT,                                     MOD_ALT},
        {KMOD_RCTRL | KMOD_LALT,                        MOD_CTRL | MOD_ALT},
        {KMOD_LCTRL | KMOD_RALT,                        MOD_CTRL | MOD_ALT},
        {KMOD_RSHIFT | KMOD_RCTRL | KMOD_RALT,          MOD_SHIFT | MOD_CTRL | MOD_ALT},
        // NUM, CAPS, GUI and MODE do not count.
        {KMOD_NUM | KMOD_CAPS | KMOD_LGUI | KMOD_MODE,  0},
        {KMOD_NUM | KMOD_LCTRL,                         MOD_CTRL},
        {KMOD_RGUI | KMOD_MODE | KMOD_RALT,             MOD_ALT},
    };
    // clang-format on
    for (const Case &c : cases) EXPECT_EQ(key_event_mods(uint16_t(c.sdl_mod)), c.mods) << std::hex << c.sdl_mod;
}

// find_shortcut scans the table in order and returns the index and action of the first visible,
// non-inert entry whose key matches sym and the modifier set exactly, or -1 and ACT_NONE.
TEST(TweakKeys, ShortcutDispatch) {
    auto key = [](const char *name) {
        KeySpec k;
        EXPECT_TRUE(parse_key(name, k)) << name;
        return k;
    };
    // A number entry with an increase and a decrease key and no plain key.
    auto number = [&](const char *incr, const char *decr, bool visible = true) {
        ShortcutEntry e;
        e.cls = CLASS_NUMBER;
        e.keyincr = key(incr);
        e.keydecr = key(decr);
        e.visible = visible;
        return e;
    };
    // An entry of the given class with only the plain key set.
    auto with_key = [&](EntryClass cls, const char *k, bool visible = true) {
        ShortcutEntry e;
        e.cls = cls;
        e.key = key(k);
        e.visible = visible;
        return e;
    };
    // clang-format off
    const std::vector<ShortcutEntry> table = {
        number("RIGHT", "LEFT"),                        // 0
        number("t", "CTRL+t"),                          // 1
        with_key(CLASS_NUMBER, "y"),                    // 2
        with_key(CLASS_BOOL, "x"),                      // 3
        number("UP", "DOWN", false),                    // 4 hidden
        number("SHIFT+UP", "SHIFT+DOWN", false),        // 5 hidden
        with_key(CLASS_INERT, "k"),                     // 6 read-only entry
        with_key(CLASS_BOOL, "k"),                      // 7
        with_key(CLASS_BUTTON, "q"),                    // 8
        with_key(CLASS_BUTTON, "ALT+q"),                // 9
        with_key(CLASS_BUTTON, "CTRL+RETURN"),          // 10
        with_key(CLASS_BUTTON, "RETURN"),               // 11
        with_key(CLASS_BUTTON, "RETURN"),               // 12 same key, later
        with_key(CLASS_BUTTON, "m", false),             // 13 hidden
        with_key(CLASS_BUTTON, "m"),                    // 14 visible, later
    };
    // clang-format on
    struct Case {
        // index is the expected table position, -1 for no match.
        int32_t sym;
        int mods;
        int index;
        ShortcutAction action;
    } cases[] = {
        {SDLK_RIGHT, 0, 0, ACT_INCREMENT},
        {SDLK_LEFT, 0, 0, ACT_DECREMENT},
        {SDLK_LEFT, MOD_SHIFT, -1, ACT_NONE},  // modifiers must match exactly
        {'t', 0, 1, ACT_INCREMENT},
        {'t', MOD_CTRL, 1, ACT_DECREMENT},
        {'t', MOD_CTRL | MOD_SHIFT, -1, ACT_NONE},
        {'y', 0, 2, ACT_INCREMENT},  // key on a number steps up
        {'x', 0, 3, ACT_TOGGLE},
        {SDLK_UP, 0, -1, ACT_NONE},  // hidden entries pass their keys on
        {SDLK_UP, MOD_SHIFT, -1, ACT_NONE},
        {'k', 0, 7, ACT_TOGGLE},  // a read-only entry does not take the key
        {'q', 0, 8, ACT_CALL},
        {'q', MOD_ALT, 9, ACT_CALL},
        {'q', MOD_CTRL, -1, ACT_NONE},
        {SDLK_RETURN, MOD_CTRL, 10, ACT_CALL},
        {SDLK_RETURN, 0, 11, ACT_CALL},    // the first in adding order wins
        {SDLK_KP_ENTER, 0, -1, ACT_NONE},  // keypad ENTER is not RETURN
        {'m', 0, 14, ACT_CALL},            // the first visible one
        {'z', 0, -1, ACT_NONE},
        {0, 0, -1, ACT_NONE},
    };
    for (const Case &c : cases) {
        // sym 0 must match nothing, though the number entries leave key unset and the with_key
        // entries leave keyincr and keydecr unset.
        ShortcutMatch m = find_shortcut(table, c.sym, c.mods);
        EXPECT_EQ(m.index, c.index) << "sym " << c.sym << " mods " << c.mods;
        EXPECT_EQ(m.action, c.action) << "sym " << c.sym << " mods " << c.mods;
    }
}

// Each expected value is v + dir*step clamped to the limits that are set, so a value outside the
// range is pulled in: 12 + 1 = 13 clamps to 3.
TEST(TweakValues, StepsStopAtTheLimits) {
    Limits z;  // z_toggle: 0..3
    z.has_min = z.has_max = true;
    z.min = 0;
    z.max = 3;
    Limits shift;  // scroll_pro: -1000..1000
    shift.has_min = shift.has_max = true;
    shift.min = -1000;
    shift.max = 1000;
    // No limits set, so only the type's own range bounds the result.
    Limits none;
    struct IntCase {
        int32_t v;
        double step;
        int dir;
        const Limits *lim;
        int32_t expected;
    } ints[] = {
        {2, 1, +1, &z, 3},  // reaches the maximum (the viewer wraps it)
        {3, 1, +1, &z, 3},
        {0, 1, -1, &z, 0},
        {12, 1, +1, &z, 3},  // a value from outside comes into the range
        {-1, 1, +1, &z, 0},
        {999, 1, +1, &shift, 1000},
        {1000, 1, +1, &shift, 1000},
        {-1000, 1, -1, &shift, -1000},
        {INT32_MAX, 1, +1, &none, INT32_MAX},  // no overflow
        {INT32_MIN, 1, -1, &none, INT32_MIN},
        {5, 2.6, +1, &none, 8},  // an integer step
    };
    // INT32_MAX + 1 stays INT32_MAX instead of wrapping, and 5 + 2.6 gives 8, not the 7 a
    // truncation would give.
    for (const IntCase &c : ints)
        EXPECT_EQ(step_int(c.v, c.step, c.dir, *c.lim), c.expected) << c.v << " " << c.dir;

    Limits trapez;
    trapez.has_min = trapez.has_max = true;
    trapez.min = -2.0;
    trapez.max = 2.0;
    Limits scal;
    scal.has_min = scal.has_max = true;
    scal.min = 0.9;
    scal.max = 1.1;
    struct FloatCase {
        float v;
        double step;
        int dir;
        const Limits *lim;
        float expected;
    } floats[] = {
        {1.99f, 0.01, +1, &trapez, float(double(1.99f) + 0.01)},
        {2.0f, 0.01, +1, &trapez, 2.0f},
        {1.995f, 0.01, +1, &trapez, 2.0f},
        {-2.0f, 0.01, -1, &trapez, -2.0f},
        {5.0f, 0.01, -1, &trapez, 2.0f},
        {1.1f, 0.002, +1, &scal, 1.1f},
        {0.9f, 0.002, -1, &scal, 0.9f},
        {FLT_MAX, 1e38, +1, &none, FLT_MAX},  // stays finite
        {-FLT_MAX, 1e38, -1, &none, -FLT_MAX},
    };
    // The first case expects the sum formed in double and then rounded to float. 1.995 + 0.01 =
    // 2.005 clamps to 2, 5.0 - 0.01 = 4.99 clamps down to 2, and FLT_MAX + 1e38 stays FLT_MAX, not
    // infinity.
    for (const FloatCase &c : floats)
        EXPECT_EQ(step_float(c.v, c.step, c.dir, *c.lim), c.expected) << c.v << " " << c.dir;
    // A NaN is taken as the minimum -2.0 before the step, so +0.01 gives -1.99.
    EXPECT_EQ(step_float(NAN, 0.01, +1, trapez), -1.99f);
}

// Single bytes of 0x80 and above become two- or three-byte UTF-8 sequences, and a byte with no
// Windows-1252 character becomes '?'.
TEST(TweakText, Windows1252ToUtf8) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"Deviation \x89", "Deviation \xe2\x80\xb0"},
        {"H\xf6he", "H\xc3\xb6he"},
        {"l\xe4\xdft",
         "l\xc3\xa4\xc3\x9f"
         "t"},
        {"zur\xfc"
         "cksetzen",
         "zur\xc3\xbc"
         "cksetzen"},
        {"\x80 \x84\x93\x94 \x96", "\xe2\x82\xac \xe2\x80\x9e\xe2\x80\x9c\xe2\x80\x9d \xe2\x80\x93"},
        {"a\x81"
         "b",
         "a?b"},  // undefined in Windows-1252
        {"\xff", "\xc3\xbf"},
        {"plain", "plain"},
        {"", ""},
        // Text that already is UTF-8 stays as it is.
        {"H\xc3\xb6he \xe2\x80\xb0", "H\xc3\xb6he \xe2\x80\xb0"},
    };
    for (const Case &c : cases) EXPECT_EQ(cp1252_to_utf8(c.in), c.out) << c.in;
    // A fixed-size buffer without terminator is read up to its size only.
    const char buf[5] = {'-', '2', '0', '0', '0'};
    EXPECT_EQ(cp1252_to_utf8(buf, sizeof buf), "-2000");
    // nullptr gives an empty string instead of failing.
    EXPECT_EQ(cp1252_to_utf8(nullptr), "");
}

}  // namespace
