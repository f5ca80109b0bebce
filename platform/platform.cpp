#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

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
