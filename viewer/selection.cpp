#include "viewer/selection.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "num_bib/rounding.h"
#include "viewer/globals.h"

void restore_start_view(void) {
    FrameLeft_x = edge_value(Selection_ini[0]);
    FrameRight_x = edge_value(static_cast<long long>(Selection_ini[0]) + Selection_ini[2] - 1);
    FrameTop_y = edge_value(Selection_ini[1]);
    FrameBottom_y = edge_value(static_cast<long long>(Selection_ini[1]) + Selection_ini[3] - 1);
    scrollx = static_cast<float>(WP * static_cast<double>(scroll_init));
    Scroll_Pro = std::clamp(round_int(1000.0 * scroll_init), -1000000000, 1000000000);
    commontrapez = commontrapez_ini;
    symtrapez = symtrapez_ini;
    phantogram = phantogram_ini;
    edgewarp = edgewarp_ini;
    verticalax = verticalax_ini;
    scalingx = scalingx_ini;
}

void shift_per_mille_from_pixels(void) {
    if (WP > 0) Scroll_Pro = round_int(1000.0 * static_cast<double>(scrollx) / WP);
}

float usable_ratio(void) {
    float r = LockedRatio;
    // A ratio of zero, a negative one or a non-number would divide by zero or flip the
    // selection: such a value counts as 1:1.
    if (!(r > 0.0f) || !std::isfinite(r)) return 1.0f;
    return r;
}

uint16_t edge_value(long long v) {
    if (v < 0) return 0;
    if (v > 16383) return 16383;
    return static_cast<uint16_t>(v);
}

// ---- Ratio keys ----

namespace {

struct RatioKey {
    int width, height;
    float ratio;
};

// Landscape and upright (SHIFT) variants of the keys '1' to '6'.
// clang-format off
const RatioKey ratio_keys[7][2] = {
    {{0, 0, 1.0f}, {0, 0, 1.0f}},
    {{1, 1, 1.0f}, {1, 1, 1.0f}},
    {{5, 4, 1.25f}, {4, 5, 0.8f}},
    {{4, 3, 4.0f / 3.0f}, {3, 4, 0.75f}},
    {{3, 2, 1.5f}, {2, 3, 2.0f / 3.0f}},
    {{16, 9, 16.0f / 9.0f}, {9, 16, 0.5625f}},
    {{2, 1, 2.0f}, {1, 2, 0.5f}},
};
// clang-format on

void ratio_rectangle(void) {
    double r = LockedRatio;
    if (WP > r * HP) {
        FrameLeft_x = edge_value(round_int((WP - r * HP) * 0.5));
        FrameRight_x = edge_value(round_int((WP + r * HP) * 0.5));
        FrameTop_y = 0;
        FrameBottom_y = edge_value(HP - 1);
    } else {
        FrameLeft_x = 0;
        FrameRight_x = edge_value(WP - 1);
        FrameTop_y = edge_value(round_int((HP - WP / r) * 0.5));
        int bottom = round_int((HP + WP / r) * 0.5);
        FrameBottom_y = edge_value(std::min(bottom, HP - 1));
    }
}

}  // namespace

void ratio_key_lock(int digit) {
    if (CroppOutput != 4 && CroppOutput != 5) return;
    if (digit < 1 || digit > 6) return;
    int upright = (digit != 1 && (SDL_GetModState() & KMOD_SHIFT)) ? 1 : 0;
    const RatioKey &k = ratio_keys[digit][upright];
    UserRatio = upright ? -digit : digit;
    ReqWidth = k.width;
    ReqHeight = k.height;
    LockedRatio = k.ratio;
    RatioLocked = 1;
    ratio_rectangle();
    WidthHasMoved = 1;
}

void ratio_key_unlock(void) {
    UserRatio = 99;
    ReqWidth = 0;
    ReqHeight = 0;
    RatioLocked = 0;
}

void ratio_key_restore(void) {
    UserRatio = 0;
    RatioLocked = RatioLocked_ini;
}

// ---- Edge columns of the preview mapping ----

namespace {

const long long column_bound = 1LL << 29;

// v (already floored by the caller) held to +-9e18, not a number giving 0. The edge
// columns work with 64-bit terms (held to 2^40 below), wider than round_int's int range.
long long round_to_ll(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.0e18) return 9000000000000000000LL;
    if (v <= -9.0e18) return -9000000000000000000LL;
    return static_cast<long long>(v);
}

