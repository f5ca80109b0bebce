// The platform layer's rules: which video driver shows nothing, which stored window
// rectangle lies on a display, where the running program lives, and how a failed window
// system ends the process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

#include "platform/platform.h"

TEST(HiddenDriver, OnlyAnUnrequestedDriverWithoutScreenIsRefused) {
    struct Case {
        const char *driver, *requested, *display;
        const char *reason;  // "" when the driver may run
    };
    // clang-format off
    const Case cases[] = {
        {"x11", nullptr, ":0", ""},
        {"wayland", nullptr, nullptr, ""},
        {"KMSDRM", nullptr, nullptr, ""},
        {"offscreen", nullptr, nullptr,
         "no display: DISPLAY is not set (SDL would fall back to its \"offscreen\" driver, which shows nothing)"},
        {"offscreen", nullptr, "",
         "no display: DISPLAY is not set (SDL would fall back to its \"offscreen\" driver, which shows nothing)"},
        {"offscreen", nullptr, ":77",
         "cannot open display \":77\" (SDL would fall back to its \"offscreen\" driver, which shows nothing)"},
        {"dummy", "", ":5",
         "cannot open display \":5\" (SDL would fall back to its \"dummy\" driver, which shows nothing)"},
        {"evdev", "x11", nullptr,
         "no display: DISPLAY is not set (SDL would fall back to its \"evdev\" driver, which shows nothing)"},
        // Asked for by name, alone or in a list, in any case: the user wants it.
        {"offscreen", "offscreen", nullptr, ""},
        {"offscreen", "OFFSCREEN", ":77", ""},
        {"dummy", "x11, dummy", nullptr, ""},
        {"offscreen", "x11,offscreenx", nullptr,
         "no display: DISPLAY is not set (SDL would fall back to its \"offscreen\" driver, which shows nothing)"},
        {nullptr, nullptr, nullptr, ""},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.driver ? c.driver : "(none)") + " / " +
                     (c.requested ? c.requested : "(none)"));
        EXPECT_EQ(hidden_driver_reason(c.driver, c.requested, c.display), c.reason);
    }
}

TEST(DisplayRectangle, AWindowIsRestoredOnlyWhereItMeetsADisplay) {
    // Two displays side by side, the second lower: [0, 1600) x [0, 1200) and
    // [1600, 2880) x [200, 1224).
    const WinRect displays[] = {{0, 0, 1600, 1200}, {1600, 200, 2880, 1224}};
    struct Case {
        const char *what;
        WinRect r;
        bool meets;
    };
    // clang-format off
    const Case cases[] = {
        {"inside the first", {100, 100, 500, 400}, true},
        {"one column on the left edge", {-399, 100, 1, 400}, true},
        {"touching the left edge from outside", {-400, 100, 0, 400}, false},
        {"one row on the top edge", {100, -299, 500, 1}, true},
        {"touching the top edge from outside", {100, -300, 500, 0}, false},
        {"one column on the right edge of the second", {2879, 300, 3279, 600}, true},
        {"just right of the second", {2880, 300, 3280, 600}, false},
        {"one row on the bottom of the second", {2000, 1223, 2400, 1523}, true},
        {"below the first, beside the second's bottom", {100, 1200, 500, 1500}, false},
        {"in the corner left free by the second", {1700, 0, 2000, 200}, false},
        {"stored left 32767", {32767, 100, 33087, 340}, false},
        {"spanning both", {1500, 500, 1700, 700}, true},
        {"empty rectangle", {100, 100, 100, 100}, false},
    };
    // clang-format on
    for (const Case &c : cases) EXPECT_EQ(rect_meets_a_display(c.r, displays, 2), c.meets) << c.what;
    EXPECT_FALSE(rect_meets_a_display({0, 0, 10, 10}, displays, 0));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramFile) {
    const std::string folder = program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    // The program file in that folder is this very process's program file.
    struct stat mine, there;
    ASSERT_EQ(stat("/proc/self/exe", &mine), 0);
    ASSERT_EQ(stat((folder + "/platform_test").c_str(), &there), 0) << folder;
    EXPECT_EQ(mine.st_ino, there.st_ino);
    EXPECT_EQ(mine.st_dev, there.st_dev);
}

// A failed X request ends the process inside the call that met it: the failure is reported,
// the exit handlers run (they write the viewer's files), the status is 1, and the caller
// never goes on with what the request left undefined.
void ask_a_destroyed_window_for_its_size() {
    watch_display_errors();
    on_display_failure([](const char *why) { std::fprintf(stderr, "reported: %s\n", why); });
    std::atexit([] { std::fprintf(stderr, "exit handler ran\n"); });
    Display *d = XOpenDisplay(nullptr);
    if (!d) std::_Exit(3);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, w);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth);
    std::fprintf(stderr, "the call returned\n");
    std::_Exit(4);
}

TEST(DisplayErrors, AFailedRequestIsReportedAndEndsTheProcessInsideTheCall) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ask_a_destroyed_window_for_its_size(), ::testing::ExitedWithCode(1),
                "reported: X error BadDrawable[^\n]*\nexit handler ran");
    EXPECT_FALSE(display_failed()) << "the failure belongs to the child process alone";
}

// A server that has gone makes the next write to its socket raise SIGPIPE; the process
// must live on to meet the lost connection in Xlib (files written, status 1).
void write_to_a_closed_pipe() {
    watch_display_errors();
    int ends[2];
    if (pipe(ends) != 0) std::_Exit(3);
    close(ends[0]);
    const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
    std::_Exit(failed ? 0 : 4);
}

TEST(DisplayErrors, AWriteToAVanishedPeerFailsInsteadOfEndingTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(write_to_a_closed_pipe(), ::testing::ExitedWithCode(0), "");
}
