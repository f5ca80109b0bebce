// The parameter-panel layer: bars of variables bound by pointer, drawn with
// Dear ImGui over the OpenGL window.
//
// Every effect of an event happens inside TwEventSDL: a mouse event or an edit
// key runs one ImGui widget pass (a frame without rendering) fed from the event
// itself, so a click on a button calls its callback and a drag on a value writes
// the variable before TwEventSDL returns. TwDraw runs one more pass and renders
// it. Shortcut keys act directly on the bound variables, also in iconified bars.
// The mouse position, the buttons and the modifiers come from the events, never
// from SDL's global mouse state, so synthetic input behaves as real input; a double
// click is what SDL counted as one.
//
// Bars are shown inside the window: a bar larger than the window is drawn as large as
// the window and scrolls, an iconified bar is a small icon in the window's lower-left
// corner. The size and position stored (and read back) stay as set or made by the user.
//
// Dear ImGui versions: the layer builds against 1.86 and later (tested with 1.86, 1.90.1
// and 1.92.2b). Where the public API changed between them, the code says which version
// does what ("---- Dear ImGui input ----", the clipboard, the font texture); the few
// things only ImGui's internals tell are read in tweak_imgui_internal.cpp.
//
// Index of the sections (search for "---- NAME"):
//   Attributes        the bars' and entries' attributes, set from definition strings
//   Adding entries    TwAdd* and the entry records
//   Shortcuts         key, keyincr and keydecr matched against key events
//   OpenGL state      what the layer changes while drawing, and puts back
//   Dear ImGui input  SDL events handed to ImGui, with either input API
//   ImGui set-up      the context, the font and the style
//   Widget pass       one pass over every bar: rows, buttons, icons, scrolling
//   API               the Tw* functions the viewer calls
// Definition strings are parsed in tweak_parse.cpp; the font is checked in tweak_font.cpp.
#include "tweak/tweak.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tweak/tweak_imgui_internal.h"
#include "tweak/tweak_internal.h"

using namespace tweak;

const char *tweak::font_path = kFontPath;

namespace {

const float kFontSize = 13.0f;
const char *const kHelpBarName = "TW_HELP";
// An iconified bar is a square icon in the window's lower-left corner; the icons of
// several bars stand side by side in the order the bars were made.
const float kIconSize = 24.0f;
const float kIconGap = 2.0f;  // from the window's edges and between icons
// Every window of the panel: no ini entry, and no keyboard navigation inside it, which
// the panel has off (so Tab in a field being edited stays in it). Dear ImGui 1.90 would
// otherwise aim its navigation at the first item of a window that appears, and a click
// on that item in the next pass would count as a key press, which ImGui then drops.
const ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs;

enum Kind { K_READONLY, K_READWRITE, K_SEPARATOR, K_BUTTON };

struct Text {
    std::string raw;   // as given (Windows-1252)
    std::string utf8;  // for drawing
    void set(const std::string &s) {
        raw = s;
        utf8 = cp1252_to_utf8(s.c_str(), s.size());
    }
};

}  // namespace

struct TwBarRecord;

namespace {

struct Entry {
    TwBarRecord *bar = nullptr;
    std::string name;
    Kind kind = K_READONLY;
    TwType type = TW_TYPE_UNDEF;
    void *var = nullptr;
    TwButtonCallback callback = nullptr;
    void *client = nullptr;
    Text label, help, true_text, false_text;
    bool visible = true;
    Limits limits;
    bool has_step = false;
    double step = 0.0;
    int precision = -1;  // -1: from the step
    KeySpec key, keyincr, keydecr;
};

}  // namespace

struct TwBarRecord {
    std::string name;
    Text label, help;
    bool visible = true;
    bool iconified = false;
    int pos[2] = {16, 16};
    int size[2] = {220, 320};
    int values_width = 100;
    int alpha = 255;
    double refresh = 0.2;
    bool place_at_right = false;  // the help bar goes to the right edge until placed
    std::vector<std::unique_ptr<Entry>> entries;
};

namespace {

struct State {
    ImGuiContext *ctx = nullptr;
    std::vector<std::unique_ptr<TwBarRecord>> bars;  // in creation order; bars[0] is the help bar
    TwBarRecord *help_bar = nullptr;
    std::vector<Entry *> all_entries;  // in the order of adding, over all bars
    Text global_help;
    int win_w = 0, win_h = 0;  // from TwWindowSize

    // Input as the events gave it.
    ImVec2 mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
    bool mouse_down[5] = {false, false, false, false, false};
    bool panel_press[5] = {false, false, false, false, false};  // the press was the panel's
    float wheel_x = 0.0f, wheel_y = 0.0f;                       // one pass only
    int pressed_scancode = -1;                                  // one pass only
    uint16_t key_mod = 0;                                       // modifiers of the last key event
    Uint64 last_counter = 0;

    bool text_input = false;    // SDL text input switched on by us
    bool font_texture = false;  // made (before Dear ImGui 1.92, where the renderer makes it itself)
    std::vector<unsigned char> font_data;  // the font file, kept while ImGui may read it
    bool in_pass = false;
    bool terminate_pending = false;
    bool relayout = false;  // a bar was iconified or opened during the pass
    int click_button = -1;  // a press for the next pass: its ImGui button and SDL's click count
    int click_count = 0;
    char *clipboard = nullptr;