// The left (eye 0) or right (eye 1) eye's preview column of the source column at px
// (1/128 pixel, from the centre) for the row whose mapping coordinate is py.
int edge_column(long long px, long long py, int eye) {
    const double w30 = WP / 30.0;
    const float half_h = static_cast<float>(HP) * 0.5f;
    const float twist_div = (32.0f * static_cast<float>(HP)) * static_cast<float>(WP);
    const float half_w = static_cast<float>(WP) * 0.5f;
    long long tp = round_to_ll(std::floor(w30 * phantogram * static_cast<double>(py) / half_h + 0.5));
    long long tw = round_to_ll(
        std::floor(w30 * edgewarp * static_cast<double>(px) * static_cast<double>(py) / twist_div + 0.5));
    long long ty = round_to_ll(std::floor(w30 * verticalax * static_cast<double>(px) / half_w + 0.5));
    // Each term is held so that the sums below cannot overflow.
    const long long term_bound = 1LL << 40;
    tp = std::max(-term_bound, std::min(term_bound, tp));
    tw = std::max(-term_bound, std::min(term_bound, tw));
    ty = std::max(-term_bound, std::min(term_bound, ty));
    long long p = eye == 0 ? px + tp + tw + ty : px - tp - tw - ty;
    const int hh = HP / 2;
    long long kt = 0, kp = 0;
    if (hh != 0) {
        kt = round_to_ll(std::floor(8.0 * commontrapez * static_cast<double>(py) / hh + 0.5));
        kp = round_to_ll(std::floor(1024.0 * symtrapez * (WP / 2) * static_cast<double>(py) / hh + 0.5));
        kt = std::max(-term_bound, std::min(term_bound, kt));
        kp = std::max(-term_bound, std::min(term_bound, kp));
    }
    p = std::max(-term_bound, std::min(term_bound, p));
    // p * kt stays below 2^81 in magnitude only in theory: hold the product in doubles
    // when it would leave 64 bits.
    long long prod;
    if (__builtin_mul_overflow(p, kt, &prod) || __builtin_add_overflow(prod, kp + 4096, &prod)) {
        double d = static_cast<double>(p) * static_cast<double>(kt) + static_cast<double>(kp) + 4096.0;
        prod = round_to_ll(std::floor(d));
    }
    p = p + (prod >> 13);
    if (ccorr < 1.0f) p = round_to_ll(std::floor(static_cast<double>(ccorr) * static_cast<double>(p) + 0.5));
    long long col = ((p + 64) >> 7) + WP / 2;
    return static_cast<int>(std::max(-column_bound, std::min(column_bound, col)));
}

void edge_columns(int rowA, int rowB, bool right_side, int *outL, int *outR) {
    const long long px = right_side ? 64LL * WP - 128 : -64LL * WP;
    int l = 0, r = 0;
    const int rows[2] = {rowB, rowA};
    for (int i = 0; i < 2; i++) {
        long long py = 64LL * HP - 128LL * (static_cast<long long>(rows[i]) + 1);
        int cl = edge_column(px, py, 0);
        int cr = edge_column(px, py, 1);
        if (i == 0) {
            l = cl;
            r = cr;
        } else if (right_side) {
            l = std::min(l, cl);
            r = std::min(r, cr);
        } else {
            l = std::max(l, cl);
            r = std::max(r, cr);
        }
    }
    *outL = l;
    *outR = r;
}

}  // namespace

void checkpoint_l(int rowA, int rowB, int *outL, int *outR) { edge_columns(rowA, rowB, false, outL, outR); }

void checkpoint_r(int rowA, int rowB, int *outL, int *outR) { edge_columns(rowA, rowB, true, outL, outR); }

int selection_left_limit(int top, int bottom) {
    int aL, bL;
    checkpoint_l(top, bottom, &aL, &bL);
    long long lim =
        std::max({0LL, static_cast<long long>(HalfShiftL) + aL, static_cast<long long>(bL) - HalfShiftR});
    // A limit right of the preview is held at its last column.
    if (lim > WP - 1) lim = std::max(WP - 1, 0);
    return static_cast<int>(lim);
}

int selection_right_limit(int top, int bottom) {
    int aR, bR;
    checkpoint_r(top, bottom, &aR, &bR);
    long long lim =
        std::min(static_cast<long long>(HalfShiftL) + aR, static_cast<long long>(bR) - HalfShiftR);
    if (lim >= WP) lim = WP - 1;
    // A limit left of the preview is held at its first column.
    if (lim < 0) lim = 0;
    return static_cast<int>(lim);
}

// ---- Per-iteration upkeep ----

