// Numeric routines: raised-cosine pulse, least-squares fit, window median, radix-2 FFT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "exit_status.h"
#include "num_bib.h"

namespace {
const double kPi = 3.14159265358979323846;
}  // namespace

double raico(double x, double r) {
    // A roll-off that is not a number lies outside 0..1 as well. The message names the
    // line of this test, so the line number is taken on it.
    if (const int line = __LINE__; !(r >= 0.0 && r <= 1.0)) {
        std::fprintf(stderr, "ERROR raico r = %f != {0..1}\n", r);
        std::fprintf(stderr, "      File %s, Line %d \n", "num_bib", line);
        std::fflush(stderr);
        std::exit(kExitFailed);
    }
    double t = kPi * x;
    if (std::fabs(t) <= 1e-12) return 1.0;
    double e = 1.0 - 4.0 * r * r * x * x;
    if (std::fabs(e) <= 1e-12) return (r / 2.0) * std::sin(kPi / (2.0 * r));
    return std::sin(t) * std::cos(r * t) / (t * e);
}

int regression(const float *y, float *fit, const int *mask, int first, int step, int end, double *error,
               int type) {
    if (type != 1 && type != 2) {
        std::printf("n1913: type 3 regression not supported");
        std::fflush(stdout);
        return 0;
    }
    // A step below 1 would never reach the end: no sample is taken then.
    const bool walk = step >= 1;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, sx3 = 0, sx4 = 0, sxxy = 0;
    if (walk) {
        for (long long i = first; i < end; i += step) {
            if (mask[i] != 1) continue;
            double xv = static_cast<double>(i), yv = y[i];
            n += 1;
            sx += xv;
            sy += yv;
            sxx += xv * xv;
            sxy += xv * yv;
            if (type == 2) {
                sx3 += xv * xv * xv;
                sx4 += xv * xv * xv * xv;
                sxxy += xv * xv * yv;
            }
        }
    }
    // With no counted sample the means are 0/0: the fitted values become not-a-number.
    double mx = sx / n, my = sy / n, mxx = sxx / n, mxy = sxy / n;
    double Sxx = mxx - mx * mx, Sxy = mxy - mx * my;
    double a0, a1, a2 = 0;
    if (type == 1) {
        a1 = Sxy / Sxx;
        a0 = my - a1 * mx;
    } else {
        double mx3 = sx3 / n, mx4 = sx4 / n, mxxy = sxxy / n;
        double Sx3 = mx3 - mx * mxx, Sx4 = mx4 - mxx * mxx, Sx2y = mxxy - mxx * my;
        a2 = (Sxx * Sx2y - Sx3 * Sxy) / (Sxx * Sx4 - Sx3 * Sx3);
        a1 = (Sxy - a2 * Sx3) / Sxx;
        a0 = my - a1 * mx - a2 * mxx;
    }
    *error = 0.0;
    // A degenerate system (no counted sample, or a line over a single sample) gives
    // coefficients of 0/0: the fitted values are not-a-number and the error stays 0.
    const bool solved = std::isfinite(a0) && std::isfinite(a1) && std::isfinite(a2);
    if (walk) {
        for (long long i = first; i < end; i += step) {
            double xv = static_cast<double>(i);
            float f = static_cast<float>(a0 + a1 * xv + a2 * xv * xv);
            fit[i] = f;
            if (solved && mask[i] == 1) {
                double d = static_cast<double>(y[i]) - f;
                *error += d * d;
            }
        }
    }
    if (n > 0) *error /= n;
    return 0;
}

float median_filter(const float *x, int n, float *work, int w, int center) {
    // A window shorter than one sample has no median.
    if (w < 1) return 0.0f;
    int half = (w - 1) / 2;
    for (int k = 0; k < w; k++) {
        long long idx = static_cast<long long>(center) - half + k;
        work[k] = (idx >= 0 && idx < n) ? x[idx] : 0.0f;
    }
    std::sort(work, work + w);
    return work[half];
}

int fft(double *re, double *im, int m) {
    // 2^m points must fit a signed 32-bit count.
    if (m < 0 || m > 30) return 0;
    const int N = 1 << m;
    int j = 0;
    for (int p = 1; p < N; p++) {
        int h = N;
        do {
            h /= 2;
        } while (j + h > N - 1);
        j = j % h + h;
        if (j > p) {
            std::swap(re[p], re[j]);
            std::swap(im[p], im[j]);
        }
    }
    for (int L = 1; L < N; L *= 2) {
        for (int s = 1; s <= L; s++) {
            double angle = -(s - 1) * kPi / L;
            double wr = std::cos(angle), wi = std::sin(angle);
            for (long long k = s - 1; k < N; k += 2LL * L) {
                long long q = k + L;
                double tr = wr * re[q] - wi * im[q];
                double ti = wr * im[q] + wi * re[q];
                re[q] = re[k] - tr;
                im[q] = im[k] - ti;
                re[k] += tr;
                im[k] += ti;
            }
        }
    }
    return 0;
}
