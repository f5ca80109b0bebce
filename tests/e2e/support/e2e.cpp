/*
 * Starts the viewer binary from end-to-end tests, drives it with xdotool, and reads back its
 * window, pixels and files. Child processes are made with fork and exec, and their output is
 * captured through a pipe or sent to files. start records each viewer pid in a process-wide list;
 * the helpers that reap a child drop it from that list, and an atexit hook kills whatever is still
 * in it. A test runs start, then wait_for_window, which finds the window id that the input,
 * geometry and screenshot helpers need, then sends keys or pointer input, calls wait_frames, and
 * ends with wait_exit or stop. The pixel and property helpers share one lazily opened X
 * connection, while wait_frames opens its own.
 */
#include "e2e/support/e2e.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <FreeImage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "resource/bmp_writer.h"

namespace e2e {

namespace {

// Runs words[0], found on PATH, and returns all it wrote to standard output, with standard error
// thrown away. The result is empty when the pipe cannot be made or the program cannot run, because
// the child then exits 127 without output. The exit status is not returned.
std::string run_capture(const std::vector<std::string> &words) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(fds[0]);
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must close its copy of the write end, or read never sees end of file and the loop
    // blocks after the child ends.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status;
    // Reaps the child so no zombie stays behind; its status is not used.
    waitpid(pid, &status, 0);
    return out;
}

// A single connection to the DISPLAY in the environment, opened on first use and kept for the
// whole process. It throws when no server answers.
Display *display() {
    static Display *d = nullptr;
    if (!d) {
        d = XOpenDisplay(nullptr);
        if (!d) throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
    }
    return d;
}

// Swapped in around requests on a window that may already be gone, so a BadWindow error is dropped
// instead of reaching Xlib's default handler, which ends the process.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

using Clock = std::chrono::steady_clock;

// Milliseconds from now to the deadline, 0 once it has passed.
int ms_until(Clock::time_point until) {
    // A deadline 250 ms ahead gives 250; one 30 ms past gives -30, clamped to 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

std::string make_temp_dir(const std::string &tag) {
    // mkdtemp replaces the six X's in place and needs a writable buffer, hence the copy; tag "pan"
    // gives a name like /tmp/qv-pan-a1B2c3.
    std::string templ = "/tmp/qv-" + tag + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    return std::string(buf.data());
}

void remove_tree(const std::string &path) {
    // Only paths with make_temp_dir's prefix are deleted; anything else is left alone, so an empty
    // or stray path never reaches rm -rf.
    if (path.rfind("/tmp/qv-", 0) != 0) return;
    run_capture({"rm", "-rf", path});
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string &path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Line ends are stripped; a file ending in a newline gives no trailing empty entry.
std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool write_bmp24(const std::string &path, int width, int height, const std::function<Rgb(int, int)> &pixel) {
    // Packs top-down, row-major RGB at 3 bytes a pixel: for a 4 x 2 image that is 24 bytes, and
    // pixel (1, 1) starts at (1*4+1)*3 = 15.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            Rgb p = pixel(x, y);
            uint8_t *q = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            q[0] = p.r;
            q[1] = p.g;
            q[2] = p.b;
        }
    return ::write_bmp24(path.c_str(), width, height, rgb);
}

void write_sample_pair(const std::string &dir, int width, int height) {
    // Success is judged only by both files existing afterwards; the generator's output is used
    // only in the error message.
    std::string gen = std::string(QV_BUILD_DIR) + "/resource/make_sample_pair";
    std::string out = run_capture({gen, dir, std::to_string(width), std::to_string(height)});
    if (!file_exists(dir + "/quelta_pl.bmp") || !file_exists(dir + "/quelta_pr.bmp"))
        throw std::runtime_error("make_sample_pair failed: " + out);
}

std::string built_program() { return QV_BINARY; }

std::string private_program(const std::string &folder) {
    run_capture({"cp", built_program(), folder + "/quelta_image_viewer"});
    // The resource folder is copied to sit beside the copied binary, as it does in the build tree.
    run_capture({"cp", "-r", std::string(QV_BUILD_DIR) + "/resource", folder + "/resource"});
    return folder + "/quelta_image_viewer";
}

std::vector<std::string> default_args(const std::string &image_dir) {
    return {image_dir, "left.jpg", "right.jpg", "2", "0", "0", "1", "1", "0", "0", "1", "1",
            "0",       "0",        "0",         "0", "0", "0", "0", "0", "0", "1", "1"};
}

namespace {

// Viewers this process started and has not yet seen end: killed when the test process
// ends, so a failed assertion never leaves a viewer running.
std::vector<pid_t> &started() {
    // A function-local static, so the list exists on first use from any caller.
    static std::vector<pid_t> pids;
    return pids;
}

void kill_started() {
    for (pid_t pid : started()) {
        // Waits only when the signal was delivered, so a pid that no longer exists is not waited
        // on.
        if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
}

// Called each time a child is reaped, so the exit hook never signals a pid the system may have
// reused.
void forget(pid_t pid) {
    auto &pids = started();
    for (auto it = pids.begin(); it != pids.end(); ++it)
        if (*it == pid) {
            pids.erase(it);
            break;
        }
}

}  // namespace

void child_enter(pid_t parent, const std::string &cwd) {
    // A test killed by its time limit takes its viewer with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after the death signal is set: if the test ended between fork and prctl, the child
    // has already been reparented and the signal would never come, so it exits 125 instead.
    if (getppid() != parent) _exit(125);
    if (chdir(cwd.c_str()) != 0) _exit(126);
}

void child_exec(const std::string &program, const std::vector<std::string> &args,
                const std::vector<std::string> &env) {
    // putenv keeps the pointer, not a copy; the strings live in this child's copy of the caller's
    // vector until execv replaces the image.
    for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // execv does no PATH search, so program must be a path; it also becomes argv[0].
    execv(program.c_str(), argv.data());
    _exit(127);
}

Viewer start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
             const std::vector<std::string> &extra_env) {
    // Registers kill_started once, on the first start, through the static's initialiser.
    static bool cleanup_registered = (std::atexit(kill_started), true);
    (void)cleanup_registered;
    Viewer v;
    v.stdout_path = cwd + "/viewer-stdout.txt";
    v.stderr_path = cwd + "/viewer-stderr.txt";
    // Taken before fork so the child can compare it with getppid.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        child_enter(parent, cwd);
        // Truncated on each start, so the files hold only this viewer's output.
        int out = open(v.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(v.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        child_exec(program, args, extra_env);
    }
    v.pid = pid;
    started().push_back(pid);
    for (const std::string &e : extra_env)
        if (e.rfind("DISPLAY=", 0) == 0) v.display = e.substr(8);
    return v;
}

bool wait_for_mapped_window(Viewer &v, int timeout_ms) {
    std::vector<std::string> search = {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(v.pid)};
    // The env prefix makes xdotool search the viewer's display rather than the test's.
    if (!v.display.empty()) search.insert(search.begin(), {"env", "DISPLAY=" + v.display});
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        int status;
        // A viewer that has already ended is reaped here, and its pid becomes -1, so a later
        // wait_exit returns -1 at once.
        if (waitpid(v.pid, &status, WNOHANG) == v.pid) {
            forget(v.pid);
            v.pid = -1;
            return false;
        }
        // xdotool prints one id per line; strtoul reads the first one and stops at the newline.
        // Empty output gives 0, so the search is polled every 100 ms.
        unsigned long id = std::strtoul(run_capture(search).c_str(), nullptr, 10);
        if (id) {
            v.window = id;
            return true;
        }
        sleep_ms(100);
    }
    return false;
}

bool wait_for_window(Viewer &v, int timeout_ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Both waits share one deadline: wait_frames gets whatever time is left, but at least 1 ms. A
    // window found 5 ms before a 30000 ms limit leaves 5; one found after the deadline leaves 1.
    return wait_for_mapped_window(v, timeout_ms) && wait_frames(v, 5, std::max(ms_until(until), 1));
}

bool wait_frames(const Viewer &v, int frames, int timeout_ms) {
    // A connection of its own: the title changes it hears of come after this call.
    Display *d = XOpenDisplay(v.display.empty() ? nullptr : v.display.c_str());
    if (!d) return false;
    const Atom title = XInternAtom(d, "_NET_WM_NAME", False);
    auto old = XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a{};
    bool alive = XGetWindowAttributes(d, v.window, &a) != 0;
    // StructureNotify brings the DestroyNotify that ends the wait early; PropertyChange brings the
    // title changes that are counted.
    if (alive) XSelectInput(d, v.window, PropertyChangeMask | StructureNotifyMask);
    // Syncs before restoring the handler, so an error for a vanished window arrives while errors
    // are still ignored.
    XSync(d, False);
    XSetErrorHandler(old);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int seen = 0;
    while (alive && seen < frames) {
        // XPending flushes and counts queued events. When there are none, it polls the
        // connection's socket in slices of at most 100 ms so the deadline is checked between
        // slices.
        if (!XPending(d)) {
            const int left = ms_until(until);
            if (left == 0) break;
            pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, std::min(left, 100));
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == DestroyNotify) alive = false;
        // Each _NET_WM_NAME change counts as one frame; with frames = 5, five title changes are
        // needed after the input was selected.
        if (e.type == PropertyNotify && e.xproperty.atom == title) seen++;
    }
    XCloseDisplay(d);
    return seen >= frames;
}

int wait_exit(Viewer &v, int timeout_ms) {
    // A pid of -1 means the viewer was already reaped or stopped.
    if (v.pid <= 0) return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        int status;
        pid_t r = waitpid(v.pid, &status, WNOHANG);
        if (r == v.pid) {
            forget(v.pid);
            v.pid = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Follows the shell convention: SIGKILL (9) gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        sleep_ms(20);
    }
    // On timeout the viewer is killed and reaped, so the caller need not call stop.
    stop(v);
    return -1;
}

void stop(Viewer &v) {
    if (v.pid > 0) {
        // SIGKILL cannot be caught, so the blocking waitpid that follows returns once the process
        // is gone.
        kill(v.pid, SIGKILL);
        int status;
        waitpid(v.pid, &status, 0);
        forget(v.pid);
        v.pid = -1;
    }
}

// Returns 127 when xdotool cannot run, and -1 when it died from a signal.
int xdotool(const std::vector<std::string> &words) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("xdotool"));
        for (auto &w : words) argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void key(const std::string &keys) {
    // xdotool pauses 60 ms between the keys of a sequence. The pauses are fixed and wait for no
    // frame.
    xdotool({"key", "--delay", "60", keys});
    sleep_ms(150);
}

