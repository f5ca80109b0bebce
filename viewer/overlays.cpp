/*
 * Draws the overlays of one preview frame in OpenGL immediate mode, in a projection of one unit
 * per window pixel. It paints black quads around the preview, then one GL_LINES batch for the
 * selection frame, the horizontal lattice and the disparity reference lines, then the vertical
 * lattice (optionally as a red pass and a cyan pass through the colour mask), and last the 16×16
 * disparity matrix. Geometry comes from the shared viewer globals and from the FrameValues passed
 * in. The matrix helpers work out each cell's gate, value, mark, text, colour and position on
 * their own. gl_disparity_matrix combines them, starting and stopping the font engine on every
 * call.
 */
#include "viewer/overlays.h"

#include <GL/gl.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "analysis/analysis.h"
#include "num_bib/exit_status.h"
#include "num_bib/rounding.h"
#include "platform/clock.h"
#include "viewer/globals.h"

// When empty, open_matrix_font tries its fixed list of font files; when set, only this file is
// tried.
std::string matrix_font_path;
// A replaceable pointer; gl_disparity_matrix calls it on every draw and ends the process when it
// returns non-zero.
int (*matrix_font_engine_init)(void) = TTF_Init;

namespace {

// Only meaningful between glBegin(GL_LINES) and glEnd: it adds the two end vertices, narrowed to
// GLint.
void line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    glVertex2i(static_cast<GLint>(x1), static_cast<GLint>(y1));
    glVertex2i(static_cast<GLint>(x2), static_cast<GLint>(y2));
}

}  // namespace

// The quad's corners lie on pixel edges, half a unit off the pixel centres of the
// projection, so that no edge row or column is left to the rasteriser's tie rule.
void pixel_quad(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // An empty or inverted range adds nothing, so callers may pass clamped bounds unchecked; e.g.
    // with dh = -5 the band (0, 0, wo, dh) is skipped.
    if (right <= left || bottom <= top) return;
    // Example: left = 10, right = 12 gives x from 9.5 to 11.5, which spans the centres of columns
    // 10 and 11 only.
    const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
    glVertex2f(l, t);
    glVertex2f(r, t);
    glVertex2f(r, b);
    glVertex2f(l, b);
}

