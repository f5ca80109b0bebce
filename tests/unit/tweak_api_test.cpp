// The panel layer's functions without a window: definitions applied to bars and
// entries, parameters read back, shortcut keys handed in as SDL key events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tweak/tweak.h"

namespace {

// Each test gets a running panel with an 800x600 window and one bar named Tweak Bar; TearDown ends
// the panel, because a TwInit while one is running returns 0 and the next SetUp would then fail.
class TweakApi : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(TwInit(TW_OPENGL, nullptr), 1);
        TwWindowSize(800, 600);
        bar = TwNewBar("Tweak Bar");
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override { TwTerminate(); }

    // Builds a key event on a zeroed SDL_Event so the fields not set here are 0; by default it is
    // a press of sym with no modifiers and no repeat, its state matching the type and its scancode
    // looked up from sym.
    static SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint32 type = SDL_KEYDOWN,
                         Uint8 repeat = 0) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        return e;
    }
    // Hands the event on with the same extra arguments in every call; the tests expect 1 when the
    // panel uses the event and 0 when it is left for the viewer.
    static int send(const SDL_Event &e) { return TwEventSDL(&e, 2, 0); }

    int get_int(TwBar *b, const char *var, const char *param) {
        // Two slots because some parameters have two values; the -7777 sentinel stays if nothing
        // was written, and n is the count of values read, 0 for an unknown name.
        int v[2] = {-7777, -7777};
        int n = TwGetParam(b, var, param, TW_PARAM_INT32, 2, v);
        EXPECT_GE(n, 1) << param;
        return v[0];
    }
    std::string get_text(TwBar *b, const char *var, const char *param) {
        // Starts empty so a failed read gives an empty string once the EXPECT has reported it.
        char buf[512] = "";
        EXPECT_EQ(TwGetParam(b, var, param, TW_PARAM_CSTRING, sizeof buf, buf), 1) << param;
        return buf;
    }

    TwBar *bar = nullptr;
};

// Written by count_call; ShortcutsActOnTheBoundVariables resets calls before it counts.
int calls = 0;
void *last_client = nullptr;
void count_call(void *client) {
    ++calls;
    last_client = client;
}

// Runs without the fixture: with no panel started each call returns 0, and TwGetParam writes
// nothing, so v[0] keeps 11.
TEST(TweakLifecycle, HarmlessBeforeInitAndAfterTerminate) {
    int v[2] = {11, 22};
    EXPECT_EQ(TwGetParam(nullptr, nullptr, "iconified", TW_PARAM_INT32, 1, v), 0);
    EXPECT_EQ(v[0], 11);
    EXPECT_EQ(TwTerminate(), 0);
    EXPECT_EQ(TwDefine("TW_HELP iconified=true"), 0);
    EXPECT_EQ(TwDraw(), 0);
    SDL_Event q;
    std::memset(&q, 0, sizeof q);
    q.type = SDL_QUIT;
    EXPECT_EQ(TwEventSDL(&q, 2, 0), 0);

    // After a terminate a kept handle is no longer answered, and a new start works.
    ASSERT_EQ(TwInit(TW_OPENGL, nullptr), 1);
    TwBar *b = TwNewBar("Tweak Bar");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TwTerminate(), 1);
    // The bar pointer outlives the panel that made it; after TwTerminate it is refused and v is
    // again left alone.
    EXPECT_EQ(TwGetParam(b, nullptr, "size", TW_PARAM_INT32, 2, v), 0);
    EXPECT_EQ(v[0], 11);
    ASSERT_EQ(TwInit(TW_OPENGL, nullptr), 1);
    EXPECT_EQ(TwInit(TW_OPENGL, nullptr), 0);  // already running
    // A fresh start makes the help bar again.
    EXPECT_NE(TwGetBarByName("TW_HELP"), nullptr);
    EXPECT_EQ(TwTerminate(), 1);
}

