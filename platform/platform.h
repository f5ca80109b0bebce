// The operating-system services the viewer needs, on SDL2 and POSIX.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

// A window or display rectangle in screen pixels; right and bottom lie just past it.
struct WinRect {
    int32_t left, top, right, bottom;
};

// ---- The program and its command line ----

// The process's own command line: its words joined by blanks, a word holding a blank
// put in double quotes.
std::string process_command_line();
// Joins the words of a command line the same way.
std::string join_command_words(int count, const char *const *words);
// The directory of the program word of a command line: the quoted or first word, cut
// at its last path separator (a word without one stays whole).
std::string program_directory(const std::string &command_line);
// The folder that holds the running program file, read from /proc/self/exe; where that
// cannot be read, the program word's directory of the process command line.
std::string program_folder();

// dir + separator + name.
std::string path_join(const char *dir, const char *name);

// Copies at most capacity - 1 characters of text into buffer and ends it.
void copy_text(char *buffer, size_t capacity, const char *text);

// ---- Screen and display ----

// The screen's width and height in pixels (display 0). Works before SDL_Init.
int screen_width();
int screen_height();

// Installs the process's handlers of X errors (idempotent). Called before SDL starts its
// video subsystem, so that SDL chains to them and puts them back when it quits.
// A protocol error (such as one about the window destroyed from outside) or a lost
// connection is noted, reported through the function given to on_display_failure(), and
// ends the process with status 1 from inside the call that met it, through exit() and so
// the exit handlers. Returning from the call is not safe: the libraries would go on with
// what the failed request left undefined. SIGPIPE is ignored from then on, so that a write
// to a server that has gone reaches that path instead of killing the process.
void watch_display_errors();
// The function that reports the failure (a message for the user) before the process ends.
void on_display_failure(void (*report)(const char *why));
// True once the window system reported an error or was lost; nothing more should be
// asked of it then (the exit handlers check it).
bool display_failed();

// Why the video driver that SDL started cannot show a window, or "" when it can. A
// driver without a screen (offscreen, dummy) is what SDL falls back to when no display
// can be reached; it is fine only when the user asked for it by name (requested: the
// SDL_VIDEODRIVER value, a comma-separated list, or null). display: the DISPLAY value.
std::string hidden_driver_reason(const char *driver, const char *requested, const char *display);
// After SDL_Init: false when the started driver cannot show a window; SDL's error text
// then says why (hidden_driver_reason).
bool video_shows_windows();

// True when r overlaps at least one of the displays by one pixel or more.
bool rect_meets_a_display(const WinRect &r, const WinRect *displays, int count);
// The same for the displays SDL knows.
bool rect_on_some_display(const WinRect &r);

// ---- The window ----

// The window registered under its title at creation (one window per process).
void register_window(SDL_Window *w);
SDL_Window *find_window_by_title(const char *title);

// Outer rectangle of the window (frame included). Returns false without a window.
bool get_window_rect(SDL_Window *w, WinRect *r);
// Puts the outer top-left corner at (left, top) and raises the window.
bool place_window(SDL_Window *w, int left, int top);