void mouse_move(const Viewer &v, int x, int y) {
    // With --window, the coordinates are relative to the window's origin.
    xdotool({"mousemove", "--window", std::to_string(v.window), std::to_string(x), std::to_string(y)});
    sleep_ms(40);
}

void mouse_down(int button) {
    xdotool({"mousedown", std::to_string(button)});
    sleep_ms(60);
}

void mouse_up(int button) {
    xdotool({"mouseup", std::to_string(button)});
    sleep_ms(60);
}

void drag(const Viewer &v, int button, int x0, int y0, int x1, int y1, int steps,
          const std::string &modifier) {
    mouse_move(v, x0, y0);
    sleep_ms(100);
    // The modifier is held across the press, the motion and the release, and let go after the
    // button.
    if (!modifier.empty()) xdotool({"keydown", modifier});
    mouse_down(button);
    for (int i = 1; i <= steps; i++) {
        // Integer steps end exactly on the target at i == steps: x0 = 10, x1 = 30, steps = 3 gives
        // 16, 23, 30.
        int x = x0 + (x1 - x0) * i / steps;
        int y = y0 + (y1 - y0) * i / steps;
        mouse_move(v, x, y);
    }
    sleep_ms(100);
    mouse_up(button);
    if (!modifier.empty()) xdotool({"keyup", modifier});
    sleep_ms(550);  // keep the next press from counting as a double click
}