TEST_F(TweakApi, BarsByName) {
    TwBar *help = TwGetBarByName("TW_HELP");
    ASSERT_NE(help, nullptr);
    // The help bar exists next to the fixture's bar from the start.
    EXPECT_NE(help, bar);
    EXPECT_EQ(TwGetBarByName("Tweak Bar"), bar);
    EXPECT_EQ(TwGetBarByName("nothing"), nullptr);
    EXPECT_EQ(TwNewBar("Tweak Bar"), nullptr);  // names are unique
    EXPECT_EQ(TwRefreshBar(bar), 1);
    EXPECT_EQ(TwRefreshBar(nullptr), 0);
}

// Stored values are not fitted to the 800x600 window: a position of -40,5000 and a size of 3000x7
// read back exactly.
TEST_F(TweakApi, ParametersReadBackAsSetNotClamped) {
    const int pos[2] = {-40, 5000};
    const int size[2] = {3000, 7};
    const int width = 900;
    const int icon = 1;
    EXPECT_EQ(TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, pos), 1);
    EXPECT_EQ(TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, size), 1);
    EXPECT_EQ(TwSetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, &width), 1);
    EXPECT_EQ(TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &icon), 1);
    int v[2];
    // The return is the number of values written, here 2.
    EXPECT_EQ(TwGetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, v), 2);
    EXPECT_EQ(v[0], -40);
    EXPECT_EQ(v[1], 5000);
    EXPECT_EQ(TwGetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, v), 2);
    EXPECT_EQ(v[0], 3000);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(get_int(bar, nullptr, "valueswidth"), 900);
    EXPECT_EQ(get_int(bar, nullptr, "iconified"), 1);

    // Any non-zero int iconifies (the settings file may hold 2); 0 opens.
    const int two = 2, zero = 0;
    EXPECT_EQ(TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &zero), 1);
    EXPECT_EQ(get_int(bar, nullptr, "iconified"), 0);
    EXPECT_EQ(TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &two), 1);
    EXPECT_EQ(get_int(bar, nullptr, "iconified"), 1);

    // A shorter output reads only what fits.
    int one[1] = {0};
    EXPECT_EQ(TwGetParam(bar, nullptr, "position", TW_PARAM_INT32, 1, one), 1);
    EXPECT_EQ(one[0], -40);
    float f[2];
    // Integer parameters can be read as floats; size reads as 3000.0f and 7.0f.
    EXPECT_EQ(TwGetParam(bar, nullptr, "size", TW_PARAM_FLOAT, 2, f), 2);
    EXPECT_EQ(f[0], 3000.0f);
    EXPECT_EQ(TwGetParam(bar, nullptr, "nonsense", TW_PARAM_INT32, 2, v), 0);
    EXPECT_EQ(TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 1, pos), 0);  // needs two values
}

