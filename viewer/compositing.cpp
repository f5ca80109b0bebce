// The compositing of the preview: frame set-up, then for every row the source columns
// of both eyes (the mapping) and the pixels from them (the composition), then dimming,
// calibrated colours and curtains.
//
// This file holds the frame set-up, the public entry points and the row loop: it takes
// the frame's values from the globals into one Frame once, computes the column terms,
// and hands rows out to the row team (platform/row_team.h). For each row it calls the
// mapping (compositing_map.cpp) and the composition (compositing_pixels.cpp) through the
// kernel table kPixelKernels, whose entry is chosen once a frame by the vector level
// (platform/vector_level.h): level 0 generic-vector bodies compiled for the baseline,
// level 1 the 256-bit kernels (AVX2 with FMA), level 2 the 512-bit ones. Every level and
// path gives the same bytes (the exactness tables compare each with the reference).
#include "viewer/compositing.h"
#include "viewer/compositing_internal.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/analysis.h"
#include "num_bib/rounding.h"
#include "platform/row_team.h"
#include "platform/vector_level.h"
#include "viewer/globals.h"
#include "viewer/overlays.h"

using namespace compositing_detail;

namespace {

// The lattice step max(1, floor(q + 0.5)).
int lattice_step(double q) {
    const int s = round_int(q);
    return s < 1 ? 1 : s;
}

}  // namespace

FrameValues frame_setup(void) {
    if (Toggle_C == 1) Toggle_A = 0;
    FrameValues f{};
    f.sw = Selection[2];
    f.sh = Selection[3];
    f.selection = Selection[2] != 0 && Selection[3] != 0;
    if (!f.selection) {
        Selection[0] = 0;
        Selection[1] = 0;
        f.w = WP;
        f.h = HP;
    } else {
        f.w = Selection[2];
        f.h = Selection[3];
    }
    f.x0 = Selection[0];
    f.y0 = Selection[1];
    f.sl = Shift / 2;
    f.sr = static_cast<int>(static_cast<int64_t>(Shift) - f.sl);
    const double wm1 = static_cast<double>(static_cast<int64_t>(f.w) - 1);
    const double hm1 = static_cast<double>(static_cast<int64_t>(f.h) - 1);
    const int G = Toggle_G;
    if (G >= 1 && G <= 6) {
        f.g = (G + 1) / 2;
        f.gc = (G & 1) ? 255 : 0;
        f.sx = lattice_step(wm1 / (2 * f.g + 2));
        f.sy = lattice_step(hm1 / (2 * f.g + 2));
    } else if (G == 7 || G == 8) {
        f.g = 7;
        f.gc = G == 7 ? 255 : 0;
        f.sx = lattice_step(wm1 * (64.0 / 65.0) * 0.0625);
        f.sy = lattice_step(hm1 * (64.0 / 65.0) * 0.0625);
    } else {
        f.g = 0;
        f.gc = 128;
        f.sx = f.sy = 0;
    }
    f.s_il = f.g > 0 ? lattice_step(wm1 / (2 * f.g + 2)) : 0;
    f.D = round_int(f.w * static_cast<double>(disp_meas) / 1000);
    return f;
}