    const Entry *hover_entry = nullptr;
    const TwBarRecord *hover_bar = nullptr;
};

State *S = nullptr;

TwBarRecord *find_bar(const std::string &name) {
    if (!S) return nullptr;
    for (auto &b : S->bars)
        if (b->name == name) return b.get();
    return nullptr;
}

bool live_bar(const TwBar *bar) {
    if (!S || !bar) return false;
    for (auto &b : S->bars)
        if (b.get() == bar) return true;
    return false;
}

Entry *find_entry(TwBarRecord *bar, const std::string &name) {
    if (!bar || name.empty()) return nullptr;
    for (auto &e : bar->entries)
        if (e->name == name) return e.get();
    return nullptr;
}

bool is_bool_type(TwType t) { return t == TW_TYPE_BOOLCPP || t == TW_TYPE_BOOL32; }
bool is_string_type(TwType t) { return t > TW_CSSTRING_BASE && t <= TW_CSSTRING_BASE + 0x0fffffff; }
size_t string_size(TwType t) { return static_cast<size_t>(t - TW_CSSTRING_BASE); }
bool valid_type(TwType t) {
    return t == TW_TYPE_BOOLCPP || t == TW_TYPE_BOOL32 || t == TW_TYPE_INT32 || t == TW_TYPE_FLOAT ||
           is_string_type(t);
}

bool read_bool(const Entry &e) {
    if (e.type == TW_TYPE_BOOL32) return *static_cast<const int *>(e.var) != 0;
    return *static_cast<const unsigned char *>(e.var) != 0;
}

void write_bool(Entry &e, bool v) {
    if (e.type == TW_TYPE_BOOL32)
        *static_cast<int *>(e.var) = v ? 1 : 0;
    else
        *static_cast<unsigned char *>(e.var) = v ? 1 : 0;
}

double entry_step(const Entry &e) {
    if (e.has_step) return e.step;
    return e.type == TW_TYPE_FLOAT ? 0.01 : 1.0;
}

int entry_precision(const Entry &e) {
    if (e.precision >= 0) return e.precision;
    // As many decimals as the step needs, at most 6.
    double s = std::fabs(entry_step(e));
    for (int d = 0; d < 6; ++d) {
        double scaled = s * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 6;
}

// ---- Attributes ---------------------------------------------------------------

// A boolean attribute: true/false or a number (non-zero is true).
bool attr_bool(const std::string &v, bool &out) {
    if (parse_bool(v, out)) return true;
    double d;
    if (!parse_number(v, d)) return false;
    out = d != 0.0;
    return true;
}

bool attr_int(const std::string &v, int &out) {
    double d;
    if (!parse_number(v, d) || d < INT_MIN || d > INT_MAX) return false;
    out = static_cast<int>(std::lround(d));
    return true;
}

bool apply_global(const Attribute &a) {
    if (same_name(a.name, "help")) {
        S->global_help.set(a.value);
        return true;
    }
    return false;
}

bool apply_bar(TwBarRecord &b, const Attribute &a) {
    const std::string &v = a.value;
    if (same_name(a.name, "label")) {
        b.label.set(v);
        return true;
    }
    if (same_name(a.name, "help")) {
        b.help.set(v);
        return true;
    }
    if (same_name(a.name, "visible")) return attr_bool(v, b.visible);
    if (same_name(a.name, "iconified")) return attr_bool(v, b.iconified);
    if (same_name(a.name, "size")) {
        int s[2];
        if (!parse_ints(v, 2, s)) return false;
        b.size[0] = s[0];
        b.size[1] = s[1];
        return true;
    }
    if (same_name(a.name, "position")) {
        int p[2];
        if (!parse_ints(v, 2, p)) return false;
        b.pos[0] = p[0];
        b.pos[1] = p[1];
        b.place_at_right = false;
        return true;
    }
    if (same_name(a.name, "valueswidth")) return attr_int(v, b.values_width);
    if (same_name(a.name, "alpha")) {
        int al;
        if (!attr_int(v, al) || al < 0 || al > 255) return false;
        b.alpha = al;
        return true;
    }
    if (same_name(a.name, "refresh")) {
        double r;
        if (!parse_number(v, r) || r < 0.0) return false;
        b.refresh = r;
        return true;
    }
    return false;
}

bool apply_entry(Entry &e, const Attribute &a) {
    const std::string &v = a.value;
    if (same_name(a.name, "label")) {
        e.label.set(v);
        return true;
    }
    if (same_name(a.name, "help")) {
        e.help.set(v);
        return true;
    }
    if (same_name(a.name, "visible")) return attr_bool(v, e.visible);
    const bool number = e.type == TW_TYPE_INT32 || e.type == TW_TYPE_FLOAT;
    if (number && same_name(a.name, "min")) {
        if (!parse_number(v, e.limits.min)) return false;
        e.limits.has_min = true;
        return true;
    }
    if (number && same_name(a.name, "max")) {
        if (!parse_number(v, e.limits.max)) return false;
        e.limits.has_max = true;
        return true;
    }
    if (number && same_name(a.name, "step")) {
        double s;
        if (!parse_number(v, s) || s <= 0.0) return false;
        e.step = s;
        e.has_step = true;
        return true;
    }
    if (number && same_name(a.name, "precision")) {
        int p;
        if (!attr_int(v, p) || p < -1 || p > 12) return false;
        e.precision = p;
        return true;
    }
    if (same_name(a.name, "key")) return parse_key(v, e.key);
    if (same_name(a.name, "keyincr")) return parse_key(v, e.keyincr);
    if (same_name(a.name, "keydecr")) return parse_key(v, e.keydecr);
    if (is_bool_type(e.type) && same_name(a.name, "true")) {
        e.true_text.set(v);
        return true;
    }
    if (is_bool_type(e.type) && same_name(a.name, "false")) {
        e.false_text.set(v);
        return true;
    }
    return false;
}

bool apply_definition(const Definition &d) {
    bool ok = true;
    if (d.entry.empty() && d.bar == "GLOBAL") {
        for (const Attribute &a : d.attributes) ok = apply_global(a) && ok;
        return ok;
    }
    TwBarRecord *b = find_bar(d.bar);
    if (!b) return false;
    if (d.entry.empty()) {
        for (const Attribute &a : d.attributes) ok = apply_bar(*b, a) && ok;
        return ok;
    }
    Entry *e = find_entry(b, d.entry);
    if (!e) return false;
    for (const Attribute &a : d.attributes) ok = apply_entry(*e, a) && ok;
    return ok;
}

// ---- Adding entries -------------------------------------------------------------

int add_entry(TwBar *bar, const char *name, Kind kind, TwType type, void *var, TwButtonCallback cb,
              void *client, const char *def) {
    if (!live_bar(bar)) return 0;
    TwBarRecord *b = static_cast<TwBarRecord *>(bar);
    std::string n = name ? name : "";
    if (kind != K_SEPARATOR && n.empty()) return 0;
    if (!n.empty() && find_entry(b, n)) return 0;
    if ((kind == K_READONLY || kind == K_READWRITE) && (!var || !valid_type(type))) return 0;
    auto e = std::make_unique<Entry>();
    e->bar = b;
    e->name = n;
    e->kind = kind;
    e->type = type;
    e->var = var;
    e->callback = cb;
    e->client = client;
    e->label.set(n);
    e->true_text.set("true");
    e->false_text.set("false");
    Entry *raw = e.get();
    b->entries.push_back(std::move(e));
    S->all_entries.push_back(raw);
    if (!def) return 1;
    std::vector<Attribute> attrs;
    if (!parse_attributes(def, attrs)) return 0;
    bool ok = true;
    for (const Attribute &a : attrs) ok = apply_entry(*raw, a) && ok;
    return ok ? 1 : 0;
}

// ---- Shortcuts -------------------------------------------------------------------

EntryClass class_of(const Entry &e) {
    if (e.kind == K_BUTTON) return e.callback ? CLASS_BUTTON : CLASS_INERT;
    if (e.kind != K_READWRITE) return CLASS_INERT;
    if (e.type == TW_TYPE_INT32 || e.type == TW_TYPE_FLOAT) return CLASS_NUMBER;
    if (is_bool_type(e.type)) return CLASS_BOOL;
    return CLASS_INERT;
}

void act(Entry &e, ShortcutAction a) {
    switch (a) {
        case ACT_INCREMENT:
        case ACT_DECREMENT: {
            int dir = a == ACT_INCREMENT ? 1 : -1;
            if (e.type == TW_TYPE_INT32) {
                int32_t *p = static_cast<int32_t *>(e.var);
                *p = step_int(*p, entry_step(e), dir, e.limits);
            } else {
                float *p = static_cast<float *>(e.var);
                *p = step_float(*p, entry_step(e), dir, e.limits);
            }
            break;
        }
        case ACT_TOGGLE: write_bool(e, !read_bool(e)); break;
        case ACT_CALL:
            if (e.callback) e.callback(e.client);
            break;
        default: break;
    }
}

bool dispatch_shortcut(int32_t sym, int mods) {
    std::vector<ShortcutEntry> table;
    table.reserve(S->all_entries.size());
    for (const Entry *e : S->all_entries) {
        ShortcutEntry s;
        s.cls = class_of(*e);
        s.visible = e->visible && e->bar->visible;
        s.key = e->key;
        s.keyincr = e->keyincr;
        s.keydecr = e->keydecr;
        table.push_back(s);
    }
    ShortcutMatch m = find_shortcut(table, sym, mods);
    if (m.index < 0) return false;
    act(*S->all_entries[static_cast<size_t>(m.index)], m.action);
    return true;
}

// ---- OpenGL state ------------------------------------------------------------------

// Everything the ImGui OpenGL2 renderer may touch is saved before and restored
// after, so the viewer's state stays as it set it.
struct GlStateGuard {
    GLint array_buffer = 0, element_buffer = 0, unpack_buffer = 0, matrix_mode = 0;
    GlStateGuard() {
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element_buffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_buffer);
        glGetIntegerv(GL_MATRIX_MODE, &matrix_mode);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        // The renderer pushes and pops the projection and modelview matrices itself.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }
    ~GlStateGuard() {
        glPopClientAttrib();
        glPopAttrib();
        glMatrixMode(static_cast<GLenum>(matrix_mode));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(element_buffer));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_buffer));
    }
};

