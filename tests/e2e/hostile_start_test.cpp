// The real viewer started by a hostile or unlucky environment: no display, odd folders,
// its window destroyed from outside, numbers beyond the int range, a window stored off
// every display, a program found through PATH or in a folder with quotes in its name,
// an address space too small to start in or just large enough to work in, and a window
// made larger than the renderer can draw.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/panel_settings.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

const char kResult[] = "/quelta_shift.txt";
const char kSettings[] = "/quelta_lomar_config.txt";

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The screen's size as the X server reports it.
void screen_size(int *w, int *h) {
    *w = *h = 0;
    FILE *p = popen("xdotool getdisplaygeometry", "r");
    if (!p) return;
    if (std::fscanf(p, "%d %d", w, h) != 2) *w = *h = 0;
    pclose(p);
}

// A display name that no X server answers.
std::string dead_display() {
    for (int n = 90; n < 400; n++) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (!file_exists(socket) && !file_exists(lock)) return ":" + std::to_string(n);
    }
    return ":399";
}

// A folder (created, with its parents) below base whose path has exactly length
// characters; every component stays within the file system's 255.
std::string folder_of_length(const std::string &base, size_t length) {
    std::string path = base;
    while (path.size() < length) {
        size_t left = length - path.size() - 1;  // after the separator
        // Leave no remainder too short to make a last component of.
        size_t part = left > 200 ? (left - 200 < 2 ? 150 : 200) : left;
        path += "/" + std::string(part, 'd');
        mkdir(path.c_str(), 0755);
    }
    return path;
}

bool still_running(const Viewer &v) {
    int status;
    return v.pid > 0 && waitpid(v.pid, &status, WNOHANG) == 0;
}

// An X server of the test's own, on a display number that Xvfb picks itself, so that
// the test can take it away from a running viewer.
struct OwnXServer {
    pid_t pid = -1;
    std::string display;
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    // Ends the server as a shut-down does: every client loses its connection.
    void end() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~OwnXServer() { end(); }
};

// The renderer's threads, fixed so that the address space the start needs does not
// depend on the machine's processors.
const int kRendererThreads = 8;

// The viewer started through prlimit with an address-space limit of mb megabytes.
// MALLOC_ARENA_MAX is removed from the environment, so that only the viewer's own bound
// on the malloc arenas applies.
Viewer start_limited(const Folder &f, const std::string &program, int mb) {
    std::vector<std::string> words = {"-u", "MALLOC_ARENA_MAX",
                                      "LP_NUM_THREADS=" + std::to_string(kRendererThreads), "prlimit"};
    words.push_back("--as=" + std::to_string(static_cast<long long>(mb) << 20));
    words.push_back(program);
    const std::vector<std::string> args = default_args(f.dir);
    words.insert(words.end(), args.begin(), args.end());
    return start("/usr/bin/env", words, f.dir);
}

// The number of the renderer's threads (Mesa's llvmpipe names them llvmpipe-N) in the
// process.
int renderer_threads(pid_t pid) {
    int n = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(tasks.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.' &&
                read_file(tasks + "/" + e->d_name + "/comm").rfind("llvmpipe-", 0) == 0)
                n++;
        closedir(d);
    }
    return n;
}

// Waits up to timeout_ms for the process to end, and leaves it for wait_exit to reap.
bool ends_within(const Viewer &v, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(v.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == v.pid)
            return true;
        sleep_ms(20);
    }
    return false;
}

}  // namespace

// ---- The display ----