namespace {

RowTerms row_terms(const Frame &F, int y) {
    RowTerms r;
    const int64_t py = kSub * static_cast<int64_t>(y) - kSubHalf * static_cast<int64_t>(F.HPv);
    r.pyd = static_cast<double>(py);
    r.tp = round_int(F.cw * F.ph * r.pyd / (F.HPv * 0.5));
    if (F.hh != 0) {
        r.kt = round_int(kTrapezoidFactor * F.ct * r.pyd / F.hh);
        r.kp = round_int(kParallelogramFactor * F.st * F.hw * r.pyd / F.hh);
    } else {
        r.kt = r.kp = 0;  // a one-row preview: no vertical extent to scale by
    }
    int64_t py2 = py;
    if (!(F.cc < 1)) py2 = round_int(F.cc * r.pyd);
    py2 = saturate_to_int(py2);
    r.ys = source_index(py2, F.hh);
    return r;
}

// What the column terms are computed from (the corrections as bit patterns, so that
// the same value, even not a number, finds the same entry).
struct ColumnKey {
    int64_t n = -1, wp = 0, sl = 0, sr = 0;
    uint64_t cwva = 0, cwew = 0;
    bool operator==(const ColumnKey &o) const {
        return n == o.n && wp == o.wp && sl == o.sl && sr == o.sr && cwva == o.cwva && cwew == o.cwew;
    }
};

ColumnKey column_key(int n, int wp, int64_t sl, int64_t sr, double cwva, double cwew) {
    ColumnKey k;
    k.n = n;
    k.wp = wp;
    k.sl = sl;
    k.sr = sr;
    std::memcpy(&k.cwva, &cwva, sizeof cwva);
    std::memcpy(&k.cwew, &cwew, sizeof cwew);
    return k;
}

// Frame-wide scratch, kept between frames so that a frame allocates nothing once sized;
// the column terms of the last frame and what they were computed from.
ColumnKey g_key;
int64_t g_maxbase = 0;
double g_maxaw = 0;
bool g_aw_finite = true;
std::vector<int64_t> g_basel, g_baser;
std::vector<int32_t> g_basel32, g_baser32;
std::vector<double> g_aw;
std::vector<float> g_aw_f;
std::vector<int32_t> g_basel32_split;
std::vector<float> g_aw_f_split;
std::vector<unsigned char> g_lat_l, g_lat_r;
thread_local std::vector<int16_t> t_xl, t_xr;
thread_local std::vector<unsigned char> t_doubt;

// The frame's values from the globals, up to the column terms; false when there is
// nothing to compose.
bool take_frame(Frame &F, const FrameValues &fv) {
    F.WPv = WP;
    F.HPv = HP;
    F.n = std::min(WP, WO);
    F.m = std::min(HP, HO);
    if (F.n <= 0 || F.m <= 0 || !bits_scr || !bits_l || !bits_r) return false;
    F.hw = WP / 2;
    F.hh = HP / 2;
    F.kernels = &compositing_kernels();
    F.bl = bits_l;
    F.br = bits_r;
    F.pitch = MyPitch;
    F.out = bits_scr;
    F.pitch_out = PI_scr;
    F.A = (Toggle_A == 1 || Toggle_A == 2) ? Toggle_A : 0;
    F.X = Toggle_X == 1 ? 1 : 0;
    F.T = Toggle_T == 1 ? 1 : 0;
    F.B = Toggle_B;
    F.C = Toggle_C == 1 ? 1 : 0;
    F.parity_add = static_cast<int64_t>(Toggle_I) + Status_W;
    F.cw = WP / kCorrectionUnits;
    F.ph = phantogram;
    F.ew = edgewarp;
    F.va = verticalax;
    F.ct = commontrapez;
    F.st = symtrapez;
    F.cc = (ccorr > 0) ? static_cast<double>(ccorr) : 1.0;  // never 0, negative or not a number
    F.Bw = kTwistDivisor * HP * WP;
    F.selection = fv.selection;
    F.x0 = fv.x0;
    F.y0 = fv.y0;
    F.sw = fv.sw;
    F.sh = fv.sh;
    F.cl = Curt_L;
    F.cr = Curt_R;
    F.hr = h_r_inv;
    F.hc = h_c_inv;
    F.gc = fv.gc;
    if (F.C == 1 && (!F.hr || !F.hc)) F.C = 0;
    F.tw_on = F.ew != 0;
    F.k_on = F.ct != 0 || F.st != 0;
    return true;
}

// The column terms into the frame scratch, from the frame's values.
void compute_column_terms(const Frame &F, const FrameValues &fv, double cwva, double cwew) {
    const int n = F.n;
    g_basel.resize(n);
    g_baser.resize(n);
    g_aw.resize(n);
    const double halfw = WP * 0.5;
    g_maxbase = 0;
    g_maxaw = 0;
    g_aw_finite = true;
    for (int x = 0; x < n; x++) {
        const int64_t px = kSub * static_cast<int64_t>(x) - kSubHalf * static_cast<int64_t>(WP);
        const int64_t ty = round_int(cwva * static_cast<double>(px) / halfw);
        g_basel[x] = kSub * (static_cast<int64_t>(x) + fv.sl) - kSubHalf * static_cast<int64_t>(WP) + ty;
        g_baser[x] = kSub * (static_cast<int64_t>(x) - fv.sr) - kSubHalf * static_cast<int64_t>(WP) - ty;
        g_aw[x] = cwew * static_cast<double>(px);
        g_maxbase = std::max<int64_t>(g_maxbase, std::max(std::llabs(g_basel[x]), std::llabs(g_baser[x])));
        if (!std::isfinite(g_aw[x]))
            g_aw_finite = false;
        else
            g_maxaw = std::max(g_maxaw, std::fabs(g_aw[x]));
    }
    if (g_maxbase < (int64_t(1) << 30)) {
        g_basel32.resize(n + 8);
        g_baser32.resize(n + 8);
        g_aw_f.resize(n + 8);
        for (int x = 0; x < n; x++) {
            g_basel32[x] = static_cast<int32_t>(g_basel[x]);
            g_baser32[x] = static_cast<int32_t>(g_baser[x]);
            g_aw_f[x] = g_aw_finite ? static_cast<float>(g_aw[x]) : 0.0f;
        }
        g_basel32_split.resize(n);
        g_aw_f_split.resize(n);
        constexpr int half = kSplitBlock / 2;
        for (int x = 0; x < n - n % kSplitBlock; x++) {
            const int at = x - x % kSplitBlock + (x % 2) * half + (x % kSplitBlock) / 2;
            g_basel32_split[at] = g_basel32[x];
            g_aw_f_split[at] = g_aw_f[x];
        }
    }
}

// The column terms of the frame: they depend only on what ColumnKey holds, so a frame
// with the same (the usual case while the user works on something else) takes them as
// the last frame left them.
void column_terms(Frame &F, const FrameValues &fv) {
    const double cwva = F.cw * F.va, cwew = F.cw * F.ew;
    const ColumnKey key = column_key(F.n, WP, fv.sl, fv.sr, cwva, cwew);
    if (!(g_key == key)) {
        g_key = key;
        compute_column_terms(F, fv, cwva, cwew);
    }
    F.basel = g_basel.data();
    F.baser = g_baser.data();
    F.aw = g_aw.data();
    F.maxbase = g_maxbase;
    F.maxaw = g_maxaw;
    F.aw_finite = g_aw_finite;
    F.base32 = F.maxbase < (int64_t(1) << 30);
    if (F.base32) {
        F.basel32 = g_basel32.data();
        F.baser32 = g_baser32.data();
        F.aw_f = g_aw_f.data();
        F.basel32_split = g_basel32_split.data();
        F.aw_f_split = g_aw_f_split.data();
    }
}

// Whether every column position stays inside 32 bits without clamping: then the plain
// 32-bit arithmetic of the fast path gives the same bytes as the general path (F.fast,
// with the rounding doubt margins of its quotients).
void fast_path_bounds(Frame &F) {
    // Each row term is a monotone function of the row, so its largest size lies at the
    // first or the last row.
    int64_t maxtp = 0, maxkt = 0, maxkp = 0;
    for (int y : {0, F.m - 1}) {
        const RowTerms r = row_terms(F, y);
        maxtp = std::max<int64_t>(maxtp, std::llabs(r.tp));
        maxkt = std::max<int64_t>(maxkt, std::llabs(r.kt));
        maxkp = std::max<int64_t>(maxkp, std::llabs(r.kp));
    }
    const int64_t base = F.maxbase;
    const double maxpy = kSubHalf * static_cast<double>(F.HPv);
    const double twd = std::floor(F.maxaw * maxpy / F.Bw + 0.5) + 1;
    double M2_bound = 0;
    bool ok = F.aw_finite && std::isfinite(twd) && twd < 1073741824.0 && F.Bw > 0;
    const int64_t M0 = ok ? base + maxtp + static_cast<int64_t>(twd) : 0;
    ok = ok && M0 < (int64_t(1) << 30) && maxkt < (int64_t(1) << 31);
    if (ok) {
        const int64_t P = M0 * maxkt + maxkp + kShearHalf;
        ok = P < (int64_t(1) << 31);
        if (ok) {
            const int64_t M1 = M0 + (P >> kShearShift) + 1;
            const double M2 = F.cc < 1 ? M1 / F.cc + 2 : static_cast<double>(M1);
            ok = M2 < 1073741824.0;
            M2_bound = M2;
        }
    }
    if (ok) {
        F.tol_tw = (twd + 2) * 0x1p-46 + 0x1p-40;
        F.tol_cc = (M2_bound + 2) * 0x1p-46 + 0x1p-40;
    }
    F.fast = ok && F.base32;
}

// The columns of the vertical lattice lines that the interlaced display paints, for the
// rows of the left image and of the right one.
void lattice_columns(Frame &F, const FrameValues &fv) {
    F.lattice = F.A == 2 && fv.g > 0;
    if (!F.lattice) return;
    const int n = F.n;
    g_lat_l.assign(n, 0);
    g_lat_r.assign(n, 0);
    const int64_t xm = round_int(fv.x0 + (static_cast<int64_t>(fv.w) - 1) * 0.5);
    for (int k = -fv.g; k <= fv.g; k++) {
        const int64_t c = xm + static_cast<int64_t>(k) * fv.s_il;
        const int64_t cr = F.T == 1 ? c + fv.D : c;
        if (c >= 0 && c < n) g_lat_l[c] = 1;
        if (cr >= 0 && cr < n) g_lat_r[cr] = 1;
    }
    F.lat_l = g_lat_l.data();
    F.lat_r = g_lat_r.data();
}

// The rows of the frame, in blocks of a few rows to the calling thread and to the helpers
// that the system runs (platform/row_team.h); each thread keeps its own column buffers.
// Small blocks spread the last rows evenly over whichever threads come.
void compose_rows(const Frame &F) {
    const int block = 8;
    parallel_rows(F.m, block, frame_team(), [&F](int first, int end) {
        if (t_xl.size() < static_cast<size_t>(F.n)) {
            t_xl.resize(F.n);
            t_xr.resize(F.n);
            t_doubt.resize(F.n);
        }
        int16_t *xl = t_xl.data(), *xr = t_xr.data();
        unsigned char *doubt = t_doubt.data();
        for (int y = first; y < end; y++) {
            const RowTerms r = row_terms(F, y);
            unsigned char *o = F.out + static_cast<size_t>(F.HPv - 1 - y) * F.pitch_out;
            if (r.ys >= 0 && r.ys < F.HPv) map_row(F, r, xl, xr, doubt);
            compose_row(F, y, r.ys, xl, xr, o);
            finish_row(F, y, o);
        }
    });
    // The composite is the frame's last loop: the helpers sleep until the next frame.
    row_team_rest();
}

}  // namespace

void composite_preview(const FrameValues &fv) {
    Frame F{};
    if (!take_frame(F, fv)) return;
    column_terms(F, fv);
    fast_path_bounds(F);
    lattice_columns(F, fv);
    compose_rows(F);
}

int frame_team(void) { return std::max(1, processor_count() - analysis_workers_running()); }

void gl_ShiftAnaglyph(void) {
    const FrameValues fv = frame_setup();
    composite_preview(fv);
    if (bits_scr) {
        // The row alignment that matches the work bitmap's pitch.
        int align = 4;
        for (int a : {1, 2, 4, 8})
            if (((3 * WP + a - 1) & ~(a - 1)) == PI_scr) {
                align = a;
                break;
            }
        glPixelStorei(GL_UNPACK_ALIGNMENT, align);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Preview pixel (x, y) goes exactly to window pixel (DW + x, DH + y); window
        // positions count rows from the bottom.
        glWindowPos2i(DW, HO - DH - HP);
        glDrawPixels(WP, HP, GL_RGB, GL_UNSIGNED_BYTE, bits_scr);
    }
    gl_overlays(fv);
}
