// The operating-system services the viewer needs, on SDL2 and POSIX.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "viewer/globals.h"

// The process's own command line: its words joined by blanks, a word holding a blank
// put in double quotes.
std::string process_command_line();
// Joins the words of a command line the same way.
std::string join_command_words(int count, const char *const *words);
// The directory of the program word of a command line: the quoted or first word, cut
// at its last path separator (a word without one stays whole).
std::string program_directory(const std::string &command_line);

// dir + separator + name.
std::string path_join(const char *dir, const char *name);

// Copies at most capacity - 1 characters of text into buffer and ends it.
void copy_text(char *buffer, size_t capacity, const char *text);

// The screen's width and height in pixels (display 0). Works before SDL_Init.
int screen_width();
int screen_height();

// The window registered under its title at creation (one window per process).
void register_window(SDL_Window *w);
SDL_Window *find_window_by_title(const char *title);

// Outer rectangle of the window (frame included). Returns false without a window.
bool get_window_rect(SDL_Window *w, WinRect *r);
// Puts the outer top-left corner at (left, top) and raises the window.
bool place_window(SDL_Window *w, int left, int top);