TEST(HostileStart, WithoutAReachableDisplayTheStartFailsAtOnce) {
    const std::string dead = dead_display();
    struct Case {
        const char *what;
        bool unset;             // DISPLAY removed from the environment
        std::string display;    // else DISPLAY set to this
        bool calibration_tool;  // started without arguments
        std::string reason;     // in the message
    };
    // clang-format off
    const Case cases[] = {
        {"DISPLAY unset", true, "", false, "no display: DISPLAY is not set"},
        {"DISPLAY empty", false, "", false, "no display: DISPLAY is not set"},
        {"DISPLAY naming a dead server", false, dead, false, "cannot open display \"" + dead + "\""},
        {"calibration tool, DISPLAY unset", true, "", true, "no display: DISPLAY is not set"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("hostile-display");
        const std::string program = private_program(f.dir);
        std::vector<std::string> args;
        if (!c.calibration_tool) {
            write_sample_pair(f.dir, 64, 48);
            args = default_args(f.dir);
        }
        Viewer v;
        if (c.unset) {
            std::vector<std::string> words = {"-u", "DISPLAY", program};
            words.insert(words.end(), args.begin(), args.end());
            v = start("/usr/bin/env", words, f.dir);
        } else {
            v = start(program, args, f.dir, {"DISPLAY=" + c.display});
        }
        // At once, not after an invisible run.
        EXPECT_EQ(wait_exit(v, 10000), 1) << read_file(v.stdout_path);
        const std::string out = read_file(v.stdout_path);
        EXPECT_EQ(out.rfind("Unable to init SDL: ", 0), 0u) << out;
        EXPECT_TRUE(contains(out, c.reason)) << out;
        // The exit files as after any failure to start SDL.
        if (!c.calibration_tool) {
            EXPECT_EQ(read_lines(f.dir + kResult).size(), 17u);
        }
        EXPECT_EQ(read_lines(f.dir + kSettings).size(), 29u);
    }
}

TEST(HostileStart, ADriverWithoutScreenRunsWhenAskedForByName) {
    Folder f("hostile-offscreen");
    write_sample_pair(f.dir, 64, 48);
    const std::string program = private_program(f.dir);
    std::vector<std::string> words = {"-u", "DISPLAY", "SDL_VIDEODRIVER=offscreen", program};
    const std::vector<std::string> args = default_args(f.dir);
    words.insert(words.end(), args.begin(), args.end());
    Viewer v = start("/usr/bin/env", words, f.dir);
    sleep_ms(2000);
    ASSERT_TRUE(still_running(v)) << read_file(v.stdout_path);
    EXPECT_EQ(read_file(v.stdout_path), "");
    kill(v.pid, SIGTERM);
    EXPECT_EQ(wait_exit(v), 0);
    EXPECT_EQ(read_lines(f.dir + kResult).size(), 17u);
}

TEST(HostileStart, AWindowDestroyedFromOutsideEndsAsALostDisplay) {
    for (bool calibration_tool : {false, true}) {
        SCOPED_TRACE(calibration_tool ? "calibration tool" : "viewer");
        Folder f("hostile-destroyed");
        const std::string program = private_program(f.dir);
        std::vector<std::string> args;
        if (!calibration_tool) {
            write_sample_pair(f.dir, 320, 240);
            args = default_args(f.dir);
        }
        Viewer v = start(program, args, f.dir);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        ASSERT_EQ(xdotool({"windowclose", std::to_string(v.window)}), 0);
        // Status 1, not Xlib's abort (134) from inside the exit handler.
        EXPECT_EQ(wait_exit(v, 15000), 1) << read_file(v.stderr_path);
        EXPECT_TRUE(contains(read_file(v.stdout_path), "the window system failed"))
            << read_file(v.stdout_path);
        EXPECT_FALSE(contains(read_file(v.stderr_path), "Assertion")) << read_file(v.stderr_path);
        // The files written whole, as when the X server is lost.
        if (!calibration_tool) {
            EXPECT_EQ(read_lines(f.dir + kResult).size(), 17u);
        }
        EXPECT_EQ(read_lines(f.dir + kSettings).size(), 29u);
    }
}

TEST(HostileStart, ALostXServerEndsTheViewerWithStatusOneAndItsFiles) {
    // At several moments of the run, from right after the window appeared to while the
    // deviation analysis runs: the shut-down met the lost server at different steps
    // (a hang in an endless wait for an X event, or Xlib's abort).
    for (int delay_ms : {0, 100, 300, 600, 1200, 2000}) {
        SCOPED_TRACE("lost " + std::to_string(delay_ms) + " ms after the window appeared");
        OwnXServer x;
        ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
        Folder f("hostile-lost-server");
        write_sample_pair(f.dir, 640, 480);
        Viewer v = start(private_program(f.dir), default_args(f.dir), f.dir, {"DISPLAY=" + x.display});
        ASSERT_TRUE(wait_for_mapped_window(v)) << read_file(v.stdout_path);
        sleep_ms(delay_ms);
        x.end();
        // Neither a hang in the exit handler's shut-down nor Xlib's abort (134).
        EXPECT_EQ(wait_exit(v, 15000), 1) << read_file(v.stderr_path);
        EXPECT_EQ(read_lines(f.dir + kResult).size(), 17u);
        EXPECT_EQ(read_lines(f.dir + kSettings).size(), 29u);
    }
}

// ---- Folders ----

TEST(HostileStart, TheImageFolderMustBeGivenAndFitTheTextLimit) {
    // No result file is to land in the file system's root.
    const bool root_result_before = file_exists(kResult);
    struct Case {
        const char *what;
        size_t length;  // of the folder argument; 0: empty
        bool starts;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", 0, false},
        {"511 characters", 511, true},
        {"512 characters, its first 511 naming another folder", 512, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("hostile-folder");
        const std::string program = private_program(f.dir);
        std::string folder;
        std::string cut;  // the folder that a cut argument would name
        if (c.length == 511) {
            folder = folder_of_length(f.dir, 511);
        } else if (c.length == 512) {
            cut = folder_of_length(f.dir, 511);
            folder = cut + "x";
            mkdir(folder.c_str(), 0755);
            write_sample_pair(cut, 64, 48);
        }
        if (!folder.empty()) write_sample_pair(folder, 64, 48);
        std::vector<std::string> args = default_args(folder);
        Viewer v = start(program, args, f.dir);
        if (c.starts) {
            ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
            close_window(v);
            EXPECT_EQ(wait_exit(v), 0);
            EXPECT_FALSE(file_exists(folder + "/quelta_pl.bmp"));
            EXPECT_EQ(read_lines(folder + kResult).size(), 17u);
            continue;
        }
        EXPECT_EQ(wait_exit(v, 10000), 1);
        const std::string out = read_file(v.stdout_path);
        EXPECT_TRUE(contains(out, c.length == 0 ? "the image folder argument is empty"
                                                : "the image folder name has 512 characters, more than 511"))
            << out;
        // Nothing read, deleted or written anywhere.
        for (const std::string &d : {folder, cut}) {
            if (d.empty()) continue;
            EXPECT_TRUE(file_exists(d + "/quelta_pl.bmp")) << d;
            EXPECT_TRUE(file_exists(d + "/quelta_pr.bmp")) << d;
            EXPECT_FALSE(file_exists(d + kResult)) << d;
        }
        EXPECT_FALSE(file_exists(f.dir + kSettings));
        if (!root_result_before) {
            EXPECT_FALSE(file_exists(kResult));
        }
    }
}

TEST(HostileStart, TheCalibrationToolNeedsACurrentFolderThatFits) {
    struct Case {
        const char *what;
        std::function<std::string(const std::string &base)> folder;  // to start in; "" none
        bool starts;
        const char *message;
    };
    // clang-format off
    const Case cases[] = {
        {"current folder removed", [](const std::string &) { return std::string(); }, false,
         "cannot determine the current folder"},
        {"current folder of 512 characters", [](const std::string &b) { return folder_of_length(b, 512); }, false,
         "the current folder's name is longer than 511 characters"},
        {"current folder of 511 characters", [](const std::string &b) { return folder_of_length(b, 511); }, true,
         ""},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("hostile-cwd");
        const std::string program = private_program(f.dir);
        const std::string folder = c.folder(f.dir);
        // The shell enters (or makes and removes) the folder and becomes the viewer.
        const std::string script = folder.empty() ? "mkdir gone && cd gone && rmdir ../gone && exec \"$0\""
                                                  : "cd \"$1\" && exec \"$0\"";
        std::vector<std::string> words = {"-c", script, program};
        if (!folder.empty()) words.push_back(folder);
        Viewer v = start("/bin/sh", words, f.dir);
        if (c.starts) {
            ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
            EXPECT_EQ(window_title(v), "anaglyph calibration board");
            kill(v.pid, SIGTERM);
            EXPECT_EQ(wait_exit(v), 0);
            // The current folder serves as the program folder.
            EXPECT_EQ(read_lines(folder + kSettings).size(), 29u);
            continue;
        }
        EXPECT_EQ(wait_exit(v, 10000), 1);
        EXPECT_TRUE(contains(read_file(v.stdout_path), c.message)) << read_file(v.stdout_path);
        EXPECT_FALSE(file_exists(f.dir + kSettings));
        if (!folder.empty()) {
            EXPECT_FALSE(file_exists(folder + kSettings));
        }
    }
}

TEST(HostileStart, TheProgramFolderIsWhereTheProgramFileLies) {
    struct Case {
        const char *what;
        const char *folder;  // of the program, below the test's folder
        bool through_path;   // started by name through PATH
    };
    // clang-format off
    const Case cases[] = {
        {"started through PATH", "bin", true},
        {"a folder named with quotes and blanks", "my \"quoted\" dir", false},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("hostile-program");
        const std::string bin = f.dir + "/" + c.folder;
        mkdir(bin.c_str(), 0755);
        const std::string program = private_program(bin);
        const std::string images = f.dir + "/images";
        mkdir(images.c_str(), 0755);
        write_sample_pair(images, 320, 240);
        // The stored window: 400 x 300 at (100, 50).
        write_panel_settings(bin, 400, 300, kStartPanel, {100, 50});
        const std::vector<std::string> args = default_args(images);
        Viewer v;
        if (c.through_path) {
            std::vector<std::string> words = {"PATH=" + bin, "quelta_image_viewer"};
            words.insert(words.end(), args.begin(), args.end());
            v = start("/usr/bin/env", words, f.dir);
        } else {
            v = start(program, args, f.dir);
        }
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        // The settings beside the program were read, and its icon found.
        const Geometry g = window_geometry(v);
        EXPECT_EQ(g.width, 400);
        EXPECT_EQ(g.height, 300);
        EXPECT_EQ(g.x, 100);
        EXPECT_EQ(g.y, 50);
        EXPECT_EQ(window_icon_size(v), 2 + 32 * 32);
        close_window(v);
        EXPECT_EQ(wait_exit(v), 0);
        // Written back there, and nowhere else.
        const std::vector<std::string> lines = read_lines(bin + kSettings);
        ASSERT_EQ(lines.size(), 29u);
        EXPECT_EQ(lines[17], "WO 400");
        EXPECT_FALSE(file_exists(f.dir + kSettings));
        EXPECT_FALSE(file_exists(images + kSettings));
    }
}

// ---- Numbers and the stored window ----

TEST(HostileStart, IntegersBeyondTheIntRangeSaturateInsteadOfWrapping) {
    Folder f("hostile-integers");
    write_sample_pair(f.dir, 400, 200);
    const std::string program = private_program(f.dir);
    // Automatic cutting on: a ratio lock from the command line switches it off.
    write_panel_settings(f.dir, 400, 200, kStartPanel, {100, 100, 1});
    std::vector<std::string> args = default_args(f.dir);
    // Wrapped as glibc's "%d" and "%u" do, these would be a requested size of 640 x 480,
    // which locks the ratio, and the flag word 0 (German). Saturated, the width is below
    // 0 (no lock) and the flag word's bit 0 is set (English).
    args[4] = "-4294966656";
    args[5] = "480";
    args[22] = "4294967296";
    Viewer v = start(program, args, f.dir);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    close_window(v);
    ASSERT_EQ(wait_exit(v), 0);
    const std::vector<std::string> settings = read_lines(f.dir + kSettings);
    ASSERT_EQ(settings.size(), 29u);
    EXPECT_EQ(settings[10], "Cutting 1");
    const std::vector<std::string> result = read_lines(f.dir + kResult);
    ASSERT_EQ(result.size(), 17u);
    EXPECT_EQ(std::stoi(result[16]) & 1, 1);
}

TEST(HostileStart, AWindowStoredOffEveryDisplayOpensCentred) {
    int sw = 0, sh = 0;
    screen_size(&sw, &sh);
    ASSERT_GT(sw, 0);
    const int wo = 400, ho = 300;
    const int cx = (sw - wo) / 2, cy = (sh - ho) / 2;
    struct Case {
        const char *what;
        int left, top;
        int x, y;  // where the window opens
    };
    // clang-format off
    const Case cases[] = {
        {"left 32767", 32767, 100, cx, cy},
        {"just right of the screen", sw, 100, cx, cy},
        {"one column on the screen's right edge", sw - 1, 100, sw - 1, 100},
        {"just below the screen", 100, sh, cx, cy},
        {"one row on the screen's bottom edge", 100, sh - 1, 100, sh - 1},
        {"just left of the screen", -wo, 100, cx, cy},
        {"one column on the screen's left edge", -wo + 1, 100, -wo + 1, 100},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f("hostile-offscreen-rect");
        write_sample_pair(f.dir, 320, 240);
        const std::string program = private_program(f.dir);
        write_panel_settings(f.dir, wo, ho, kStartPanel, {c.left, c.top});
        Viewer v = start(program, default_args(f.dir), f.dir);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        const Geometry g = window_geometry(v);
        EXPECT_EQ(g.width, wo);
        EXPECT_EQ(g.height, ho);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        close_window(v);
        EXPECT_EQ(wait_exit(v), 0);
    }
}

// ---- The address space ----

TEST(HostileStart, AStartThatFailsForLackOfAddressSpaceEndsAtOnceWithItsFiles) {
    // Under a tight limit the start fails at a step that the limit decides, and the
    // renderer decides it in steps of a few megabytes: its window system fails to come
    // up, its context cannot be made, or the work bitmap finds no room. Each such failure
    // ends the viewer with status 1 and its files, the window system left as it is (its
    // shut-down waited for good in the renderer). Between them the renderer itself may
    // end the process (an abort or a fault of its own, which no program can catch), or
    // wait for good for threads it could not create: those limits are passed over. No
    // other start may hang, and the work bitmap's failure must be met at least once.
    int bitmap_failures = 0;
    std::string renderer_ends;
    for (int mb = 240; mb <= 400; mb += 10) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        Folder f("hostile-address-space");
        write_sample_pair(f.dir, 800, 560);
        Viewer v = start_limited(f, private_program(f.dir), mb);
        if (!ends_within(v, 20000)) {
            // Still running: a start that worked ends as the user asks. A renderer that
            // could not create all of its threads waits for them for good in its first
            // frame; anything else hangs.
            ASSERT_EQ(read_file(v.stdout_path), "") << "the viewer hung after its start failed";
            const int threads = renderer_threads(v.pid);
            if (threads < kRendererThreads) {
                stop(v);
                renderer_ends += " " + std::to_string(mb) + " MB (hung with " + std::to_string(threads) +
                                 " of " + std::to_string(kRendererThreads) + " threads)";
                continue;
            }
            ASSERT_TRUE(wait_for_mapped_window(v, 1000)) << "the start hung";
            key("KP_Enter");
            EXPECT_EQ(wait_exit(v), 0);
            continue;
        }
        const int status = wait_exit(v);
        const std::string out = read_file(v.stdout_path);
        const bool bitmap = contains(out, "Quelta viewer: not enough memory for the 800 x 560 work bitmap\n");
        const bool own_failure =
            bitmap || contains(out, "the window system failed") || contains(out, "Unable to init SDL: ") ||
            contains(out, "SDL_CreateWindow failed: ") || contains(out, "SDL_GL_CreateContext failed: ");
        if (!own_failure) {
            EXPECT_GT(status, 128) << "ended without a word:\n" << out;
            renderer_ends += " " + std::to_string(mb) + " MB (status " + std::to_string(status) + ")";
            continue;
        }
        bitmap_failures += bitmap;
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(read_lines(f.dir + kResult).size(), 17u) << out;
        EXPECT_EQ(read_lines(f.dir + kSettings).size(), 29u) << out;
        EXPECT_FALSE(file_exists(f.dir + "/quelta_pl.bmp"));
    }
    EXPECT_GT(bitmap_failures, 0) << "no limit met the work bitmap's failure; the renderer ended the start at"
                                  << renderer_ends;
    if (!renderer_ends.empty())
        std::printf("the renderer itself ended the start at%s\n", renderer_ends.c_str());
}

TEST(HostileStart, TheViewerWorksInOneGigabyteOfAddressSpace) {
    // Some twenty threads would each reserve a malloc arena of their own (about 2 GB of
    // address space for a program that uses about 120 MB) were the arenas not bounded.
    Folder f("hostile-one-gigabyte");
    write_sample_pair(f.dir, 1600, 1200);
    Viewer v = start_limited(f, private_program(f.dir), 1024);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path) << read_file(v.stderr_path);
    // The deviation analysis runs on the whole preview; each key press below turns a
    // correction and so starts it anew, while the preview is composited in every frame.
    for (int i = 0; i < 5; i++) {
        key("o");
        ASSERT_TRUE(wait_frames(v, 3)) << read_file(v.stderr_path);
    }
    key("KP_Enter");
    EXPECT_EQ(wait_exit(v), 0) << read_file(v.stdout_path) << read_file(v.stderr_path);
    EXPECT_EQ(read_file(v.stdout_path), "");
    const std::vector<std::string> result = read_lines(f.dir + kResult);
    ASSERT_EQ(result.size(), 17u);
    EXPECT_GT(std::stod(result[10]), 0.0) << "the vertical axis was turned";
}