// ---- Dear ImGui input -------------------------------------------------------------------

// Dear ImGui 1.87 replaced the input fields that the application filled before each frame
// (io.KeyMap, io.KeysDown, io.MousePos, io.MouseDown, io.MouseWheel, io.KeyCtrl, ...) by
// input events (io.AddKeyEvent, io.AddMousePosEvent, ...); 1.91.5 removed io.KeyMap and
// io.KeysDown. The panel takes the events where they exist and the fields before, and
// hands ImGui the same input either way: before each pass the pointer, buttons, wheel and
// modifiers as the SDL events left them and the key pressed, which is let go for the next
// pass.
#if IMGUI_VERSION_NUM >= 18700
#define TW_IMGUI_INPUT_EVENTS 1
#else
#define TW_IMGUI_INPUT_EVENTS 0
#endif

// The keys ImGui's widgets read (editing, selection, clipboard and undo in a text field),
// by the SDL scancode of the key pressed.
struct ImGuiKeyOfScancode {
    SDL_Scancode scancode;
    ImGuiKey key;
};
const ImGuiKeyOfScancode kImGuiKeys[] = {
    {SDL_SCANCODE_TAB, ImGuiKey_Tab},
    {SDL_SCANCODE_LEFT, ImGuiKey_LeftArrow},
    {SDL_SCANCODE_RIGHT, ImGuiKey_RightArrow},
    {SDL_SCANCODE_UP, ImGuiKey_UpArrow},
    {SDL_SCANCODE_DOWN, ImGuiKey_DownArrow},
    {SDL_SCANCODE_PAGEUP, ImGuiKey_PageUp},
    {SDL_SCANCODE_PAGEDOWN, ImGuiKey_PageDown},
    {SDL_SCANCODE_HOME, ImGuiKey_Home},
    {SDL_SCANCODE_END, ImGuiKey_End},
    {SDL_SCANCODE_INSERT, ImGuiKey_Insert},
    {SDL_SCANCODE_DELETE, ImGuiKey_Delete},
    {SDL_SCANCODE_BACKSPACE, ImGuiKey_Backspace},
    {SDL_SCANCODE_SPACE, ImGuiKey_Space},
    {SDL_SCANCODE_RETURN, ImGuiKey_Enter},
    {SDL_SCANCODE_ESCAPE, ImGuiKey_Escape},
#if IMGUI_VERSION_NUM >= 18700
    {SDL_SCANCODE_KP_ENTER, ImGuiKey_KeypadEnter},
#else
    {SDL_SCANCODE_KP_ENTER, ImGuiKey_KeyPadEnter},  // renamed in 1.87
#endif
    {SDL_SCANCODE_A, ImGuiKey_A},
    {SDL_SCANCODE_C, ImGuiKey_C},
    {SDL_SCANCODE_V, ImGuiKey_V},
    {SDL_SCANCODE_X, ImGuiKey_X},
    {SDL_SCANCODE_Y, ImGuiKey_Y},
    {SDL_SCANCODE_Z, ImGuiKey_Z},
};

const ImGuiKeyOfScancode *imgui_key(int scancode) {
    for (const ImGuiKeyOfScancode &k : kImGuiKeys)
        if (k.scancode == scancode) return &k;
    return nullptr;
}

void setup_input(ImGuiIO &io) {
#if TW_IMGUI_INPUT_EVENTS
    // Every event handed over before a pass takes effect in that pass, as the fields did
    // (ImGui would otherwise spread some, such as a key let go and pressed again, over
    // several frames).
    io.ConfigInputTrickleEventQueue = false;
#else
    for (const ImGuiKeyOfScancode &k : kImGuiKeys) io.KeyMap[k.key] = k.scancode;
#endif
}

