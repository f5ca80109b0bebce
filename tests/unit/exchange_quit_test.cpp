// The exit handler in a real process end: each case runs in a child process that
// registers the handler and ends the way the viewer ends; the parent checks the exit
// status and the files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "num_bib/num_bib.h"
#include "platform/platform.h"
#include "tweak/tweak.h"
#include "viewer/exchange_files.h"
#include "viewer/globals.h"

namespace {

std::string make_dir(const char *tag) {
    std::string templ = std::string("/tmp/qv-quit-") + tag + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data());
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

int line_count(const std::string &text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

void write(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The state of a viewer that ran: every viewer global at its start value but a 401 x 301
// preview with a selection, calibrated colours on, the window's rectangle on the screen.
void viewer_state(const std::string &images, const std::string &program) {
    reset_viewer_globals();
    copy_text(imagepath, sizeof imagepath, images.c_str());
    copy_text(exepath, sizeof exepath, program.c_str());
    WP = 401;
    HP = 301;
    WO = WP;
    HO = HP;
    Selection[0] = 100;
    Selection[1] = 75;
    Selection[2] = 201;
    Selection[3] = 151;
    Toggle_C = 1;
    white_red = 0.25f;
    rect = {10, 20, 411, 321};
    SettingsReached = 1;
    // Standard output of the child goes to a file the parent reads.
    std::string out = images + "/stdout.txt";
    if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
}

class ExitHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        // The child is a fork of this process: it sees the folders made here.
        GTEST_FLAG_SET(death_test_style, "fast");
        images = make_dir("images");
        program = make_dir("program");
    }
    std::string images, program;
    std::string result() const { return images + "/quelta_shift.txt"; }
    std::string calibration() const { return images + "/rudezirozo_monitor.txt"; }
    std::string settings() const { return program + "/quelta_lomar_config.txt"; }
};

}  // namespace

TEST_F(ExitHandler, NormalEndWritesAllThreeFilesAndKeepsTheStatus) {
    EXPECT_EXIT(
        {
            viewer_state(images, program);
            std::atexit(My_Quit);
            std::exit(97);
        },
        ::testing::ExitedWithCode(97), "");
    EXPECT_EQ(line_count(slurp(result())), 17);
    EXPECT_EQ(slurp(result()).substr(0, 2), "1\n");
    EXPECT_EQ(slurp(calibration()), "0.250 White_Red\n0.000 White_Cyan\n0.000 Black_Red\n0.000 Black_Cyan\n");
    std::string s = slurp(settings());
    EXPECT_EQ(line_count(s), 29);
    EXPECT_EQ(s.substr(0, 28), "Quelta_Image_Viewer_0.9i1-1\n");
    EXPECT_NE(s.find("\nCalibration 1\n"), std::string::npos);
    EXPECT_NE(s.find("\nleft 10\nright 411\ntop 20\nbottom 321\n"), std::string::npos);
    EXPECT_EQ(slurp(images + "/stdout.txt"), "");
}

TEST_F(ExitHandler, CalibrationFileOnlyWhileCalibratedColoursAreOn) {
    struct Case {
        int toggle_c;
        bool written;
    };
    for (const Case c : {Case{0, false}, Case{2, false}, Case{-1, false}, Case{1, true}}) {
        SCOPED_TRACE(c.toggle_c);
        write(calibration(), "old calibration\n");
        EXPECT_EXIT(
            {
                viewer_state(images, program);
                Toggle_C = c.toggle_c;
                std::atexit(My_Quit);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(slurp(calibration()) == "old calibration\n", !c.written);
        EXPECT_TRUE(exists(result()));
    }
}

TEST_F(ExitHandler, StartEndedBeforeTheSettingsLeavesThemUntouched) {
    const std::string users = "Quelta_Image_Viewer_0.9i1-1\nAnaglyphColor 2\n(the user's own file)\n";
    write(settings(), users);
    EXPECT_EXIT(
        {
            viewer_state(images, program);
            SettingsReached = 0;
            Toggle_C = 0;
            std::atexit(My_Quit);
            std::exit(1);  // as after an unusable preview pair
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(settings()), users);
    EXPECT_EQ(line_count(slurp(result())), 17);
}

TEST_F(ExitHandler, LostResultEndsWithStatusOneAndAMessage) {
    for (int status : {0, 97, 100}) {
        SCOPED_TRACE(status);
        std::string missing = images + "/no_such_folder";
        EXPECT_EXIT(
            {
                viewer_state(images, program);
                copy_text(imagepath, sizeof imagepath, missing.c_str());
                std::atexit(My_Quit);
                std::exit(status);
            },
            ::testing::ExitedWithCode(1), "");
        // Each file that could not be written is named (calibrated colours are on).
        EXPECT_EQ(slurp(images + "/stdout.txt"), "Unable to write the result file " + missing +
                                                     "/quelta_shift.txt\n"
                                                     "Unable to write the calibration file " +
                                                     missing + "/rudezirozo_monitor.txt\n");
        // The settings file is still written, the libraries still shut down.
        EXPECT_EQ(line_count(slurp(settings())), 29);
        std::remove(settings().c_str());
    }
}

TEST_F(ExitHandler, FailedNamedAllocationStillWritesTheFiles) {
    EXPECT_EXIT(
        {
            viewer_state(images, program);
            std::atexit(My_Quit);
            New_cVector(-1, "exchange test array");
            std::exit(0);  // not reached
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(images + "/stdout.txt"),
              "Memory allocation error. Not enough memory for allocation: exchange test array\n");
    EXPECT_EQ(line_count(slurp(result())), 17);
    EXPECT_EQ(line_count(slurp(settings())), 29);
}

namespace {

// A viewer whose panel the user iconified, moved and resized, in a real window.
void viewer_with_panel(const std::string &images, const std::string &program) {
    viewer_state(images, program);
    Toggle_C = 0;
    Language = 1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(3);
    window = SDL_CreateWindow("quelta_image_viewer", 70, 90, 401, 301, SDL_WINDOW_OPENGL);
    if (!window) std::_Exit(4);
    glcontext = SDL_GL_CreateContext(window);
    if (!glcontext) std::_Exit(5);
    hwnd = window;
    for (int i = 0; i < 20; i++) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    if (TwInit(TW_OPENGL, nullptr) != 1) std::_Exit(6);
    TwWindowSize(401, 301);
    bar = TwNewBar("Tweak Bar");
    const int pos[2] = {55, 66}, size[2] = {280, 200}, values = 111, iconified = 1;
    TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, pos);
    TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, size);
    TwSetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, &values);
    // The user iconified the panel during the run.
    TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &iconified);
}

}  // namespace

TEST_F(ExitHandler, PanelAndWindowAreReadBackForTheSettingsNotForTheResult) {
    EXPECT_EXIT(
        {
            viewer_with_panel(images, program);
            std::atexit(My_Quit);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string s = slurp(settings());
    EXPECT_NE(s.find("\nIconification_Main 1\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\nPosX 55\nPosY 66\nSizeX 280\nSizeY 200\nValuesWidth 111\n"), std::string::npos) << s;
    // The window's own rectangle, frame included (no window manager: no frame).
    EXPECT_NE(s.find("\nleft 70\nright 471\ntop 90\nbottom 391\n"), std::string::npos) << s;
    // The result's flag word keeps the start value: English 1, not iconified.
    const std::string r = slurp(result());
    EXPECT_EQ(r.substr(r.rfind('\n', r.size() - 2) + 1), "1\n");
}