// ---- The window ----

TEST(HostileStart, AWindowLargerThanTheRendererDrawsIsHeldToWhatItDraws) {
    // The renderer draws at most 16384 pixels on a side (its largest viewport here); a
    // window of 32767 x 32767 would need a frame buffer beyond 4 GB, which ended the
    // viewer inside the renderer. Each size is given to the running viewer in turn.
    struct Case {
        int width, height;   // given
        int held_w, held_h;  // what the window keeps
    };
    // clang-format off
    const Case cases[] = {
        {16384, 600, 16384, 600},
        {16385, 700, 16384, 700},
        {900, 16385, 900, 16384},
        {32767, 32767, 16384, 16384},
    };
    // clang-format on
    Folder f("hostile-huge-window");
    Viewer v = start_on_sample_pair(f, 640, 480);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_EQ(xdotool({"windowsize", std::to_string(v.window), std::to_string(c.width),
                           std::to_string(c.height)}),
                  0);
        ASSERT_TRUE(wait_frames(v, 3, 60000)) << read_file(v.stderr_path);
        const Geometry g = window_geometry(v);
        EXPECT_EQ(g.width, c.held_w);
        EXPECT_EQ(g.height, c.held_h);
    }
    key("KP_Enter");
    EXPECT_EQ(wait_exit(v, 60000), 0) << read_file(v.stdout_path) << read_file(v.stderr_path);
    EXPECT_EQ(read_lines(f.dir + kResult).size(), 17u);
    const std::vector<std::string> settings = read_lines(f.dir + kSettings);
    ASSERT_EQ(settings.size(), 29u);
    EXPECT_EQ(settings[16], "HO 16384");
    EXPECT_EQ(settings[17], "WO 16384");
}