// Before a pass: the input as the events left it, and the key pressed (if ImGui reads it).
void feed_input(ImGuiIO &io) {
    const int mods = key_event_mods(S->key_mod);
    const bool shift = (mods & MOD_SHIFT) != 0, ctrl = (mods & MOD_CTRL) != 0, alt = (mods & MOD_ALT) != 0;
    const bool super = (S->key_mod & KMOD_GUI) != 0;
    const ImGuiKeyOfScancode *key = imgui_key(S->pressed_scancode);
#if TW_IMGUI_INPUT_EVENTS
    io.AddMousePosEvent(S->mouse_pos.x, S->mouse_pos.y);
    for (int i = 0; i < 5; ++i) io.AddMouseButtonEvent(i, S->mouse_down[i]);
    io.AddMouseWheelEvent(S->wheel_x, S->wheel_y);
#if IMGUI_VERSION_NUM >= 18900
    io.AddKeyEvent(ImGuiMod_Shift, shift);
    io.AddKeyEvent(ImGuiMod_Ctrl, ctrl);
    io.AddKeyEvent(ImGuiMod_Alt, alt);
    io.AddKeyEvent(ImGuiMod_Super, super);
#else
    io.AddKeyEvent(ImGuiKey_ModShift, shift);  // renamed ImGuiMod_Shift and so on in 1.89
    io.AddKeyEvent(ImGuiKey_ModCtrl, ctrl);
    io.AddKeyEvent(ImGuiKey_ModAlt, alt);
    io.AddKeyEvent(ImGuiKey_ModSuper, super);
#endif
    if (key) io.AddKeyEvent(key->key, true);
#else
    io.MousePos = S->mouse_pos;
    for (int i = 0; i < 5; ++i) io.MouseDown[i] = S->mouse_down[i];
    io.MouseWheel = S->wheel_y;
    io.MouseWheelH = S->wheel_x;
    io.KeyShift = shift;
    io.KeyCtrl = ctrl;
    io.KeyAlt = alt;
    io.KeySuper = super;
    if (key) io.KeysDown[key->scancode] = true;
#endif
    // A double click is what SDL counts as one (its double-click time, from the
    // events), not what ImGui would make of the time between two passes: ImGui sees a
    // double click when the last click lies less than MouseDoubleClickTime back.
    if (S->click_button >= 0) {
        io.MouseClickedTime[S->click_button] = S->click_count >= 2 ? ImGui::GetTime() : -1e9;
        S->click_button = -1;
    }
}

// After a pass: the key pressed is let go (ImGui sees it up from the next pass on).
void release_key(ImGuiIO &io) {
    const ImGuiKeyOfScancode *key = imgui_key(S->pressed_scancode);
    S->pressed_scancode = -1;
    if (!key) return;
#if TW_IMGUI_INPUT_EVENTS
    io.AddKeyEvent(key->key, false);
#else
    io.KeysDown[key->scancode] = false;
#endif
}

// ---- ImGui set-up -----------------------------------------------------------------

const char *get_clipboard() {
    if (!S) return "";
    if (S->clipboard) SDL_free(S->clipboard);
    S->clipboard = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetClipboardText() : nullptr;
    return S->clipboard ? S->clipboard : "";
}

void set_clipboard(const char *text) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(text);
}

// The panel's font, or ImGui's built-in one when the font file cannot be used: ImGui
// would end the program on a font it cannot load.
void setup_font(ImGuiIO &io) {
    // Latin-1 and the other characters of Windows-1252 (per mille, euro, quotes, dashes).
    // clang-format off
    static const ImWchar ranges[] = {
        0x0020, 0x00FF, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x0178, 0x017D, 0x017E,
        0x0192, 0x0192, 0x02C6, 0x02C6, 0x02DC, 0x02DC, 0x2013, 0x2014, 0x2018, 0x201A,
        0x201C, 0x201E, 0x2020, 0x2022, 0x2026, 0x2026, 0x2030, 0x2030, 0x2039, 0x203A,
        0x20AC, 0x20AC, 0x2122, 0x2122, 0,
    };
    // clang-format on
    ImFont *font = nullptr;
    if (read_font_file(font_path, S->font_data) == FONT_OK) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;  // S->font_data outlives the context
        const char *slash = std::strrchr(font_path, '/');
        std::snprintf(config.Name, sizeof config.Name, "%s", slash ? slash + 1 : font_path);
        font = io.Fonts->AddFontFromMemoryTTF(S->font_data.data(), int(S->font_data.size()), kFontSize,
                                              &config, ranges);
#ifndef IMGUI_HAS_TEXTURES
        // Before 1.92 the atlas is built here, and a font that ImGui cannot read shows as a
        // failed build (1.92 reads the font in AddFontFromMemoryTTF, and gives no font).
        if (font && !io.Fonts->Build()) {
            io.Fonts->Clear();
            font = nullptr;
        }
#endif
    }
    if (!font) {
        std::vector<unsigned char>().swap(S->font_data);
        io.Fonts->AddFontDefault();
#ifndef IMGUI_HAS_TEXTURES  // from 1.92 on ImGui builds the atlas itself, as it needs it
        io.Fonts->Build();
#endif
    }
}

void setup_imgui() {
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // Bars are resized from their lower-right corner only: ImGui before 1.92 turns
    // resizing from the edges off itself when the backend does not set mouse cursors.
    io.ConfigWindowsResizeFromEdges = false;
    io.BackendPlatformName = "tweak";
#if IMGUI_VERSION_NUM >= 19110  // the clipboard functions moved to ImGuiPlatformIO in 1.91.1
    ImGuiPlatformIO &platform = ImGui::GetPlatformIO();
    platform.Platform_GetClipboardTextFn = [](ImGuiContext *) { return get_clipboard(); };
    platform.Platform_SetClipboardTextFn = [](ImGuiContext *, const char *text) { set_clipboard(text); };
#else
    io.GetClipboardTextFn = [](void *) { return get_clipboard(); };
    io.SetClipboardTextFn = [](void *, const char *text) { set_clipboard(text); };
#endif
    // Double clicks follow SDL's click count (see feed_input): any time between two passes
    // and any distance SDL allowed.
    io.MouseDoubleClickTime = 10.0f;
    io.MouseDoubleClickMaxDist = 1e6f;
    setup_input(io);
    setup_font(io);

    ImGui::StyleColorsDark();
    ImGuiStyle &st = ImGui::GetStyle();
    // Rows 14 pixels apart, so that the bar sizes the viewer chooses hold its rows.
    st.WindowPadding = ImVec2(6, 3);
    st.FramePadding = ImVec2(4, 0);
    st.ItemSpacing = ImVec2(4, 1);
    st.ItemInnerSpacing = ImVec2(4, 1);
    st.WindowRounding = 2.0f;
    st.ScrollbarSize = 12.0f;

    ImGui_ImplOpenGL2_Init();
}

