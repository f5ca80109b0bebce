// The viewer's own keys and window events through the real binary: calibration steps
// with UP and DOWN, and the preview centred again after a resize.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

// The viewer reads the modifiers when it handles a key, as a person holds them: the
// modifiers go down first and up last, with time between.
void chord(const std::vector<std::string> &modifiers, const std::string &k) {
    for (const auto &m : modifiers) xdotool({"keydown", m});
    sleep_ms(200);
    key(k);
    sleep_ms(100);
    for (const auto &m : modifiers) xdotool({"keyup", m});
    sleep_ms(200);
}

}  // namespace

TEST(Keys, UpAndDownStepTheCalibrationLimitsTheModifiersChoose) {
    Folder f("keys-updown");
    Viewer v = start_on_sample_pair(f, 320, 240);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    // All four values start at 0: the limits are 255, 255, 0, 0.
    key("Up");                              // limit 1 stays 255
    key("Down");                            // limit 1: 254
    key("Down");                            // limit 1: 253
    chord({"Shift_L"}, "Down");             // limit 2: 254
    chord({"Control_L"}, "Up");             // limit 3: 1
    chord({"Alt_L"}, "Up");                 // limit 4: 1
    chord({"Alt_R"}, "Up");                 // limit 4: 2
    chord({"Control_L", "Shift_L"}, "Up");  // no limit
    sleep_ms(200);
    key("KP_Enter");
    ASSERT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);
    const std::vector<std::string> lines = read_lines(f.dir + "/quelta_lomar_config.txt");
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[12], "white_red " + fixed(1.0f - 253 / 255.0f));
    EXPECT_EQ(lines[13], "white_cya " + fixed(1.0f - 254 / 255.0f));
    EXPECT_EQ(lines[14], "black_cya " + fixed(1 / 255.0f));
    EXPECT_EQ(lines[15], "black_red " + fixed(2 / 255.0f));
}

TEST(Keys, ResizeCentresThePreviewInTheLargerWindow) {
    Folder f("keys-resize");
    Viewer v = start_on_sample_pair(f, 640, 480);
    ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
    int w0 = 0, h0 = 0;
    const std::vector<Rgb> before = screenshot(v, &w0, &h0);
    ASSERT_EQ(w0, 640);
    ASSERT_EQ(h0, 480);

    xdotool({"windowsize", std::to_string(v.window), "700", "500"});
    ASSERT_TRUE(wait_frames(v));
    int w1 = 0, h1 = 0;
    const std::vector<Rgb> after = screenshot(v, &w1, &h1);
    ASSERT_EQ(w1, 700);
    ASSERT_EQ(h1, 500);
    // The preview now starts at (30, 10): the strips around it are empty, and a region
    // away from the panel shows the same pixels 30 right and 10 down.
    auto at = [](const std::vector<Rgb> &px, int w, int x, int y) {
        return px[static_cast<size_t>(y) * w + x];
    };
    int mismatches = 0, dark_strip = 0;
    for (int y = 100; y < 470; y += 3)
        for (int x = 400; x < 640; x += 3) {
            const Rgb a = at(before, w0, x, y), b = at(after, w1, x + 30, y + 10);
            mismatches += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    for (int y = 0; y < 500; y += 5)
        for (int x : {690, 695, 699}) {
            const Rgb c = at(after, w1, x, y);
            dark_strip += c.r == 0 && c.g == 0 && c.b == 0;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(dark_strip, 3 * 100) << "the strip right of the preview must stay empty";
    key("KP_Enter");
    ASSERT_EQ(wait_exit(v), 0);
    const std::vector<std::string> lines = read_lines(f.dir + "/quelta_lomar_config.txt");
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[16], "HO 500");
    EXPECT_EQ(lines[17], "WO 700");
    EXPECT_EQ(lines[18], "MH 250");  // 240 + 10
    EXPECT_EQ(lines[19], "MW 350");  // 320 + 30
}

// Key repeats of the X server off while it lives: a held key then sends one key press,
// and what repeats is the viewer's own held-key step alone.
struct NoAutoRepeat {
    Display *d = XOpenDisplay(nullptr);
    NoAutoRepeat() {
        if (d) {
            XAutoRepeatOff(d);
            XSync(d, False);
        }
    }
    ~NoAutoRepeat() {
        if (d) {
            XAutoRepeatOn(d);
            XCloseDisplay(d);
        }
    }
};

TEST(Keys, HeldCorrectionKeysRepeatUpToTheirBound) {
    NoAutoRepeat no_repeat;
    ASSERT_NE(no_repeat.d, nullptr);
    struct Case {
        std::vector<std::string> modifiers;
        const char *want;  // trapezoid line of the result file
    };
    const Case cases[] = {{{}, "1.500000"}, {{"Control_L"}, "-1.500000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        Folder f("keys-held");
        Viewer v = start_on_sample_pair(f, 320, 240);
        ASSERT_TRUE(wait_for_window(v)) << read_file(v.stdout_path);
        for (const auto &m : c.modifiers) xdotool({"keydown", m});
        sleep_ms(200);
        xdotool({"keydown", "t"});
        // One press: the panel steps by 0.01, then the held-key step by 0.05 per frame
        // from 600 ms on; 30 frames reach the bound, even on a slow machine.
        sleep_ms(6000);
        xdotool({"keyup", "t"});
        for (const auto &m : c.modifiers) xdotool({"keyup", m});
        sleep_ms(300);
        key("KP_Enter");
        ASSERT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);
        const std::vector<std::string> result = read_lines(f.dir + "/quelta_shift.txt");
        ASSERT_EQ(result.size(), 17u);
        EXPECT_EQ(result[11], c.want);
    }
}
