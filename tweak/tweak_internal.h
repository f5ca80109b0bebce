// Pure pieces of the panel layer, shared by tweak.cpp and its tests: the
// definition-string parser, key names and shortcut dispatch, value stepping, the
// text conversion for drawing and the check of the font file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tweak {

// ---- Definition strings -----------------------------------------------------

struct Attribute {
    std::string name;   // as written
    std::string value;  // without its quotes
};

// One target with its attributes. `bar` is the bar name (or "GLOBAL"); `entry`
// is empty when the target is the bar itself.
struct Definition {
    std::string bar;
    std::string entry;
    std::vector<Attribute> attributes;
};

// Parses a whole definition string: one or more targets ('bar name', bar,
// 'bar name'/entry, GLOBAL), each followed by at least one name=value attribute.
// Blanks may stand around '='; values may be single- or double-quoted and may
// then hold blanks, newlines and even quotes of their own kind when a quote is
// not followed by a blank (the parser takes the first reading that parses the
// whole string). Returns false, leaving `out` empty, when the string cannot be
// read as a whole.
bool parse_definitions(const std::string &text, std::vector<Definition> &out);

// Parses a list of attributes only (the definition of an added entry).
bool parse_attributes(const std::string &text, std::vector<Attribute> &out);

// Case-insensitive comparison of ASCII names.
bool same_name(const std::string &a, const char *b);

// Boolean attribute values: true/false, 1/0 (any case).
bool parse_bool(const std::string &value, bool &out);
// A finite number taking the whole text (blanks around allowed).
bool parse_number(const std::string &value, double &out);
// `count` integers separated by blanks, e.g. "300 120".
bool parse_ints(const std::string &value, int count, int *out);

// ---- Keys -------------------------------------------------------------------

enum KeyModifier { MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4 };

struct KeySpec {
    int32_t sym = 0;  // SDL key code; 0: no key
    int mods = 0;     // set of KeyModifier bits
};

// Key names: a single character (an upper-case letter means SHIFT and the
// letter), or LEFT RIGHT UP DOWN ESC RETURN, optionally preceded by CTRL+,
// ALT+ and SHIFT+ in any order and case. An empty name means no key.
bool parse_key(const std::string &name, KeySpec &out);

// The set of SHIFT, CTRL and ALT held in an SDL key event's modifier field;
// NUM, CAPS, GUI and MODE are ignored.
int key_event_mods(uint16_t sdl_mod);

// What a matched shortcut does.
enum ShortcutAction { ACT_NONE = 0, ACT_INCREMENT, ACT_DECREMENT, ACT_TOGGLE, ACT_CALL };

enum EntryClass { CLASS_INERT = 0, CLASS_NUMBER, CLASS_BOOL, CLASS_BUTTON };

// The shortcut view of one entry, in the order of adding.
struct ShortcutEntry {
    EntryClass cls = CLASS_INERT;  // read-only entries and separators are inert
    bool visible = true;
    KeySpec key, keyincr, keydecr;
};

struct ShortcutMatch {
    int index = -1;  // -1: the key is not a shortcut of a visible entry
    ShortcutAction action = ACT_NONE;
};

// The first visible, actionable entry (in adding order) whose key, keyincr or
// keydecr is `sym` with exactly the modifier set `mods`. `key` increments a
// number, toggles a boolean and calls a button; keyincr and keydecr step a
// number (and toggle a boolean, call a button).
ShortcutMatch find_shortcut(const std::vector<ShortcutEntry> &entries, int32_t sym, int mods);

// ---- Values -----------------------------------------------------------------

struct Limits {
    bool has_min = false, has_max = false;
    double min = 0.0, max = 0.0;
};

// v + dir * step, brought into the limits (a missing limit is the type's range).
// The int form never overflows; a NaN float starts from the lower limit (or 0).
int32_t step_int(int32_t v, double step, int dir, const Limits &lim);
float step_float(float v, double step, int dir, const Limits &lim);

// ---- Text -------------------------------------------------------------------

// Windows-1252 bytes (at most `n`, stopping at a zero byte) to UTF-8. A text that
// already is valid UTF-8 with non-ASCII characters is kept as it is. Bytes that
// Windows-1252 leaves undefined become '?'.
std::string cp1252_to_utf8(const char *s, size_t n = static_cast<size_t>(-1));

// ---- Font -------------------------------------------------------------------

// The panel's font: Liberation Sans, metrically compatible with Arial. When it cannot
// be used the panel draws with Dear ImGui's built-in font.
constexpr const char *kFontPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// A larger font file is refused (the panel's font takes about 400 KB).
constexpr size_t kMaxFontFileBytes = size_t(32) << 20;

enum FontFileCheck {
    FONT_OK = 0,
    FONT_MISSING,       // no file at the path
    FONT_NOT_REGULAR,   // a folder, FIFO, device, ...: never opened
    FONT_UNREADABLE,    // the file cannot be opened or read whole
    FONT_BAD_SIZE,      // empty, or larger than kMaxFontFileBytes
    FONT_NOT_TRUETYPE,  // not a TrueType font that Dear ImGui can read
};

// The font file TwInit loads: kFontPath, unless a test points it elsewhere first.
extern const char *font_path;

// Reads the font file at `path` into `data` and checks it before Dear ImGui gets it
// (ImGui ends the program on a font it cannot load): a regular file of 1 byte to
// kMaxFontFileBytes with TrueType outlines, whose table directory and every table it
// lists lie inside the file, with the tables ImGui's font reader needs (head, hhea,
// hmtx, loca, glyf, cmap) long enough for what it reads there, and a Unicode character
// map of a format it reads. `data` stays empty unless the answer is FONT_OK.
FontFileCheck read_font_file(const char *path, std::vector<unsigned char> &data);

}  // namespace tweak