// ---- Widget pass ----------------------------------------------------------------------

std::string window_title(const TwBarRecord &b) { return b.label.utf8 + "###tw:" + b.name; }

// A text in the box from `p` to `q` of the current window: vertically centred, clipped to
// the box, and like ImGui's own labels without anything from "##" on.
void boxed_text(ImVec2 p, ImVec2 q, const char *text) {
    const char *end = std::strstr(text, "##");
    if (!end) end = text + std::strlen(text);
    if (end == text) return;
    const ImVec2 size = ImGui::CalcTextSize(text, end);
    const ImVec2 at(p.x, std::max(p.y, p.y + (q.y - p.y - size.y) * 0.5f));
    const ImVec4 clip(p.x, p.y, q.x, q.y);
    const bool clipped = p.x + size.x >= q.x || p.y + size.y >= q.y;
    ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f, at, ImGui::GetColorU32(ImGuiCol_Text), text, end, 0.0f,
                                        clipped ? &clip : nullptr);
}

void value_text(const Entry &e, char *buf, size_t n, std::string &owned, const char *&text) {
    text = buf;
    if (e.type == TW_TYPE_INT32) {
        std::snprintf(buf, n, "%d", *static_cast<const int32_t *>(e.var));
    } else if (e.type == TW_TYPE_FLOAT) {
        std::snprintf(buf, n, "%.*f", entry_precision(e), double(*static_cast<const float *>(e.var)));
    } else if (is_bool_type(e.type)) {
        text = read_bool(e) ? e.true_text.utf8.c_str() : e.false_text.utf8.c_str();
    } else {
        owned = cp1252_to_utf8(static_cast<const char *>(e.var), string_size(e.type));
        text = owned.c_str();
    }
}

void draw_value(Entry &e, float width, float height) {
    ImGui::SetNextItemWidth(width);
    if (e.kind == K_READWRITE && e.type == TW_TYPE_INT32) {
        int32_t lo = INT32_MIN, hi = INT32_MAX;
        if (e.limits.has_min)
            lo = int32_t(std::max(double(INT32_MIN), std::min(double(INT32_MAX), std::ceil(e.limits.min))));
        if (e.limits.has_max)
            hi = int32_t(std::max(double(INT32_MIN), std::min(double(INT32_MAX), std::floor(e.limits.max))));
        bool lim = e.limits.has_min || e.limits.has_max;
        ImGui::DragScalar("##v", ImGuiDataType_S32, e.var, float(entry_step(e)), lim ? &lo : nullptr,
                          lim ? &hi : nullptr, "%d", lim ? ImGuiSliderFlags_AlwaysClamp : 0);
        return;
    }
    if (e.kind == K_READWRITE && e.type == TW_TYPE_FLOAT) {
        float lo = -FLT_MAX, hi = FLT_MAX;
        if (e.limits.has_min) lo = float(std::max(-double(FLT_MAX), e.limits.min));
        if (e.limits.has_max) hi = float(std::min(double(FLT_MAX), e.limits.max));
        bool lim = e.limits.has_min || e.limits.has_max;
        char fmt[16];
        std::snprintf(fmt, sizeof fmt, "%%.%df", entry_precision(e));
        ImGui::DragScalar("##v", ImGuiDataType_Float, e.var, float(entry_step(e)), lim ? &lo : nullptr,
                          lim ? &hi : nullptr, fmt, lim ? ImGuiSliderFlags_AlwaysClamp : 0);
        return;
    }
    if (e.kind == K_READWRITE && is_bool_type(e.type)) {
        bool v = read_bool(e);
        const std::string &t = v ? e.true_text.utf8 : e.false_text.utf8;
        if (ImGui::Checkbox((t + "##v").c_str(), &v)) write_bool(e, v);
        return;
    }
    if (e.kind == K_READWRITE && is_string_type(e.type)) {
        ImGui::InputText("##v", static_cast<char *>(e.var), string_size(e.type));
        return;
    }
    char buf[64];
    std::string owned;
    const char *text;
    value_text(e, buf, sizeof buf, owned, text);
    ImVec2 p = ImGui::GetCursorScreenPos();
    boxed_text(p, ImVec2(p.x + width, p.y + height), text);
    ImGui::Dummy(ImVec2(width, height));
}

// Draws the rows of a bar; returns the entry under the pointer, if any.
const Entry *draw_rows(TwBarRecord &b) {
    const Entry *hovered = nullptr;
    float row_left, row_right;  // a row takes the window's width
    current_window_inner_x(row_left, row_right);
    const ImGuiStyle &st = ImGui::GetStyle();
    const float full = ImGui::GetContentRegionAvail().x;
    const float gap = st.ItemInnerSpacing.x;
    const float h = ImGui::GetFrameHeight();
    float vw = std::max(1.0f, std::min(float(b.values_width), full - gap));
    float lw = std::max(0.0f, full - vw - gap);
    // Callbacks may add entries: walk by index.
    for (size_t i = 0; i < b.entries.size(); ++i) {
        Entry &e = *b.entries[i];
        if (!e.visible) continue;
        ImGui::PushID(&e);
        const float y0 = ImGui::GetCursorScreenPos().y;
        if (e.kind == K_SEPARATOR) {
            ImGui::Separator();
        } else if (e.kind == K_BUTTON) {
            if (e.callback) {
                if (ImGui::Button(e.label.utf8.c_str(), ImVec2(full, 0.0f))) e.callback(e.client);
            } else {
                ImGui::TextUnformatted(e.label.utf8.c_str());
            }
        } else {
            ImVec2 p = ImGui::GetCursorScreenPos();
            boxed_text(p, ImVec2(p.x + lw, p.y + h), e.label.utf8.c_str());
            ImGui::Dummy(ImVec2(lw, h));
            ImGui::SameLine(0.0f, gap);
            draw_value(e, vw, h);
        }
        const float y1 = ImGui::GetItemRectMax().y + st.ItemSpacing.y;
        if (ImGui::IsWindowHovered() &&
            ImGui::IsMouseHoveringRect(ImVec2(row_left, y0), ImVec2(row_right, y1), false))
            hovered = &e;
        ImGui::PopID();
    }
    return hovered;
}

