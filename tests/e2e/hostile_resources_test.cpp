// The real viewer short of resources: an address space too small to start in or just
// large enough to work in, and a window made larger than the renderer can draw.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

const char kResult[] = "/quelta_shift.txt";
const char kSettings[] = "/quelta_lomar_config.txt";

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The viewer started through prlimit with an address-space limit of mb megabytes. The
// renderer's threads are fixed at eight, so that the address space the start needs does
// not depend on the machine's processors; MALLOC_ARENA_MAX is removed from the
// environment, so that only the viewer's own bound on the malloc arenas applies.
Viewer start_limited(const Folder &f, const std::string &program, int mb) {
    std::vector<std::string> words = {"-u", "MALLOC_ARENA_MAX", "LP_NUM_THREADS=8", "prlimit"};
    words.push_back("--as=" + std::to_string(static_cast<long long>(mb) << 20));
    words.push_back(program);
    const std::vector<std::string> args = default_args(f.dir);
    words.insert(words.end(), args.begin(), args.end());
    return start("/usr/bin/env", words, f.dir);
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

// ---- The address space ----

TEST(HostileResources, AStartThatFailsForLackOfAddressSpaceEndsAtOnceWithItsFiles) {
    // Under a tight limit the start fails at a step that the limit decides, and the
    // renderer decides it in steps of a few megabytes: its window system fails to come
    // up, its context cannot be made, or the work bitmap finds no room. Each such failure
    // ends the viewer with status 1 and its files, the window system left as it is (its
    // shut-down waited for good in the renderer). Between them the renderer itself may
    // end the process (an abort or a fault of its own, which no program can catch): those
    // limits are passed over. None of these starts may hang, and the work bitmap's
    // failure must be met at least once.
    int bitmap_failures = 0;
    std::string renderer_ends;
    for (int mb = 240; mb <= 400; mb += 10) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        Folder f("hostile-address-space");
        write_sample_pair(f.dir, 800, 560);
        Viewer v = start_limited(f, private_program(f.dir), mb);
        if (!ends_within(v, 20000)) {
            // Still running: a start that worked ends as the user asks; anything else hangs.
            ASSERT_EQ(read_file(v.stdout_path), "") << "the viewer hung after its start failed";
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

TEST(HostileResources, TheViewerWorksInOneGigabyteOfAddressSpace) {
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

TEST(HostileResources, AWindowLargerThanTheRendererDrawsIsHeldToWhatItDraws) {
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
