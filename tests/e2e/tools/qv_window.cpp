// A small X helper for scripts: finds the viewer's window, saves a screenshot of it
// as PNG, or asks it to close as a window manager would.
//   qv_window find PID            prints the window id once the window is mapped
//   qv_window screenshot WID FILE.png
//   qv_window close WID
#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/support/e2e.h"

int main(int argc, char **argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    e2e::Viewer v;
    if (cmd == "find" && argc == 3) {
        v.pid = std::atoi(argv[2]);
        if (!e2e::wait_for_window(v, 20000)) return 1;
        std::printf("%lu\n", v.window);
        v.pid = -1;
        return 0;
    }
    if (cmd == "screenshot" && argc == 4) {
        v.window = std::strtoul(argv[2], nullptr, 10);
        return e2e::save_screenshot_png(v, argv[3]) ? 0 : 1;
    }
    if (cmd == "close" && argc == 3) {
        v.window = std::strtoul(argv[2], nullptr, 10);
        e2e::close_window(v);
        return 0;
    }
    std::fprintf(stderr, "usage: qv_window find PID | screenshot WID FILE.png | close WID\n");
    return 2;
}
