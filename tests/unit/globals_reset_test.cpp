// The resets of the shared globals: after every byte of a global was overwritten, the reset
// gives back the bytes the program started with, for each kind of global (numbers, flags,
// pointers, atomics, arrays with start elements, text buffers, records, tables).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_internal.h"
#include "viewer/command_line.h"
#include "viewer/globals.h"
#include "viewer/mouse_grab.h"
#include "viewer/selection.h"

namespace {

struct Global {
    const char *name;
    void *at;
    size_t size;
};
#define G(v) \
    Global { #v, static_cast < void *>(&(v)), sizeof(v) }

const std::vector<Global> &viewer_globals() {
    // clang-format off
    static const std::vector<Global> list = {
        G(running),     G(StartasViewer), G(CroppOutput), G(FullSize),     G(KeyState),
        G(FrameLeft_x), G(FrameBottom_y), G(scalingx),    G(scalingx_ini),
        G(ccorr),       G(Toggle_B),      G(Toggle_H),    G(disp_meas),    G(Twvalwidth),
        G(ratio),       G(UpDownTick),    G(finput_l),    G(glcontext),    G(h_r_inv),
        G(HalfShiftL),  G(HalfShiftR),    G(DragMode),    G(GrabColumn),   G(GrabTolerance),
        G(LeftName),    G(RightName),     G(imagepath),   G(exepath),      G(ArgFraction),
        G(Selection),   G(Selection_ini), G(ColLimits),   G(TwPos),        G(TwSize),
        G(event),       G(rect),
    };
    // clang-format on
    return list;
}

const std::vector<Global> &analysis_globals() {
    // clang-format off
    static const std::vector<Global> list = {
        G(WidthHasMoved), G(analysis_input), G(Dev_All_Pro), G(dev_all_str),  G(wmin_error),
        G(Thread_RunningAll), G(Thread_Running),
        G(ny_min),      G(ny_max),       G(Cores),      G(analysis_stop_all), G(FrameRight_x_loc),
        G(scale_tmp),   G(fimage_sol),   G(CQ_OK),      G(ErrorPixel_x),      G(CQ_Mono),
        G(CQ_Xcur),     G(CQ_PDF),       G(CQ_VAL),
    };
    // clang-format on
    return list;
}
#undef G

using Bytes = std::vector<std::vector<unsigned char>>;

Bytes bytes_of(const std::vector<Global> &list) {
    Bytes b;
    for (const Global &g : list) {
        const auto *p = static_cast<const unsigned char *>(g.at);
        b.emplace_back(p, p + g.size);
    }
    return b;
}

// The bytes at program start: the globals are constant-initialised, so they hold their
// start values while this file's own initialisation runs, before any test.
const Bytes viewer_at_start = bytes_of(viewer_globals());
const Bytes analysis_at_start = bytes_of(analysis_globals());

void overwrite(const std::vector<Global> &list) {
    for (const Global &g : list) std::memset(g.at, 0xA5, g.size);
}

void expect_bytes(const std::vector<Global> &list, const Bytes &want) {
    const Bytes now = bytes_of(list);
    for (size_t i = 0; i < list.size(); i++) {
        size_t k = 0;
        while (k < now[i].size() && now[i][k] == want[i][k]) k++;
        EXPECT_EQ(k, now[i].size()) << list[i].name << ": byte " << k << " of " << now[i].size()
                                    << " differs from the start";
    }
}

TEST(GlobalsReset, ViewerGlobalsComeBackToTheirStartBytes) {
    // The program starts with the values the viewer's definitions give.
    EXPECT_EQ(TwSize[0], 300);
    EXPECT_EQ(TwSize[1], 595);
    EXPECT_EQ(GrabTolerance, 3);
    overwrite(viewer_globals());
    reset_viewer_globals();
    expect_bytes(viewer_globals(), viewer_at_start);
}

TEST(GlobalsReset, AnalysisGlobalsComeBackToTheirStartBytes) {
    EXPECT_EQ(Dev_All_Pro, -999);
    EXPECT_EQ(WidthHasMoved.load(), 1);
    overwrite(analysis_globals());
    reset_analysis_globals();
    expect_bytes(analysis_globals(), analysis_at_start);
}

}  // namespace
