#include "platform/platform.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <X11/Xlib.h>

#include "num_bib/exit_status.h"

std::string join_command_words(int count, const char *const *words) {
    std::string line;
    for (int i = 0; i < count; i++) {
        if (i) line += ' ';
        const char *w = words[i];
        if (std::strchr(w, ' ')) {
            line += '"';
            line += w;
            line += '"';
        } else {
            line += w;
        }
    }
    return line;
}

std::string process_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        words.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char *> ptrs;
    for (auto &w : words) ptrs.push_back(w.c_str());
    return join_command_words(static_cast<int>(ptrs.size()), ptrs.data());
}

std::string program_directory(const std::string &line) {
    std::string word;
    if (!line.empty() && line[0] == '"') {
        size_t end = line.find('"', 1);
        word = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else {
        size_t end = line.find(' ');
        word = line.substr(0, end);
    }
    size_t cut = word.find_last_of('/');
    if (cut != std::string::npos) word.erase(cut);
    return word;
}

std::string program_folder() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) == buffer.size()) {  // perhaps cut: try a larger buffer
            buffer.resize(buffer.size() * 2);
            continue;
        }
        std::string file(buffer.data(), static_cast<size_t>(n));
        size_t cut = file.find_last_of('/');
        if (cut == std::string::npos) break;
        return cut == 0 ? std::string("/") : file.substr(0, cut);
    }
    return program_directory(process_command_line());
}

std::string path_join(const char *dir, const char *name) {
    std::string p(dir);
    p += '/';
    p += name;
    return p;
}

void copy_text(char *buffer, size_t capacity, const char *text) {
    if (capacity == 0) return;
    size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memmove(buffer, text, n);
    buffer[n] = '\0';
}

namespace {
int screen_w = -1, screen_h = -1;
SDL_Window *registered = nullptr;

void read_screen() {
    if (screen_w >= 0) return;
    screen_w = 0;
    screen_h = 0;
    // The video subsystem stays started: SDL_Init later counts it once more and SDL_Quit
    // ends both.
    watch_display_errors();
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        screen_w = mode.w;
        screen_h = mode.h;
    }
}
}  // namespace

int screen_width() {
    read_screen();
    return screen_w;
}

int screen_height() {
    read_screen();
    return screen_h;
}

namespace {

std::atomic<bool> x_failed{false};
char x_error_text[256];
void (*failure_report)(const char *why) = nullptr;

void report_failure() {
    if (failure_report) failure_report(x_error_text);
}

// Xlib's own handler prints the error and ends the process from inside the call that
// met it; the exit handler's calls into X then abort the process. This one notes the
// error (the exit handler then leaves the window system alone), reports it and ends the
// process with status 1, still inside the call: letting the call return is not safe.
// A request about a window destroyed from outside fails this way, and the libraries go
// on with what the failed request left undefined (Mesa's software renderer takes the
// size of the vanished window from an unset reply and crashes in its drawing threads).
int note_x_error(Display *d, XErrorEvent *e) {
    if (!x_failed.exchange(true)) {
        char text[160] = "";
        XGetErrorText(d, e->error_code, text, sizeof text);
        std::snprintf(x_error_text, sizeof x_error_text, "X error %s, request %d", text,
                      static_cast<int>(e->request_code));
        report_failure();
    }
    std::exit(kExitFailed);
}

XIOErrorHandler xlib_io_handler = nullptr;

// The connection to the X server is lost: noted and reported, then Xlib's own handler
// says so and ends the process.
int note_lost_x(Display *d) {
    if (!x_failed.exchange(true)) {
        std::snprintf(x_error_text, sizeof x_error_text, "the connection to the X server was lost");
        report_failure();
    }
    if (xlib_io_handler) return xlib_io_handler(d);
    std::exit(kExitFailed);
}

bool is_hidden_driver(const char *driver) {
    return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0 ||
           strcasecmp(driver, "evdev") == 0;
}

// True when the comma-separated list names the driver.
bool list_names(const char *list, const char *driver) {
    std::string items(list);
    size_t start = 0;
    while (start <= items.size()) {
        size_t end = items.find(',', start);
        if (end == std::string::npos) end = items.size();
        std::string item = items.substr(start, end - start);
        size_t a = item.find_first_not_of(" \t");
        size_t b = item.find_last_not_of(" \t");
        if (a != std::string::npos && strcasecmp(item.substr(a, b - a + 1).c_str(), driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

void watch_display_errors() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A write to an X server that has gone raises SIGPIPE, whose default action ends the
    // process at once (status 141, no files). Ignored, the write fails instead and Xlib
    // takes the lost connection to note_lost_x.
    std::signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(note_x_error);
    xlib_io_handler = XSetIOErrorHandler(note_lost_x);
}

void on_display_failure(void (*report)(const char *why)) { failure_report = report; }

bool display_failed() { return x_failed.load(); }


std::string hidden_driver_reason(const char *driver, const char *requested, const char *display) {
    if (!driver || !is_hidden_driver(driver)) return "";
    if (requested && list_names(requested, driver)) return "";
    std::string fallback =
        std::string(" (SDL would fall back to its \"") + driver + "\" driver, which shows nothing)";
    if (!display || !*display) return "no display: DISPLAY is not set" + fallback;
    return std::string("cannot open display \"") + display + "\"" + fallback;
}

bool video_shows_windows() {
    std::string why = hidden_driver_reason(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER),
                                           std::getenv("DISPLAY"));
    if (why.empty()) return true;
    SDL_SetError("%s", why.c_str());
    return false;
}

bool rect_meets_a_display(const WinRect &r, const WinRect *displays, int count) {
    if (r.left >= r.right || r.top >= r.bottom) return false;
    for (int i = 0; i < count; i++) {
        const WinRect &d = displays[i];
        if (r.left < d.right && r.right > d.left && r.top < d.bottom && r.bottom > d.top) return true;
    }
    return false;
}

bool rect_on_some_display(const WinRect &r) {
    std::vector<WinRect> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0) displays.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
    }
    // Without a known display nothing can be said: the rectangle is taken as it is.
    if (displays.empty()) return true;
    return rect_meets_a_display(r, displays.data(), static_cast<int>(displays.size()));
}

void register_window(SDL_Window *w) { registered = w; }

SDL_Window *find_window_by_title(const char *title) {
    if (!registered) return nullptr;
    const char *t = SDL_GetWindowTitle(registered);
    return (t && std::strcmp(t, title) == 0) ? registered : nullptr;
}

bool get_window_rect(SDL_Window *w, WinRect *r) {
    if (!w) return false;
    int x = 0, y = 0, cw = 0, ch = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &cw, &ch);
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    r->left = x - left;
    r->top = y - top;
    r->right = x + cw + right;
    r->bottom = y + ch + bottom;
    return true;
}

bool place_window(SDL_Window *w, int left, int top) {
    if (!w) return false;
    int bt = 0, bl = 0, bb = 0, br = 0;
    if (SDL_GetWindowBordersSize(w, &bt, &bl, &bb, &br) != 0) bt = bl = 0;
    SDL_SetWindowPosition(w, left + bl, top + bt);
    SDL_RaiseWindow(w);
    return true;
}