void draw_bar(TwBarRecord &b, bool is_help) {
    const std::string title = window_title(b);
    const ImVec2 disp = ImGui::GetIO().DisplaySize;
    if (b.place_at_right && disp.x > 0.0f) {
        b.pos[0] = std::max(16, int(disp.x) - 16 - b.size[0]);
        b.place_at_right = false;
    }
    // The bar is shown inside the window: no larger than the window, a bar taller than
    // it scrolls, and placed as near to its position as it then fits. What is stored
    // (and read back) stays the size and position set or made by the user.
    ImVec2 pos, size;
    auto shown = [&] {
        size = ImVec2(float(b.size[0]), float(b.size[1]));
        if (disp.x > 0.0f) size.x = std::min(size.x, disp.x);
        if (disp.y > 0.0f) size.y = std::min(size.y, disp.y);
        pos = ImVec2(float(b.pos[0]), float(b.pos[1]));
        if (disp.x > 0.0f) pos.x = std::min(std::max(pos.x, 0.0f), disp.x - size.x);
        if (disp.y > 0.0f) pos.y = std::min(std::max(pos.y, 0.0f), disp.y - size.y);
    };
    shown();
    // Moved by the user in this frame (a press on the title that does not move it
    // leaves the stored position alone).
    ImVec2 moved;
    if (user_moving_window(title.c_str(), moved) && (moved.x != pos.x || moved.y != pos.y)) {
        b.pos[0] = int(std::lround(moved.x));
        b.pos[1] = int(std::lround(moved.y));
        shown();
    }
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // A drawn bar is open, unless the user has just asked to collapse it (setting it open
    // would cancel that request in Dear ImGui 1.92, and be overruled by it before).
    if (!collapse_toggle_pending(title.c_str())) ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(float(b.alpha) / 255.0f);
    const bool open = ImGui::Begin(title.c_str(), nullptr, kWindowFlags);
    if (ImGui::IsWindowCollapsed()) {  // iconified by the user in this frame: an icon from now on
        b.iconified = true;
        S->relayout = true;
    }
    ImVec2 rpos, rsize;
    if (user_resizing_current_window(rpos, rsize) &&
        (rsize.x != size.x || rsize.y != size.y || rpos.x != pos.x || rpos.y != pos.y)) {
        b.size[0] = int(std::lround(rsize.x));
        b.size[1] = int(std::lround(rsize.y));
        b.pos[0] = int(std::lround(rpos.x));
        b.pos[1] = int(std::lround(rpos.y));
    }
    if (open) {
        const Entry *hovered = draw_rows(b);
        const bool over = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
        if (!is_help && over) {
            S->hover_entry = hovered;
            S->hover_bar = &b;
        }
        if (is_help) {
            if (!S->global_help.utf8.empty()) ImGui::TextWrapped("%s", S->global_help.utf8.c_str());
            const Entry *he = S->hover_entry;
            const TwBarRecord *hb = S->hover_bar;
            if (he && !he->help.utf8.empty()) {
                ImGui::Separator();
                ImGui::TextUnformatted(he->label.utf8.c_str());
                ImGui::TextWrapped("%s", he->help.utf8.c_str());
            } else if (hb && !he && !hb->help.utf8.empty()) {
                ImGui::Separator();
                ImGui::TextUnformatted(hb->label.utf8.c_str());
                ImGui::TextWrapped("%s", hb->help.utf8.c_str());
            }
        }
    }
    ImGui::End();
}

// The first character of a label (UTF-8), or '?' for an empty one.
std::string initial(const std::string &utf8) {
    if (utf8.empty()) return "?";
    size_t n = 1;
    while (n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) ++n;
    return utf8.substr(0, n);
}

// An iconified bar: a button with the first letter of its label, covering exactly its
// square and nothing around it. A click opens the bar again.
void draw_icon(TwBarRecord &b, int slot) {
    const ImVec2 disp = ImGui::GetIO().DisplaySize;
    const ImVec2 pos(kIconGap + float(slot) * (kIconSize + kIconGap),
                     std::max(0.0f, disp.y - kIconGap - kIconSize));
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kIconSize, kIconSize), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin(("###twicon:" + b.name).c_str(), nullptr,
                 kWindowFlags | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(4);
    // Above every bar, so that a bar moved over the corner never hides an icon.
    bring_current_window_to_front();
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    if (ImGui::Button((initial(b.label.utf8) + "##icon").c_str(), ImVec2(kIconSize, kIconSize))) {
        b.iconified = false;
        S->relayout = true;
    }
    ImGui::PopStyleVar(2);
    ImGui::End();
}

void build_bars() {
    // The help shown is that of the pointer's bar and entry; over the help bar
    // itself it stays as it was, so that it can be read.
    if (!S->help_bar || !pointer_over_window(window_title(*S->help_bar).c_str())) {
        S->hover_entry = nullptr;
        S->hover_bar = nullptr;
    }
    int slot = 0;
    for (auto &b : S->bars)
        if (b->visible && b->iconified) draw_icon(*b, slot++);
    for (size_t i = 0; i < S->bars.size(); ++i) {
        TwBarRecord &b = *S->bars[i];
        if (&b == S->help_bar || !b.visible || b.iconified) continue;
        draw_bar(b, false);
    }
    if (S->help_bar && S->help_bar->visible && !S->help_bar->iconified) draw_bar(*S->help_bar, true);
}

bool editing_text() { return S && S->ctx && text_field_active(S->ctx); }

