// Support for end-to-end tests: the real viewer binary in the test's X display,
// real BMP previews, real keys and mouse through xdotool, real files and pixels.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// A fresh empty folder under /tmp; removed by the caller when wanted (remove_tree).
std::string make_temp_dir(const std::string &tag);
void remove_tree(const std::string &path);

bool file_exists(const std::string &path);
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
std::vector<std::string> read_lines(const std::string &path);

// A 24-bit BMP; pixel(x, y) gives {r, g, b} of the pixel x, y (y = 0 the top row).
struct Rgb {
    uint8_t r, g, b;
};
bool write_bmp24(const std::string &path, int width, int height, const std::function<Rgb(int, int)> &pixel);
// The generated sample pair (textured scene at several depths) of the given size as
// quelta_pl.bmp and quelta_pr.bmp in dir.
void write_sample_pair(const std::string &dir, int width, int height);

// A private program folder: a copy of the viewer binary and its resource folder, so
// that a test has its own settings file (the viewer keeps it beside the binary).
// Returns the path of the copied binary.
std::string private_program(const std::string &folder);
// The viewer as built.
std::string built_program();

// The 23 arguments of a normal start: image folder, names, output mode 2, no
// requested size, full size 1, scale 1, the whole preview selected, no shift, no
// curtains, no corrections, flag word 1 (English). Change entries by index
// (args[0] is argument 1).
std::vector<std::string> default_args(const std::string &image_dir);

struct Viewer {
    pid_t pid = -1;
    unsigned long window = 0;  // X window id, 0 until found
    std::string stdout_path;   // what the viewer wrote to standard output
    std::string stderr_path;
    std::string display;  // the X display it was started on when not the test's own ("": DISPLAY)
};

// In a child process just forked by the test (parent: the test's pid): dies with the test,
// and enters cwd; ends the child with 125 or 126 when it cannot.
void child_enter(pid_t parent, const std::string &cwd);
// In such a child: adds env ("NAME=value") and runs program with args; 127 when it cannot.
[[noreturn]] void child_exec(const std::string &program, const std::vector<std::string> &args,
                             const std::vector<std::string> &env);

// Starts program with args in working folder cwd; standard output and error go to
// files in cwd. extra_env entries are "NAME=value" (a DISPLAY among them is noted in the
// Viewer).
Viewer start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
             const std::vector<std::string> &extra_env = {});
// Waits until the viewer's window is mapped on the viewer's display, and notes its id. Returns
// false when the viewer ended first, or after timeout_ms.
bool wait_for_mapped_window(Viewer &v, int timeout_ms = 30000);
// Waits for the viewer's window (mapped, with its first frames drawn). Returns false
// after timeout_ms.
bool wait_for_window(Viewer &v, int timeout_ms = 30000);
// Waits until the viewer has drawn `frames` further frames, so that what the test did
// before (keys, pointer, window changes) has been handled and shows on the screen: the
// viewer sets its window's title once a frame, after the frame, and the frame under way
// when the test acted may have read its events before. Returns false when the window is
// gone, or after timeout_ms.
bool wait_frames(const Viewer &v, int frames = 4, int timeout_ms = 15000);
// Waits for the process to end. Returns the exit status, -1 after timeout_ms (the
// process is then killed), or 128 + signal for a signal.
int wait_exit(Viewer &v, int timeout_ms = 15000);
// Kills the process if it still runs.
void stop(Viewer &v);

// Runs xdotool with the given words (e.g. {"key", "ctrl+q"}); returns its status.
int xdotool(const std::vector<std::string> &words);
// Keys as xdotool names them ("q", "alt+q", "ctrl+Return", "Tab", "KP_Enter").
void key(const std::string &keys);
// Pointer to (x, y) in the viewer's client area.
void mouse_move(const Viewer &v, int x, int y);
void mouse_down(int button);
void mouse_up(int button);
// A drag from (x0, y0) to (x1, y1) with the button held, in steps, slow enough for
// the viewer to see every motion.
void drag(const Viewer &v, int button, int x0, int y0, int x1, int y1, int steps = 10,
          const std::string &modifier = "");
void click(const Viewer &v, int button, int x, int y);
void sleep_ms(int ms);

// Client-area geometry of the window.
struct Geometry {
    int x, y, width, height;  // x, y: position on the screen
};
Geometry window_geometry(const Viewer &v);
// The client area's pixels as {r, g, b}, row-major, top row first.
std::vector<Rgb> screenshot(const Viewer &v, int *width, int *height);
// The vertical centres of the panel's buttons that cross column x between rows top and
// bottom (inclusive, within the window), top to bottom: runs of at least 8 pixels of the
// button colour, a dim blue over the dark bar (the labels are centred, so a column near
// the bar's left edge meets only the buttons).
std::vector<int> panel_button_rows(const Viewer &v, int x, int top, int bottom);
// Saves a screenshot of the client area as a PNG (through FreeImage).
bool save_screenshot_png(const Viewer &v, const std::string &path);
// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
void close_window(const Viewer &v);
// Number of 32-bit values in the window's _NET_WM_ICON property (0: no icon).
long window_icon_size(const Viewer &v);
// The window's title.
std::string window_title(const Viewer &v);

}  // namespace e2e