void click(const Viewer &v, int button, int x, int y) {
    mouse_move(v, x, y);
    sleep_ms(100);
    mouse_down(button);
    mouse_up(button);
    // The same 550 ms pause as in drag keeps the next press from counting as a double click.
    sleep_ms(550);
}

Geometry window_geometry(const Viewer &v) {
    Display *d = display();
    // The sync lets earlier requests finish first. A window that is gone leaves the geometry at
    // all zeros, with its errors ignored.
    XSync(d, False);
    auto old = XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a{};
    Geometry g{0, 0, 0, 0};
    if (XGetWindowAttributes(d, v.window, &a)) {
        Window child;
        // Maps the client area's (0, 0) to root coordinates, so x and y give the client area's
        // screen position without any frame.
        XTranslateCoordinates(d, v.window, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
        g.width = a.width;
        g.height = a.height;
    }
    XSync(d, False);
    XSetErrorHandler(old);
    return g;
}

std::vector<Rgb> screenshot(const Viewer &v, int *width, int *height) {
    Display *d = display();
    Geometry g = window_geometry(v);
    std::vector<Rgb> px;
    *width = *height = 0;
    // A missing window's zero geometry gives an empty result and 0 x 0.
    if (g.width <= 0 || g.height <= 0) return px;
    // Read from the root window: what the screen really shows at the client area.
    XImage *img = XGetImage(d, DefaultRootWindow(d), g.x, g.y, static_cast<unsigned>(g.width),
                            static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!img) return px;
    *width = g.width;
    *height = g.height;
    px.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; y++)
        for (int x = 0; x < g.width; x++) {
            // Masks each channel and shifts it down. With masks 0xff0000, 0x00ff00 and 0x0000ff,
            // pixel 0x123456 gives r 0x12, g 0x34, b 0x56.
            unsigned long p = XGetPixel(img, x, y);
            px[static_cast<size_t>(y) * g.width + x] = {static_cast<uint8_t>((p & img->red_mask) >> 16),
                                                        static_cast<uint8_t>((p & img->green_mask) >> 8),
                                                        static_cast<uint8_t>(p & img->blue_mask)};
        }
    XDestroyImage(img);
    return px;
}