TEST_F(TweakApi, DefinitionsReachBarsEntriesAndGlobalHelp) {
    float trapez = 0.0f;
    // One attribute string sets label, help, limits, step, precision and two keys; t steps up and
    // CTRL+t down by 0.01, which the end of this test uses.
    ASSERT_EQ(
        TwAddVarRW(bar, "comtrapez", TW_TYPE_FLOAT, &trapez,
                   " label='Trapez' help='Korrektur von st\xfcrzenden Linien.' min=-2.0 max=2.0 step=0.01 "
                   "precision=2 keydecr=CTRL+t keyincr=t "),
        1);
    EXPECT_EQ(get_text(bar, "comtrapez", "label"), "Trapez");
    // The help's non-ASCII byte comes back as the same byte.
    EXPECT_EQ(get_text(bar, "comtrapez", "help"), "Korrektur von st\xfcrzenden Linien.");
    double d[1];
    EXPECT_EQ(TwGetParam(bar, "comtrapez", "max", TW_PARAM_DOUBLE, 1, d), 1);
    EXPECT_EQ(d[0], 2.0);
    EXPECT_EQ(TwGetParam(bar, "comtrapez", "step", TW_PARAM_DOUBLE, 1, d), 1);
    // The step compares equal to the double 0.01, so it is not narrowed to float on the way.
    EXPECT_EQ(d[0], 0.01);

    // Blanks before the bar name and between the entry and its attribute are allowed; the second
    // define both shows the entry and renames it in one string.
    EXPECT_EQ(TwDefine(" 'Tweak Bar'/comtrapez   visible=false"), 1);
    EXPECT_EQ(get_int(bar, "comtrapez", "visible"), 0);
    EXPECT_EQ(TwDefine(" 'Tweak Bar'/comtrapez visible=true label = 'Trapezoid'"), 1);
    EXPECT_EQ(get_int(bar, "comtrapez", "visible"), 1);
    EXPECT_EQ(get_text(bar, "comtrapez", "label"), "Trapezoid");

    // A definition without an entry sets the bar's own parameters; the newline in help survives to
    // the read.
    EXPECT_EQ(TwDefine("'Tweak Bar' label='Tweak Bar' help='first\nsecond' "), 1);
    EXPECT_EQ(get_text(bar, nullptr, "help"), "first\nsecond");
    // A two-value parameter is given as one quoted string of two integers.
    EXPECT_EQ(TwDefine(" 'Tweak Bar' size='300 120'"), 1);
    int v[2];
    ASSERT_EQ(TwGetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, v), 2);
    EXPECT_EQ(v[0], 300);
    EXPECT_EQ(v[1], 120);
    EXPECT_EQ(TwDefine("'TW_HELP'   alpha=255 "), 1);
    EXPECT_EQ(TwDefine("'Tweak Bar' refresh=0.1 "), 1);
    // An unquoted bar name works for a name without blanks.
    EXPECT_EQ(TwDefine("TW_HELP iconified=true"), 1);
    EXPECT_EQ(get_int(TwGetBarByName("TW_HELP"), nullptr, "iconified"), 1);
    EXPECT_EQ(TwDefine("TW_HELP iconified=false"), 1);
    EXPECT_EQ(get_int(TwGetBarByName("TW_HELP"), nullptr, "iconified"), 0);

    // GLOBAL is no bar: its help is read back through a nullptr bar and entry.
    EXPECT_EQ(TwDefine("GLOBAL help='Hilfe f\xfcr den Quelta Lomarind.\n' "), 1);
    EXPECT_EQ(get_text(nullptr, nullptr, "help"), "Hilfe f\xfcr den Quelta Lomarind.\n");

    // Rejected definitions leave what they name as it was.
    struct Bad {
        const char *def;
    } bad[] = {
        {"'Tweak Bar' size='300'"},
        {"'Tweak Bar' size='a b'"},
        {"'Tweak Bar' alpha=300"},
        {"'Tweak Bar'/comtrapez min=nan"},
        {"'Tweak Bar'/comtrapez key=F99"},
        {"'No Bar' visible=false"},
        {"'Tweak Bar'/nothing visible=false"},
        {"'Tweak Bar' label='never closed"},
        {"'Tweak Bar' colour=red"},
    };
    // Each string fails for one reason: one size value, non-integers, alpha above 255, a NaN
    // limit, an unknown key name, an unknown bar or entry, an open quote, an unknown attribute.
    for (const Bad &b : bad) EXPECT_EQ(TwDefine(b.def), 0) << b.def;
    // The reads below show each rejected string was dropped whole: size, alpha, label, visibility
    // and min keep the values set above.
    ASSERT_EQ(TwGetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, v), 2);
    EXPECT_EQ(v[0], 300);
    EXPECT_EQ(v[1], 120);
    EXPECT_EQ(get_int(bar, nullptr, "alpha"), 255);
    EXPECT_EQ(get_text(bar, nullptr, "label"), "Tweak Bar");
    EXPECT_EQ(get_int(bar, "comtrapez", "visible"), 1);
    EXPECT_EQ(TwGetParam(bar, "comtrapez", "min", TW_PARAM_DOUBLE, 1, d), 1);
    EXPECT_EQ(d[0], -2.0);
    // The keys of the entry still work after the rejected key definition.
    EXPECT_EQ(send(key('t')), 1);
    // trapez was 0, so one step of 0.01 gives 0.01.
    EXPECT_FLOAT_EQ(trapez, 0.01f);
}