void gl_overlays(const FrameValues &fv) {
    // The surround below treats dw, dh as the preview's top-left corner in the window, wp, hp as
    // its size and wo, ho as the window size; dw and dh may be negative, hence the clamps.
    const int64_t dw = DW, dh = DH, wo = WO, ho = HO, wp = WP, hp = HP;
    const int64_t x0 = fv.x0, y0 = fv.y0, w = fv.w, h = fv.h;
    const bool interlaced = Toggle_A == 2;

    // 1. Black surround: every window pixel outside the preview.
    glBegin(GL_QUADS);
    glColor3ub(0, 0, 0);
    // The bands below and above span the full width; the side bands only span the preview's rows
    // clamped to the window, so no pixel is painted twice.
    pixel_quad(0, dh + hp, wo, ho);
    pixel_quad(0, 0, wo, dh);
    pixel_quad(0, max64(dh, 0), dw, min64(dh + hp, ho));
    pixel_quad(dw + wp, max64(dh, 0), wo, min64(dh + hp, ho));
    glEnd();

    const int64_t PL = max64(0, dw), PR = min64(dw + wp, wo) - 1;
    const int64_t PT = max64(0, dh), PB = min64(dh + hp, ho) - 1;
    const int64_t XL = max64(0, dw + x0), XR = min64(dw + x0 + w - 1, wo - 1);
    const int64_t YT = max64(0, dh + y0), YT2 = min64(dh + y0, ho - 1);
    const int64_t YB = min64(dh + y0 + h - 1, ho - 1);
    const GLubyte gc = static_cast<GLubyte>(fv.gc);

    // 2-5. One batch of lines: frame, horizontal lattice, reference lines.
    glBegin(GL_LINES);
    glColor3ub(gc, gc, gc);
    // In the interlaced display each horizontal line is doubled onto a neighbouring row: top_twin
    // takes the row below (kept inside the window), bottom_twin the row above, with rows 0 and 1
    // both mapping to 0 so no negative row appears.
    auto top_twin = [&](int64_t row) { return min64(row + 1, ho - 1); };
    auto bottom_twin = [&](int64_t row) { return row <= 1 ? 0 : row - 1; };
    // With Toggle_B at 0 the frame lines run across the whole preview; otherwise only the parts
    // outside the selection are drawn, from each preview edge to the selection edge.
    if (Toggle_B == 0) {
        line(XL, PT, XL, PB);
        line(XR, PT, XR, PB);
        line(PL, YT, PR, YT);
        if (interlaced) line(PL, top_twin(YT), PR, top_twin(YT));
        line(PL, YB, PR, YB);
        if (interlaced) line(PL, bottom_twin(YB), PR, bottom_twin(YB));
    } else {
        line(XL, PT, XL, YT2);
        line(XL, YB, XL, PB);
        line(XR, PT, XR, YT2);
        line(XR, YB, XR, PB);
        line(PL, YT, XL, YT);
        if (interlaced) line(PL, top_twin(YT), XL, top_twin(YT));
        line(XR, YT2, PR, YT2);
        if (interlaced) line(XR, top_twin(YT2), PR, top_twin(YT2));
        line(PL, YB, XL, YB);
        if (interlaced) line(PL, bottom_twin(YB), XL, bottom_twin(YB));
        line(XR, YB, PR, YB);
        if (interlaced) line(XR, bottom_twin(YB), PR, bottom_twin(YB));
    }
    // The lattice has 2g + 1 rows centred on the selection's middle row, spaced fv.sy apart; fv.sy
    // must be positive for the loop to advance. Example: dh + y0 = 100, h = 201, g = 2, sy = 50
    // gives ym = 200 and rows 100, 150, 200, 250, 300.
    if (fv.g > 0) {
        const int64_t ym = round_int(static_cast<double>(dh + y0) + (h - 1) * 0.5);
        const int64_t reach = static_cast<int64_t>(fv.g) * fv.sy;
        const int64_t ymin = max64(0, ym - reach), ymax = min64(ym + reach, ho - 1);
        for (int64_t row = ymin; row <= ymax; row += fv.sy) line(PL, row, PR, row);
        // This loop stops before ymax, so the last lattice row gets no twin.
        if (interlaced)
            for (int64_t row = ymin; row < ymax; row += fv.sy) line(PL, top_twin(row), PR, top_twin(row));
    }
    // Toggle_Z 1 draws the reference lines white and 2 black; any other value draws none.
    if (Toggle_Z == 1 || Toggle_Z == 2) {
        const GLubyte c = Toggle_Z == 1 ? 255 : 0;
        glColor3ub(c, c, c);
        const int64_t X1 = min64(dw + D_Linie, wo - 1);
        const double d = static_cast<double>(disp_meas);
        // d == d is false only for NaN, which puts the second line on the first. Otherwise the gap
        // is Selection[2] * d / 1000 pixels; e.g. Selection[2] = 600 and d = 30 put X2 18 pixels
        // right of X1.
        const double x2r = static_cast<double>(dw + D_Linie) + (d == d ? Selection[2] * d / 1000 : 0.0);
        // The clamp to the last column is done in double, before the value is converted to an
        // integer.
        const int64_t X2 = x2r >= static_cast<double>(wo - 1) ? wo - 1 : trunc_int(x2r);
        // The lines run from the selection's top row to one row past its bottom, both clamped to
        // the last window row.
        const int64_t ya = min64(dh + y0, ho - 1), yb = min64(dh + y0 + h, ho - 1);
        line(X1, ya, X1, yb);
        line(X2, ya, X2, yb);
    }
    glEnd();

    // 6. Vertical lattice lines (painted into the picture in the interlaced display).
    if (fv.g > 0 && !interlaced) {
        const int64_t xm = round_int(static_cast<double>(dw + x0) + (w - 1) * 0.5);
        const int64_t reach = static_cast<int64_t>(fv.g) * fv.sx;
        const int64_t xa = max64(0, xm - reach), xb = min64(xm + reach, wo - 1);
        // With Toggle_T at 1 the lattice is drawn twice: once into the red channel only, at column
        // c, and once into green and blue only, shifted right by fv.D. Each column shows as a red
        // and a cyan line.
        if (Toggle_T != 1) {
            glBegin(GL_LINES);
            glColor3ub(gc, gc, gc);
            for (int64_t c = xa; c <= xb; c += fv.sx) line(c, PT, c, PB);
            glEnd();
        } else {
            glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
            glBegin(GL_LINES);
            glColor3ub(210, 0, 0);
            for (int64_t c = xa; c <= xb; c += fv.sx) line(c, PT, c, PB);
            glEnd();
            glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
            glBegin(GL_LINES);
            glColor3ub(0, 210, 210);
            for (int64_t c = xa; c <= xb; c += fv.sx) {
                // The shifted column is clamped to the window's last column.
                const int64_t cs = min64(c + fv.D, wo - 1);
                line(cs, PT, cs, PB);
            }
            glEnd();
            // Restores the full colour mask; without it the matrix and every later drawing would
            // be limited to green, blue and alpha.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
    }

    // 7. Disparity matrix.
    if (matrix_gate()) gl_disparity_matrix(fv);
}

// The matrix is drawn only for Toggle_D 1 to 3, with both W_tmp and H_tmp at least 400, while no
// analysis thread runs, no mouse button is held and WidthHasMoved is clear.
bool matrix_gate(void) {
    return Toggle_D >= 1 && Toggle_D <= 3 && W_tmp > 399 && H_tmp > 399 &&
           Thread_RunningAll.load(std::memory_order_acquire) == 0 && MouseButtonDown == 0 &&
           WidthHasMoved.load() == 0;
}

// When the gate is open H_tmp is at least 400, so the size is 16 to 19 below 500 (e.g. 450 gives
// 18) and 20 from 500 up.
int matrix_point_size(void) { return H_tmp > 499 ? 20 : H_tmp / 25; }

// The sum of the window shift scaled by WP / W_tmp and the cell's per-mille disparity. Example:
// Scroll_Pro = 10, WP = 800, W_tmp = 400 gives 20; ErrorPixel_x = 3, W_CO = 1000 gives 3; the
// value is 23. A zero divisor makes its term 0.
int64_t matrix_cell_value(int i, int j) {
    const double shift =
        W_tmp != 0 ? static_cast<double>(static_cast<int64_t>(Scroll_Pro) * WP) / W_tmp : 0.0;
    const double disp = W_CO != 0 ? 1000.0 * static_cast<double>(ErrorPixel_x[i][j]) / W_CO : 0.0;
    return round_int(shift + disp);
}

// Only valid cells can be marked. Values are compared after rounding 1000 × error to whole
// numbers, so 0.0124 (12) matches a wmin_error of 0.0121 (12).
bool matrix_cell_marked(int i, int j) {
    if (CQ_OK[i][j] != 1) return false;
    const double e = std::floor(1000.0 * static_cast<double>(ErrorPixel_x[i][j]) + 0.5);
    return e == std::floor(1000.0 * static_cast<double>(wmin_error) + 0.5) ||
           e == std::floor(1000.0 * static_cast<double>(wmax_error) + 0.5);
}

std::string matrix_cell_text(int i, int j) {
    if (CQ_OK[i][j] != 1) return "-";
    return std::to_string(matrix_cell_value(i, j));
}

// Toggle_D 1 draws only marked cells. Toggle_D 2 draws unmarked cells white, or red when v > 33,
// and marked cells blinking white against red (v > 33) or black. Toggle_D 3 swaps black and white.
bool matrix_cell_colour(int i, int j, bool blink_on, unsigned char rgb[3]) {
    static const unsigned char white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, red[3] = {255, 0, 0};
    const bool marked = matrix_cell_marked(i, j);
    const int64_t v = matrix_cell_value(i, j);
    const unsigned char *c;
    // The test for Toggle_D 1 comes first, so there an unmarked cell is dropped before the range
    // test.
    if (Toggle_D == 1 && !marked) return false;
    if (Toggle_D < 1 || Toggle_D > 3) return false;
    if (marked) {
        if (Toggle_D == 3)
            c = blink_on ? black : (v > 33 ? red : white);
        else
            c = blink_on ? white : (v > 33 ? red : black);
    } else {
        const bool hot = CQ_OK[i][j] != 0 && v > 33;
        c = hot ? red : (Toggle_D == 3 ? black : white);
    }
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
    return true;
}

// Cells are 4 × W_tmp / 66 pixels apart; the integer division truncates before the rounded W_tmp /
// 33 is added. Example: W_tmp = 660 puts column 0 at offset 10 + 20 = 30 and column 1 at 50 + 20 =
// 70. Curt_L_loc, DW and the corner x0 shift the whole grid.
int64_t matrix_cell_x(int j, int x0) {
    const int64_t wt = W_tmp;
    return static_cast<int64_t>(Curt_L_loc) + DW + x0 + ((4 * j + 1) * wt) / 66 + round_int(wt / 33.0);
}

// Rows use the same spacing from H_tmp, with DH and y0 but no curtain offset.
int64_t matrix_cell_y(int i, int y0) {
    const int64_t ht = H_tmp;
    return static_cast<int64_t>(DH) + y0 + ((4 * i + 1) * ht) / 66 + round_int(ht / 33.0);
}

namespace {

// A set path is the only file tried, with no fallback. Otherwise the first list entry that opens
// is used, and nullptr is returned when none opens. The font is opened at the given size on each
// call.
TTF_Font *open_matrix_font(int size) {
    if (!matrix_font_path.empty()) return TTF_OpenFont(matrix_font_path.c_str(), size);
    // clang-format off
    static const char *const candidates[] = {
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    };
    // clang-format on
    for (const char *p : candidates)
        if (TTF_Font *f = TTF_OpenFont(p, size)) return f;
    return nullptr;
}

// A pixel of the rendered text that is not background.
bool text_pixel(const SDL_Surface *s, int gx, int gy) {
    // Rows start pitch bytes apart, which can exceed w times the pixel size.
    const Uint8 *row = static_cast<const Uint8 *>(s->pixels) + static_cast<size_t>(gy) * s->pitch;
    Uint32 key = 0;
    // SDL_GetColorKey returns 0 only when the surface has a colour key; that key then marks the
    // background.
    const bool keyed = SDL_GetColorKey(const_cast<SDL_Surface *>(s), &key) == 0;
    Uint32 px;
    switch (s->format->BytesPerPixel) {
        case 1: px = row[gx]; break;
        case 2: px = reinterpret_cast<const Uint16 *>(row)[gx]; break;
        case 4: px = reinterpret_cast<const Uint32 *>(row)[gx]; break;
        // Other pixel sizes count as background.
        default: return false;
    }
    if (keyed) return px != key;
    // Without a key, a 32-bit surface with an alpha mask is tested on alpha; any other surface
    // counts a non-zero pixel as text.
    if (s->format->BytesPerPixel == 4 && s->format->Amask) return (px & s->format->Amask) != 0;
    return px != 0;
}

}  // namespace

void gl_disparity_matrix(const FrameValues &fv) {
    // Any failure prints a message, waits for Enter (or end of input) and ends the process with
    // kExitFailed.
    if (matrix_font_engine_init() != 0) {
        std::printf("Quelta kann TTF nicht initialisieren: %s\n", SDL_GetError());
        std::printf("Please hit Enter // Bitte Enter Taste...\n");
        std::fflush(stdout);
        int c;
        do c = std::getchar();
        while (c != '\n' && c != EOF);
        std::exit(kExitFailed);
    }
    TTF_Font *font = open_matrix_font(matrix_point_size());
    // Flips each time clock_ticks() passes a multiple of 500, so marked cells alternate between
    // two colours.
    const bool blink_on = ((clock_ticks() / 500) & 1) != 0;
    const SDL_Color white = {255, 255, 255, 255};
    // All text pixels of all cells go into one GL_POINTS batch; the colour is changed between
    // vertices inside it.
    glBegin(GL_POINTS);
    // Without a font no cell is drawn, but glEnd and TTF_Quit still run.
    for (int i = 0; i < 16 && font; i++) {
        for (int j = 0; j < 16; j++) {
            unsigned char rgb[3];
            if (!matrix_cell_colour(i, j, blink_on, rgb)) continue;
            const std::string text = matrix_cell_text(i, j);
            // The render colour only decides which pixels are set; the GL colour comes from rgb.
            SDL_Surface *s = TTF_RenderText_Solid(font, text.c_str(), white);
            if (!s) continue;  // nothing is drawn from a text that was not rendered
            // The pixels are read only while the surface is locked; a failed lock skips the cell
            // but still frees the surface.
            if (SDL_LockSurface(s) == 0) {
                // Centres the text on the cell's centre; odd widths and heights lose half a pixel
                // to integer division.
                const int64_t cx = matrix_cell_x(j, fv.x0) - s->w / 2;
                const int64_t cy = matrix_cell_y(i, fv.y0) - s->h / 2;
                glColor3ub(rgb[0], rgb[1], rgb[2]);
                for (int gy = 0; gy < s->h; gy++)
                    for (int gx = 0; gx < s->w; gx++)
                        if (text_pixel(s, gx, gy))
                            glVertex2i(static_cast<GLint>(cx + gx), static_cast<GLint>(cy + gy));
                SDL_UnlockSurface(s);
            }
            SDL_FreeSurface(s);
        }
    }
    glEnd();
    if (font) TTF_CloseFont(font);
    // Pairs with the init at the start, so the engine runs only during this call.
    TTF_Quit();
}