void sync_text_input() {
    const bool want = editing_text();
    if (want == S->text_input) return;
    S->text_input = want;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void run_pass(bool render) {
    ImGuiIO &io = ImGui::GetIO();
    int w = S->win_w, h = S->win_h;
    float sx = 1.0f, sy = 1.0f;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_Window *win = SDL_GL_GetCurrentWindow()) {
            int ww = 0, wh = 0, dw = 0, dh = 0;
            SDL_GetWindowSize(win, &ww, &wh);
            SDL_GL_GetDrawableSize(win, &dw, &dh);
            if (ww > 0 && wh > 0) {
                w = ww;
                h = wh;
                if (dw > 0 && dh > 0) {
                    sx = float(dw) / float(ww);
                    sy = float(dh) / float(wh);
                }
            }
        }
    }
    io.DisplaySize = ImVec2(float(std::max(w, 0)), float(std::max(h, 0)));
    io.DisplayFramebufferScale = ImVec2(sx, sy);
    const Uint64 now = SDL_GetPerformanceCounter();
    double dt =
        S->last_counter ? double(now - S->last_counter) / double(SDL_GetPerformanceFrequency()) : 1.0 / 60.0;
    S->last_counter = now;
    io.DeltaTime = float(std::min(std::max(dt, 1e-5), 1.0));

    feed_input(io);

    S->relayout = false;
    S->in_pass = true;
    ImGui::NewFrame();
    build_bars();
    if (render)
        ImGui::Render();
    else
        ImGui::EndFrame();
    S->in_pass = false;

    release_key(io);
    S->wheel_x = S->wheel_y = 0.0f;
    sync_text_input();
}

bool collapse_pending() {
    for (auto &b : S->bars)
        if (collapse_toggle_pending(window_title(*b).c_str())) return true;
    return false;
}

// One widget pass for an event, and a second one when the first left a bar's
// iconify toggle for the next frame or iconified or opened a bar, so that the bars
// stand as the event left them when the next event comes.
void event_pass() {
    run_pass(false);
    if (S->relayout || collapse_pending()) run_pass(false);
}