TEST_F(TweakApi, AddingChecksItsArguments) {
    int i = 0;
    EXPECT_EQ(TwAddVarRW(bar, "i", TW_TYPE_INT32, &i, ""), 1);
    EXPECT_EQ(TwAddVarRW(bar, "i", TW_TYPE_INT32, &i, ""), 0);       // same name twice
    EXPECT_EQ(TwAddVarRW(bar, "n", TW_TYPE_INT32, nullptr, ""), 0);  // no variable
    EXPECT_EQ(TwAddVarRW(bar, "t", 99, &i, ""), 0);                  // unknown type
    EXPECT_EQ(TwAddVarRW(nullptr, "j", TW_TYPE_INT32, &i, ""), 0);
    EXPECT_EQ(TwAddSeparator(bar, nullptr, nullptr), 1);
    EXPECT_EQ(TwAddSeparator(bar, nullptr, nullptr), 1);                 // unnamed separators may repeat
    EXPECT_EQ(TwAddButton(bar, "b", count_call, nullptr, "key=''"), 1);  // no key
}

TEST_F(TweakApi, ShortcutsActOnTheBoundVariables) {
    int shift = 0, z = 2, flag = 0x100;
    unsigned char byte_flag = 0;
    float scal = 1.098f;
    int help_data = 5;
    calls = 0;
    ASSERT_EQ(TwAddVarRW(bar, "scroll_pro", TW_TYPE_INT32, &shift,
                         "min=-1000 max=1000 step=1 keydecr=LEFT keyincr=RIGHT"),
              1);
    ASSERT_EQ(TwAddVarRW(bar, "scalingx", TW_TYPE_FLOAT, &scal,
                         "min =0.9 max=1.1 step=0.002 precision=3 keydecr=CTRL+c keyincr=c"),
              1);
    ASSERT_EQ(TwAddVarRW(bar, "z_toggle", TW_TYPE_INT32, &z, "keyincr=y min=0 max=3 step=1"), 1);
    ASSERT_EQ(TwAddVarRW(bar, "k_toggle", TW_TYPE_BOOL32, &flag, "key=k true='test image'"), 1);
    ASSERT_EQ(TwAddVarRW(bar, "b_toggle", TW_TYPE_BOOLCPP, &byte_flag, "key=b"), 1);
    ASSERT_EQ(TwAddButton(bar, "help", count_call, &help_data, "key='h'"), 1);

    // Right twice (the second a key repeat), left once.
    EXPECT_EQ(send(key(SDLK_RIGHT)), 1);
    EXPECT_EQ(send(key(SDLK_RIGHT, KMOD_NONE, SDL_KEYDOWN, 1)), 1);
    EXPECT_EQ(send(key(SDLK_LEFT)), 1);
    // 0, +1, +1 for the repeat, -1 gives 1, so a repeat steps like a press.
    EXPECT_EQ(shift, 1);
    // NUM and CAPS do not change the modifier set; SHIFT does.
    EXPECT_EQ(send(key(SDLK_RIGHT, KMOD_NUM | KMOD_CAPS)), 1);
    EXPECT_EQ(shift, 2);
    // With SHIFT held the modifier set is SHIFT, which the entry's RIGHT key lacks, so the event
    // is passed on.
    EXPECT_EQ(send(key(SDLK_RIGHT, KMOD_LSHIFT)), 0);
    EXPECT_EQ(shift, 2);
    // A key release is no shortcut.
    EXPECT_EQ(send(key(SDLK_RIGHT, KMOD_NONE, SDL_KEYUP)), 0);
    EXPECT_EQ(shift, 2);

    // The float stops at its maximum; CTRL+c steps down.
    EXPECT_EQ(send(key('c')), 1);
    // 1.098 + 0.002 reaches the maximum 1.1; the next c cannot move it but still returns 1.
    EXPECT_FLOAT_EQ(scal, 1.1f);
    EXPECT_EQ(send(key('c')), 1);
    EXPECT_FLOAT_EQ(scal, 1.1f);
    EXPECT_EQ(send(key('c', KMOD_RCTRL)), 1);
    // Right CTRL counts as CTRL and steps back to 1.098.
    EXPECT_FLOAT_EQ(scal, 1.098f);

    // y from 2 reaches the maximum 3 and stays there.
    EXPECT_EQ(send(key('y')), 1);
    EXPECT_EQ(z, 3);
    EXPECT_EQ(send(key('y')), 1);
    EXPECT_EQ(z, 3);

    // An int flag holding 0x100 reads as set: k clears the whole int, and sets it to 1.
    EXPECT_EQ(send(key('k')), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(send(key('k')), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(send(key('b')), 1);
    // A bool stored in one byte goes from 0 to 1.
    EXPECT_EQ(byte_flag, 1);

    // A button's key calls it with its client data.
    EXPECT_EQ(send(key('h')), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last_client, &help_data);
    // ALT+h is not h, so the button is not called.
    EXPECT_EQ(send(key('h', KMOD_LALT)), 0);
    EXPECT_EQ(calls, 1);

    // Keys nobody claims pass on.
    EXPECT_EQ(send(key('z')), 0);
    // z_toggle's key is y; nothing is bound to z or TAB.
    EXPECT_EQ(send(key(SDLK_TAB)), 0);
}

// white_red starts hidden, so UP returns 0 and the value stays 0.5; made visible, UP steps it by
// 0.004 to 0.504.
TEST_F(TweakApi, HiddenEntriesPassTheirKeysIconifiedBarsKeepThem) {
    float white_red = 0.5f;
    int exits = 0;
    auto finish = [](void *p) { ++*static_cast<int *>(p); };
    ASSERT_EQ(TwAddVarRW(bar, "white_red", TW_TYPE_FLOAT, &white_red,
                         "min=0 max=0.99 step=0.004 keydecr=DOWN keyincr=UP visible=false"),
              1);
    ASSERT_EQ(TwAddButton(bar, "finish_r", finish, &exits, "key='CTRL+RETURN'"), 1);
    ASSERT_EQ(TwAddButton(bar, "finish", finish, &exits, "key='RETURN'"), 1);

    EXPECT_EQ(send(key(SDLK_UP)), 0);
    EXPECT_EQ(white_red, 0.5f);
    EXPECT_EQ(TwDefine(" 'Tweak Bar'/white_red visible=true"), 1);
    EXPECT_EQ(send(key(SDLK_UP)), 1);
    EXPECT_FLOAT_EQ(white_red, 0.504f);
    // SHIFT+UP matches no entry.
    EXPECT_EQ(send(key(SDLK_UP, KMOD_LSHIFT)), 0);

    // An iconified bar still handles its entries' keys: DOWN steps back to 0.5, RETURN calls
    // finish and CTRL+RETURN calls finish_r, both counting into exits.
    EXPECT_EQ(TwDefine("'Tweak Bar' iconified=true"), 1);
    EXPECT_EQ(send(key(SDLK_DOWN)), 1);
    EXPECT_FLOAT_EQ(white_red, 0.5f);
    EXPECT_EQ(send(key(SDLK_RETURN)), 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(send(key(SDLK_RETURN, KMOD_LCTRL)), 1);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(send(key(SDLK_KP_ENTER)), 0);  // keypad ENTER is the viewer's
    EXPECT_EQ(exits, 2);
}

// Even with an entry on the bar, quit and window events return 0 so the viewer still receives
// them; data1 and data2 give a size for the resize codes.
TEST_F(TweakApi, QuitAndWindowEventsAreNeverConsumed) {
    int any = 0;
    ASSERT_EQ(TwAddVarRW(bar, "v", TW_TYPE_INT32, &any, ""), 1);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    EXPECT_EQ(send(e), 0);
    for (Uint8 code : {SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_ENTER,
                       SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_CLOSE}) {
        std::memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = code;
        e.window.data1 = 640;
        e.window.data2 = 480;
        EXPECT_EQ(send(e), 0) << int(code);
    }
    // Text input while no field is edited belongs to the viewer.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "q");
    EXPECT_EQ(send(e), 0);
}

}  // namespace
