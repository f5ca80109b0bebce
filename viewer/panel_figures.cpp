#include "viewer/panel_figures.h"

#include <cmath>
#include <cstring>

#include "num_bib/rounding.h"
#include "viewer/globals.h"

namespace {

// a / b, or 0 when b is 0.
double quot(double a, double b) { return b == 0 ? 0.0 : a / b; }

// 100 x a / d for a figure of a side of d + 1 pixels. A preview of one pixel (d 0)
// has only the selection that covers it: an edge at 0 %, a size of 100 %.
float percent_of(long long a, long long d, bool size) {
    if (d == 0) return size ? (a >= 0 ? 100.0f : 0.0f) : 0.0f;
    return static_cast<float>(100.0 * static_cast<double>(a) / static_cast<double>(d));
}

double scale(void) {
    // PreviewScale is above 0 after the start-up; anything else counts as 1.
    return PreviewScale > 0 ? static_cast<double>(PreviewScale) : 1.0;
}

}  // namespace

OutputSize figures_output_size(int w, int h, int ratio_locked, int user_ratio) {
    const double ps = scale();
    const OutputSize scaled = {round_int(w / ps), round_int(h / ps)};
    const long long rw = ReqWidth, rh = ReqHeight;
    if (ratio_locked == 0) {
        if (CroppOutput == 3) {
            // The box's ratio against the selection's; a ratio with a zero divisor is
            // no number or unbounded, and the comparison then takes the height branch.
            const bool wider = rh != 0 && h != 0 &&
                               static_cast<double>(rw) / static_cast<double>(rh) <
                                   static_cast<double>(w) / static_cast<double>(h);
            if (wider) return {ReqWidth, round_int(quot(static_cast<double>(rw * h), w))};
            return {round_int(quot(static_cast<double>(rh * w), h)), ReqHeight};
        }
        if (ReqWidth != 0) return {ReqWidth, round_int(quot(static_cast<double>(rw * h), w))};
        if (ReqHeight != 0) return {round_int(quot(static_cast<double>(rh * w), h)), ReqHeight};
        return scaled;
    }
    switch (user_ratio) {
        case 0:
            if (CroppOutput == 4 || CroppOutput == 5) return scaled;
            return {ReqWidth, ReqHeight};
        case 1:
        case -1: {
            const int side = round_int((w / ps + h / ps) * 0.5);
            return {side, side};
        }
        default: return scaled;
    }
}

void figures_shorten_name(char *name) {
    const size_t len = strnlen(name, 511);
    if (len <= 24) return;
    std::memmove(name + 1, name + len - 24, 24);
    name[0] = '~';
    name[25] = '\0';
}

void figures_startup_size(void) {
    const OutputSize s = figures_output_size(Selection[2], Selection[3], RatioLocked_ini, 0);
    SelWidth = s.width;
    SelHeight = s.height;
}

void figures_percent(void) {
    const long long dw = static_cast<long long>(WP) - 1, dh = static_cast<long long>(HP) - 1;
    leftedge = percent_of(Selection[0], dw, false);
    bottomedge = percent_of(Selection[1], dh, false);
    selwidth = percent_of(static_cast<long long>(Selection[2]) - 1, dw, true);
    selheight = percent_of(static_cast<long long>(Selection[3]) - 1, dh, true);
}

void figures_output(void) {
    ratio = Selection[3] == 0 ? 0.0f : static_cast<float>(static_cast<double>(Selection[2]) / Selection[3]);
    const OutputSize s = figures_output_size(Selection[2], Selection[3], RatioLocked, UserRatio);
    SelWidth = s.width;
    SelHeight = s.height;
    figures_shorten_name(LeftName);
    figures_shorten_name(RightName);
}