void curtain_fit(void) {
    // The byte at the place of a button event's button field, whatever the event.
    unsigned char button_byte;
    std::memcpy(&button_byte,
                reinterpret_cast<const unsigned char *>(&event) + offsetof(SDL_MouseButtonEvent, button), 1);
    if (button_byte != 0) return;
    // Shrinking both curtains by one until the selection is wider than both plus 9:
    // the number of steps is computed at once, so a huge curtain costs no time.
    long long width = Selection[2];
    long long l = Curt_L, r = Curt_R;
    long long excess = l + r + 9 - width;
    if (excess >= 0) {
        long long steps = excess / 2 + 1;
        l -= steps;
        r -= steps;
    }
    Curt_L = static_cast<int>(std::max(l, 0LL));
    Curt_R = static_cast<int>(std::max(r, 0LL));
}

void round_shift(void) {
    // Held to a million pixels, far beyond any preview, so that the half shifts and the
    // limits built from them cannot overflow.
    Shift = std::clamp(round_int(scrollx), -1000000, 1000000);
    HalfShiftL = Shift / 2;
    HalfShiftR = Shift - HalfShiftL;
}

void empty_selection_step(void) {
    if (Selection[2] == 0 && Selection[3] == 0) {
        WidthHasMoved = 1;
        FrameLeft_x = 0;
        FrameTop_y = 0;
        FrameRight_x = edge_value(WP - 1);
        FrameBottom_y = edge_value(HP - 1);
    }
}

void automatic_cutting(void) {
    if (Toggle_M == 1 || Toggle_M == 3 || Toggle_Max == 1) {
        FrameLeft_x = 0;
        FrameRight_x = edge_value(WP - 1);
        Toggle_Max = 0;
        if (Toggle_M == 2 || Toggle_M == 3) {
            FrameTop_y = 0;
            FrameBottom_y = edge_value(HP - 1);
        }
    } else if (Toggle_M == 2 || Toggle_M == 3 || Toggle_Max == 2) {
        FrameTop_y = 0;
        FrameBottom_y = edge_value(HP - 1);
        Toggle_Max = 0;
    }
}

namespace {

int row_in_preview(double v) {
    int i = trunc_int(v);
    if (i < 0) return 0;
    if (i > HP - 1) return std::max(HP - 1, 0);
    return i;
}

}  // namespace

void edge_clamp(void) {
    int L = FrameLeft_x, R = FrameRight_x, T = FrameTop_y, B = FrameBottom_y;
    const int left = selection_left_limit(T, B);
    const int right = selection_right_limit(T, B);
    if (R > right) {
        R = right;
        if (RatioLocked) {
            float r = usable_ratio();
            float sum = static_cast<float>(T) + static_cast<float>(R) / r - static_cast<float>(L) / r;
            B = row_in_preview(std::floor(sum));
        } else {
            B = std::min(B, HP - 1);
        }
    }
    if (left > L) {
        L = left;
        if (RatioLocked) {
            float r = usable_ratio();
            float sum = static_cast<float>(B) + static_cast<float>(L) / r - static_cast<float>(R) / r;
            T = row_in_preview(std::ceil(sum));
        } else {
            T = std::min(T, HP - 1);
        }
    }
    // Whatever came before (the settings, a ratio rectangle one column too wide, a drag
    // outside the preview), the edges leave here inside the preview.
    const int last_x = std::max(WP - 1, 0), last_y = std::max(HP - 1, 0);
    FrameLeft_x = edge_value(std::min(L, last_x));
    FrameRight_x = edge_value(std::min(R, last_x));
    FrameTop_y = edge_value(std::min(T, last_y));
    FrameBottom_y = edge_value(std::min(B, last_y));
}

void selection_from_edges(void) {
    Selection[0] = FrameLeft_x;
    Selection[1] = FrameTop_y;
    Selection[2] = FrameRight_x >= FrameLeft_x ? FrameRight_x - FrameLeft_x + 1 : 0;
    Selection[3] = FrameBottom_y >= FrameTop_y ? FrameBottom_y - FrameTop_y + 1 : 0;
}

void reference_line_step(void) {
    if (Toggle_Z == 0) return;
    const int x = Selection[0], width = Selection[2];
    if (D_Linie < x) {
        D_Linie = x;
        return;
    }
    double lim = static_cast<double>(x + width) - width * static_cast<double>(disp_meas) / 1000.0 - 1.0;
    if (D_Linie > lim) D_Linie = trunc_int(std::trunc(lim));
}