std::vector<int> panel_button_rows(const Viewer &v, int x, int top, int bottom) {
    int w = 0, h = 0;
    const std::vector<Rgb> px = screenshot(v, &w, &h);
    std::vector<int> centres;
    int start = -1;
    // y may reach h: that extra step is always off, so it closes a run that touches the bottom
    // edge when bottom >= h.
    for (int y = top; y <= bottom && y <= h; y++) {
        bool on = false;
        if (y < h && x < w) {
            const Rgb c = px[static_cast<size_t>(y) * w + x];
            // (30, 60, 120) passes the test; a grey such as (120, 120, 120) fails.
            on = c.b > 80 && c.b > c.r + 40 && c.g > c.r + 15;
        }
        if (on && start < 0) start = y;
        if (!on && start >= 0) {
            // A run covers start to y-1, so it is y - start rows long: rows 100 to 111 on with y =
            // 112 give 12 rows and a centre of 105.
            if (y - start >= 8) centres.push_back((start + y - 1) / 2);
            start = -1;
        }
    }
    return centres;
}

bool save_screenshot_png(const Viewer &v, const std::string &path) {
    int w, h;
    std::vector<Rgb> px = screenshot(v, &w, &h);
    if (px.empty()) return false;
    FIBITMAP *bmp = FreeImage_Allocate(w, h, 24, 0, 0, 0);
    if (!bmp) return false;
    for (int y = 0; y < h; y++) {
        BYTE *row = FreeImage_GetScanLine(bmp, h - 1 - y);
        for (int x = 0; x < w; x++) {
            const Rgb &p = px[static_cast<size_t>(y) * w + x];
            row[x * 3 + FI_RGBA_RED] = p.r;
            row[x * 3 + FI_RGBA_GREEN] = p.g;
            row[x * 3 + FI_RGBA_BLUE] = p.b;
        }
    }
    bool ok = FreeImage_Save(FIF_PNG, bmp, path.c_str(), 0);
    FreeImage_Unload(bmp);
    return ok;
}

void close_window(const Viewer &v) {
    Display *d = display();
    XEvent e{};
    // Builds the WM_PROTOCOLS client message that a window manager sends; with NoEventMask it is
    // delivered to the client that created the window.
    e.xclient.type = ClientMessage;
    e.xclient.window = v.window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, v.window, False, NoEventMask, &e);
    // Flushed here, since nothing else may flush the shared connection soon.
    XFlush(d);
}

long window_icon_size(const Viewer &v) {
    Display *d = display();
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long size = 0;
    // Reads up to 1 << 20 32-bit items in one call; items counts them, and the remainder in after
    // is not used.
    if (XGetWindowProperty(d, v.window, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success) {
        size = static_cast<long>(items);
        if (data) XFree(data);
    }
    return size;
}

std::string window_title(const Viewer &v) {
    // xdotool ends the name with a newline, which is stripped.
    std::string out = run_capture({"xdotool", "getwindowname", std::to_string(v.window)});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace e2e