int imgui_button(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

void destroy_state() {
    if (S->ctx) {
        ImGui::SetCurrentContext(S->ctx);
        // Deletes the font texture (a no-op when it was never made).
        ImGui_ImplOpenGL2_Shutdown();
        ImGui::DestroyContext(S->ctx);
    }
    if (S->text_input && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    if (S->clipboard) SDL_free(S->clipboard);
    delete S;
    S = nullptr;
}

}  // namespace

// ---- API ------------------------------------------------------------------------------

int TwInit(TwGraphAPI graphAPI, void *) {
    if (S || graphAPI != TW_OPENGL) return 0;
    S = new State();
    S->ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(S->ctx);
    setup_imgui();
    // SDL starts with text input on; the panel wants it only while a field is edited.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();

    auto help = std::make_unique<TwBarRecord>();
    help->name = kHelpBarName;
    help->label.set("Help");
    help->size[0] = 360;
    help->size[1] = 300;
    help->values_width = 100;
    help->place_at_right = true;
    S->help_bar = help.get();
    S->bars.push_back(std::move(help));
    return 1;
}

int TwTerminate(void) {
    if (!S) return 0;
    if (S->in_pass) {  // from a callback: finish after the pass
        S->terminate_pending = true;
        return 1;
    }
    destroy_state();
    return 1;
}

int TwWindowSize(int width, int height) {
    if (!S) return 0;
    S->win_w = width;
    S->win_h = height;
    return 1;
}

TwBar *TwNewBar(const char *barName) {
    if (!S || !barName || !*barName || find_bar(barName)) return nullptr;
    auto b = std::make_unique<TwBarRecord>();
    b->name = barName;
    b->label.set(barName);
    const int k = int(S->bars.size()) - 1;
    b->pos[0] = 16 + 24 * k;
    b->pos[1] = 16 + 24 * k;
    TwBarRecord *raw = b.get();
    S->bars.push_back(std::move(b));
    return raw;
}

TwBar *TwGetBarByName(const char *barName) {
    if (!S || !barName) return nullptr;
    return find_bar(barName);
}

int TwRefreshBar(TwBar *bar) { return live_bar(bar) ? 1 : 0; }

int TwDefine(const char *def) {
    if (!S || !def) return 0;
    std::vector<Definition> defs;
    if (!parse_definitions(def, defs)) return 0;
    bool ok = true;
    for (const Definition &d : defs) ok = apply_definition(d) && ok;
    return ok ? 1 : 0;
}

int TwSetParam(TwBar *bar, const char *varName, const char *paramName, TwParamValueType paramValueType,
               unsigned int inValueCount, const void *inValues) {
    if (!S || !paramName || !inValues || inValueCount == 0) return 0;
    std::string value;
    char buf[64];
    for (unsigned int i = 0; i < inValueCount && paramValueType != TW_PARAM_CSTRING; ++i) {
        switch (paramValueType) {
            case TW_PARAM_INT32:
                std::snprintf(buf, sizeof buf, "%d", static_cast<const int32_t *>(inValues)[i]);
                break;
            case TW_PARAM_FLOAT:
                std::snprintf(buf, sizeof buf, "%.9g", double(static_cast<const float *>(inValues)[i]));
                break;
            case TW_PARAM_DOUBLE:
                std::snprintf(buf, sizeof buf, "%.17g", static_cast<const double *>(inValues)[i]);
                break;
            default: return 0;
        }
        if (i) value += ' ';
        value += buf;
    }
    if (paramValueType == TW_PARAM_CSTRING) value = static_cast<const char *>(inValues);
    Attribute a{paramName, value};
    if (!bar && !varName) return apply_global(a) ? 1 : 0;
    if (!live_bar(bar)) return 0;
    TwBarRecord *b = static_cast<TwBarRecord *>(bar);
    if (!varName || !*varName) return apply_bar(*b, a) ? 1 : 0;
    Entry *e = find_entry(b, varName);
    return e && apply_entry(*e, a) ? 1 : 0;
}

int TwGetParam(TwBar *bar, const char *varName, const char *paramName, TwParamValueType paramValueType,
               unsigned int outValueMaxCount, void *outValues) {
    if (!S || !paramName || !outValues || outValueMaxCount == 0) return 0;
    std::vector<double> nums;
    const std::string *text = nullptr;
    std::string p = paramName;
    if (!bar && !varName) {
        if (same_name(p, "help")) text = &S->global_help.raw;
    } else if (live_bar(bar)) {
        TwBarRecord *b = static_cast<TwBarRecord *>(bar);
        if (!varName || !*varName) {
            if (same_name(p, "position"))
                nums = {double(b->pos[0]), double(b->pos[1])};
            else if (same_name(p, "size"))
                nums = {double(b->size[0]), double(b->size[1])};
            else if (same_name(p, "valueswidth"))
                nums = {double(b->values_width)};
            else if (same_name(p, "iconified"))
                nums = {b->iconified ? 1.0 : 0.0};
            else if (same_name(p, "visible"))
                nums = {b->visible ? 1.0 : 0.0};
            else if (same_name(p, "alpha"))
                nums = {double(b->alpha)};
            else if (same_name(p, "refresh"))
                nums = {b->refresh};
            else if (same_name(p, "label"))
                text = &b->label.raw;
            else if (same_name(p, "help"))
                text = &b->help.raw;
        } else if (Entry *e = find_entry(b, varName)) {
            if (same_name(p, "visible"))
                nums = {e->visible ? 1.0 : 0.0};
            else if (same_name(p, "min") && e->limits.has_min)
                nums = {e->limits.min};
            else if (same_name(p, "max") && e->limits.has_max)
                nums = {e->limits.max};
            else if (same_name(p, "step") && (e->type == TW_TYPE_INT32 || e->type == TW_TYPE_FLOAT))
                nums = {entry_step(*e)};
            else if (same_name(p, "precision") && e->type == TW_TYPE_FLOAT)
                nums = {double(entry_precision(*e))};
            else if (same_name(p, "label"))
                text = &e->label.raw;
            else if (same_name(p, "help"))
                text = &e->help.raw;
        }
    }
    if (text) {
        if (paramValueType != TW_PARAM_CSTRING) return 0;
        char *out = static_cast<char *>(outValues);
        size_t n = std::min(text->size(), size_t(outValueMaxCount) - 1);
        std::memcpy(out, text->data(), n);
        out[n] = 0;
        return 1;
    }
    if (nums.empty()) return 0;
    const unsigned int n = std::min(outValueMaxCount, static_cast<unsigned int>(nums.size()));
    for (unsigned int i = 0; i < n; ++i) {
        const double v = nums[i];
        switch (paramValueType) {
            case TW_PARAM_INT32:
                static_cast<int32_t *>(outValues)[i] =
                    int32_t(std::max(double(INT32_MIN), std::min(double(INT32_MAX), std::round(v))));
                break;
            case TW_PARAM_FLOAT: static_cast<float *>(outValues)[i] = float(v); break;
            case TW_PARAM_DOUBLE: static_cast<double *>(outValues)[i] = v; break;
            default: return 0;
        }
    }
    return int(n);
}

int TwAddVarRO(TwBar *bar, const char *name, TwType type, const void *var, const char *def) {
    if (!S) return 0;
    return add_entry(bar, name, K_READONLY, type, const_cast<void *>(var), nullptr, nullptr, def);
}

int TwAddVarRW(TwBar *bar, const char *name, TwType type, void *var, const char *def) {
    if (!S) return 0;
    return add_entry(bar, name, K_READWRITE, type, var, nullptr, nullptr, def);
}

int TwAddSeparator(TwBar *bar, const char *name, const char *def) {
    if (!S) return 0;
    return add_entry(bar, name, K_SEPARATOR, TW_TYPE_UNDEF, nullptr, nullptr, nullptr, def);
}

int TwAddButton(TwBar *bar, const char *name, TwButtonCallback callback, void *clientData, const char *def) {
    if (!S) return 0;
    return add_entry(bar, name, K_BUTTON, TW_TYPE_UNDEF, nullptr, callback, clientData, def);
}

int TwEventSDL(const void *sdlEvent, unsigned char, unsigned char) {
    if (!S || !sdlEvent || S->in_pass) return 0;
    ImGui::SetCurrentContext(S->ctx);
    const SDL_Event &ev = *static_cast<const SDL_Event *>(sdlEvent);
    int consumed = 0;
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            S->key_mod = ev.key.keysym.mod;
            if (editing_text()) {  // the field being edited takes every key
                if (ev.type == SDL_KEYDOWN) {
                    S->pressed_scancode = ev.key.keysym.scancode;
                    event_pass();
                }
                consumed = 1;
            } else if (ev.type == SDL_KEYDOWN) {
                consumed = dispatch_shortcut(ev.key.keysym.sym, key_event_mods(ev.key.keysym.mod)) ? 1 : 0;
            }
            break;
        case SDL_TEXTINPUT:
            if (editing_text()) {
                ImGui::GetIO().AddInputCharactersUTF8(ev.text.text);
                event_pass();
                consumed = 1;
            }
            break;
        case SDL_MOUSEMOTION:
            S->mouse_pos = ImVec2(float(ev.motion.x), float(ev.motion.y));
            event_pass();
            consumed = ImGui::GetIO().WantCaptureMouse ? 1 : 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            S->mouse_pos = ImVec2(float(ev.button.x), float(ev.button.y));
            S->key_mod = uint16_t(SDL_GetModState());
            const int b = imgui_button(ev.button.button);
            const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            // A release belongs to whoever had the press: the panel keeps a
            // release of its own drag, and the viewer gets the release of a drag
            // that it began, even over a bar.
            const bool was_down = b >= 0 && S->mouse_down[b];
            const bool press_was_panels = was_down && S->panel_press[b];
            if (b >= 0) S->mouse_down[b] = down;
            if (b >= 0 && down) {
                S->click_button = b;
                S->click_count = ev.button.clicks;
            }
            event_pass();
            if (down || !was_down)
                consumed = ImGui::GetIO().WantCaptureMouse ? 1 : 0;
            else
                consumed = press_was_panels ? 1 : 0;
            if (b >= 0 && down) S->panel_press[b] = consumed != 0;
            break;
        }
        case SDL_MOUSEWHEEL:
            S->wheel_x = float(ev.wheel.x);
            S->wheel_y = float(ev.wheel.y);
            event_pass();
            consumed = ImGui::GetIO().WantCaptureMouse ? 1 : 0;
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_LEAVE) S->mouse_pos = ImVec2(-FLT_MAX, -FLT_MAX);
            break;
        default: break;  // SDL_QUIT and everything else pass to the viewer
    }
    if (S && S->terminate_pending) destroy_state();
    return consumed;
}

int TwDraw(void) {
    if (!S || S->in_pass) return 0;
    ImGui::SetCurrentContext(S->ctx);
    if (!SDL_GL_GetCurrentContext()) return 0;
    {
        GlStateGuard guard;
#ifndef IMGUI_HAS_TEXTURES
        // From 1.92 on the renderer makes and updates the font texture itself, when it draws.
        if (!S->font_texture) S->font_texture = ImGui_ImplOpenGL2_CreateFontsTexture();
#endif
        ImGui_ImplOpenGL2_NewFrame();
    }
    run_pass(true);
    if (S->terminate_pending) {
        destroy_state();
        return 0;
    }
    GlStateGuard guard;
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    return 1;
}
