/*
 * Unit tests for the numeric routines of num_bib: the raised-cosine pulse raico, line and parabola
 * fits by regression over masked, strided samples, median_filter with zero padding, and fft
 * checked against a plain transform. raico's failure path ends the process, so it runs in a child
 * through run_in_child, and its exit status and output streams are compared with the expected
 * text. Each test builds its own inputs, and no state is shared between tests. dft is the
 * reference for the FFT, and line_of_the_roll_off_test finds the source line that the error
 * message reports.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "num_bib/num_bib.h"
#include "unit/child_process.h"

namespace {

const double kPi = 3.14159265358979323846;

// At x = 1 / (2r) the denominator 1 - 4 r^2 x^2 is zero: for x 1.25, r 0.4 it is 1 - 4 x 0.16 x
// 1.5625 = 0, so the expected value is the limit 0.2 sin(pi / 0.8) = 0.2 sin(1.25 pi).
TEST(RaisedCosine, ValuesOfThePulse) {
    struct Case {
        double x, r, expected;
    } cases[] = {
        {0, 0, 1},
        {0, 0.35, 1},
        {0, 1, 1},
        {1e-13, 0.5, 1},  // |pi x| below 1e-12
        // Roll-off 0: sin(pi x) / (pi x).
        {0.5, 0, 1 / (kPi * 0.5)},
        {-2.3, 0, std::sin(-2.3 * kPi) / (-2.3 * kPi)},
        {1.5, 0, std::sin(1.5 * kPi) / (1.5 * kPi)},
        // The general form sin(pi x) cos(r pi x) / (pi x (1 - 4 r^2 x^2)).
        {0.3, 0.5, std::sin(0.3 * kPi) * std::cos(0.15 * kPi) / (0.3 * kPi * (1 - 0.09))},
        {-1.7, 0.25, std::sin(-1.7 * kPi) * std::cos(-0.425 * kPi) / (-1.7 * kPi * (1 - 4 * 0.0625 * 2.89))},
        // The removable singularity at x = 1 / (2 r): (r / 2) sin(pi / (2 r)).
        {1, 0.5, 0.25 * std::sin(kPi)},
        {1.25, 0.4, 0.2 * std::sin(1.25 * kPi)},
        {-1.25, 0.4, 0.2 * std::sin(1.25 * kPi)},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(raico(c.x, c.r), c.expected, 1e-12) << "x " << c.x << " r " << c.r;
    // The singular value is the limit of its neighbourhood.
    EXPECT_NEAR(raico(1.25 + 1e-6, 0.4), raico(1.25, 0.4), 1e-5);
    // Steps of 1e-6 on either side show that the value at the singularity is continuous with its
    // neighbours; the finite slope keeps the difference well under 1e-5.
    EXPECT_NEAR(raico(1.25 - 1e-6, 0.4), raico(1.25, 0.4), 1e-5);
}

// The line of the roll-off test in the library's source: the first condition of raico.
int line_of_the_roll_off_test() {
    std::string root = __FILE__;
    // This relies on __FILE__ containing tests/unit/; cutting there leaves the repository root,
    // with its trailing separator.
    root.erase(root.rfind("tests/unit/"));
    std::ifstream src(root + "num_bib/numeric.cpp");
    std::string text;
    bool inside = false;
    for (int n = 1; std::getline(src, text); n++) {
        // rfind with start 0 is a starts-with test, so only a definition beginning at column 0
        // counts.
        if (text.rfind("double raico(", 0) == 0) inside = true;
        // The first line containing "if (" at or after the definition is taken. If the file cannot
        // be opened or nothing matches, the loop ends and -1 is returned.
        if (inside && text.find("if (") != std::string::npos) return n;
    }
    return -1;
}

TEST(RaisedCosine, RollOffOutsideZeroToOneEndsWithStatusOne) {
    const int test_line = line_of_the_roll_off_test();
    // The expected message carries that line number, so the test stops here if the source could
    // not be read.
    ASSERT_GT(test_line, 0);
    char second[128];
    // The exact format, including the leading spaces and the space before the newline, is compared
    // byte for byte.
    std::snprintf(second, sizeof second, "      File num_bib, Line %d \n", test_line);
    // The roll-off on both sides of each limit; only the outside values end the process.
    const double bad[] = {1.5, -0.1, 1.0000001, -1e-9, std::nan("")};
    for (double r : bad) {
        ChildResult res = run_in_child([r] { raico(1, r); });
        EXPECT_EQ(res.status, 1) << r;
        EXPECT_EQ(res.out, "");
        char first[128];
        // %f prints six decimals, so 1.0000001 appears as 1.000000 and -1e-9 as -0.000000 in the
        // expected first line.
        std::snprintf(first, sizeof first, "ERROR raico r = %f != {0..1}\n", r);
        EXPECT_EQ(res.err, std::string(first) + second) << r;
    }
    for (double r : {0.0, 1.0}) {
        ChildResult res = run_in_child([r] { raico(1, r); });
        // The limits 0 and 1 are accepted. The child reaches the status these tests read as a
        // normal return, and writes nothing to stderr.
        EXPECT_EQ(res.status, 42) << r;
        EXPECT_EQ(res.err, "") << r;
    }
}

TEST(Regression, FitsLinesAndParabolasOverMaskedSamples) {
    const int N = 12;
    struct Case {
        const char *name;
        int type;
        double a0, a1, a2;
        std::vector<int> outliers;  // indices given a wild value and mask 0
    } cases[] = {
        {"line", 1, 3, 2, 0, {}},
        {"line, outliers masked", 1, 3, 2, 0, {2, 7, 11}},
        {"parabola", 2, 1, -1, 0.5, {}},
        {"parabola, outliers masked", 2, 1, -1, 0.5, {0, 5}},
    };
    for (const Case &c : cases) {
        // fit starts at -99 so that any entry regression leaves unwritten fails the check below.
        // The check covers every index, the masked ones included.
        std::vector<float> y(N), fit(N, -99.0f);
        std::vector<int> mask(N, 1);
        for (int i = 0; i < N; i++)
            y[static_cast<size_t>(i)] = static_cast<float>(c.a0 + c.a1 * i + c.a2 * i * i);
        for (int i : c.outliers) {
            y[static_cast<size_t>(i)] = 1000.0f;
            mask[static_cast<size_t>(i)] = 0;
        }
        double error = 12345.0;
        // The arguments are y, fit, mask, first index, step, end, error output and type, where 1
        // is a line and 2 a parabola.
        EXPECT_EQ(regression(y.data(), fit.data(), mask.data(), 0, 1, N, &error, c.type), 0);
        for (int i = 0; i < N; i++)
            EXPECT_NEAR(fit[static_cast<size_t>(i)], c.a0 + c.a1 * i + c.a2 * i * i, 1e-3)
                << c.name << " i " << i;
        // Masked outliers are left out of the error as well as the fit, so an exact polynomial
        // gives zero error.
        EXPECT_NEAR(error, 0.0, 1e-6) << c.name;
    }
}

TEST(Regression, MeanSquaredErrorAndSampleWalk) {
    // Line through (0,0) (1,1) (2,0) (3,1): slope 0.2, intercept 0.2, squared residuals
    // 0.04 + 0.36 + 0.36 + 0.04 over 4 samples.
    float y[4] = {0, 1, 0, 1};
    float fit[4];
    int mask[4] = {1, 1, 1, 1};
    double error = -1;
    regression(y, fit, mask, 0, 1, 4, &error, 1);
    EXPECT_NEAR(error, 0.2, 1e-6);
    const float expected_fit[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(fit[i], expected_fit[i], 1e-6);

    // first 1, step 3, end 11: samples 1, 4, 7, 10 only; other entries stay untouched.
    float y2[12], fit2[12];
    int mask2[12];
    for (int i = 0; i < 12; i++) {
        // Samples the walk skips hold 999, so reading any of them would pull the fitted line away
        // from 5 - 0.5 i.
        y2[i] = (i % 3 == 1) ? static_cast<float>(5 - 0.5 * i) : 999.0f;
        mask2[i] = 1;
        fit2[i] = -7.0f;
    }
    regression(y2, fit2, mask2, 1, 3, 11, &error, 1);
    for (int i = 0; i < 12; i++) {
        if (i % 3 == 1)
            EXPECT_NEAR(fit2[i], 5 - 0.5 * i, 1e-5) << i;
        else
            EXPECT_EQ(fit2[i], -7.0f) << i;
    }
    EXPECT_NEAR(error, 0.0, 1e-9);
}

TEST(Regression, DegenerateInputs) {
    float y[6] = {1, 2, 3, 4, 5, 6};
    int none[6] = {0, 0, 0, 0, 0, 0};
    int one[6] = {0, 0, 1, 0, 0, 0};
    int two_only[6] = {2, 2, 2, 2, 2, 2};  // only a mask of exactly 1 counts
    struct Case {
        const char *name;
        const int *mask;
        int type;
    } cases[] = {
        {"no counted sample, line", none, 1},
        {"no counted sample, parabola", none, 2},
        {"mask values other than 1", two_only, 1},
        {"line over one sample", one, 1},
    };
    for (const Case &c : cases) {
        float fit[6] = {0, 0, 0, 0, 0, 0};
        double error = 77;
        EXPECT_EQ(regression(y, fit, c.mask, 0, 1, 6, &error, c.type), 0);
        // Every entry becomes NaN, even for the one-sample mask, where the other five samples were
        // never counted.
        for (float f : fit) EXPECT_TRUE(std::isnan(f)) << c.name;
        EXPECT_EQ(error, 0.0) << c.name;
    }
    // A step below 1 takes no sample instead of walking forever.
    float fit[6] = {9, 9, 9, 9, 9, 9};
    int all[6] = {1, 1, 1, 1, 1, 1};
    double error = 77;
    for (int step : {0, -2}) {
        // Steps of 0 and -2 return at once with error 0, and fit keeps its 9s.
        EXPECT_EQ(regression(y, fit, all, 0, step, 6, &error, 1), 0);
        EXPECT_EQ(error, 0.0);
        for (float f : fit) EXPECT_EQ(f, 9.0f);
    }
}

TEST(Regression, UnsupportedTypeOnlyPrints) {
    float y[3] = {1, 2, 3}, fit[3] = {4, 5, 6};
    int mask[3] = {1, 1, 1};
    for (int type : {3, 0, -1}) {
        double error = 42;
        testing::internal::CaptureStdout();
        EXPECT_EQ(regression(y, fit, mask, 0, 1, 3, &error, type), 0);
        // The expected text is the same for types 3, 0 and -1 and has no newline. error and fit
        // keep their previous values.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "n1913: type 3 regression not supported");
        EXPECT_EQ(error, 42);
        EXPECT_EQ(fit[0], 4);
        EXPECT_EQ(fit[2], 6);
    }
}

// The window starts (w - 1) / 2 before center, and positions outside 0..4 read 0. work receives
// the window sorted ascending, and the result is its element (w - 1) / 2. For w 5 and center 4,
// positions 2..6 read 9, 1, 5, 0, 0, which sort to 0, 0, 1, 5, 9, giving 1.
TEST(MedianFilter, WindowsWithZeroOutsideTheSignal) {
    const float x[5] = {7, 3, 9, 1, 5};
    struct Case {
        int w, center;
        float median;
        std::vector<float> sorted;
    } cases[] = {
        {3, 0, 3, {0, 3, 7}},     // 0 and the first two samples
        {4, 2, 3, {1, 3, 5, 9}},  // half 1: samples 1..4, second smallest
        {1, 3, 1, {1}},
        {5, 2, 5, {1, 3, 5, 7, 9}},
        {5, 4, 1, {0, 0, 1, 5, 9}},  // beyond the end counts as 0
        {7, -3, 0, {0, 0, 0, 0, 0, 0, 7}},
        {2, -1, 0, {0, 7}},  // half 0: the lower of the two
    };
    for (const Case &c : cases) {
        // One extra slot, holding -1, catches writes past the w sorted values.
        std::vector<float> work(static_cast<size_t>(c.w) + 1, -1.0f);
        EXPECT_EQ(median_filter(x, 5, work.data(), c.w, c.center), c.median)
            << "w " << c.w << " c " << c.center;
        for (size_t k = 0; k < c.sorted.size(); k++) EXPECT_EQ(work[k], c.sorted[k]);
        EXPECT_EQ(work[static_cast<size_t>(c.w)], -1.0f);  // nothing written past the window
    }
    float work[1] = {-1};
    // With w = 0 the function returns 0 and writes nothing to work.
    EXPECT_EQ(median_filter(x, 5, work, 0, 2), 0.0f);  // an empty window has no median
    EXPECT_EQ(work[0], -1.0f);
}

// A direct O(N^2) transform with the forward sign. Reducing k q modulo N keeps each angle within
// one turn, which limits rounding for large products.
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>> &x) {
    const size_t N = x.size();
    std::vector<std::complex<double>> X(N);
    for (size_t q = 0; q < N; q++)
        for (size_t k = 0; k < N; k++)
            X[q] +=
                x[k] * std::polar(1.0, -2 * kPi * static_cast<double>(k * q % N) / static_cast<double>(N));
    return X;
}

// fft works in place on separate real and imaginary arrays of 2^m points, unscaled; m from 0 to 9
// covers sizes 1 to 512.
TEST(Fft, MatchesAPlainTransformForwardAndBack) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int m = 0; m <= 9; m++) {
        const size_t N = size_t{1} << m;
        std::vector<std::complex<double>> x(N);
        std::vector<double> re(N), im(N);
        for (size_t k = 0; k < N; k++) {
            x[k] = {u(rng), u(rng)};
            re[k] = x[k].real();
            im[k] = x[k].imag();
        }
        EXPECT_EQ(fft(re.data(), im.data(), m), 0);
        auto X = dft(x);
        // The tolerance grows with the size, 1e-8 N, so 5.12e-6 at N = 512.
        const double tol = 1e-9 * static_cast<double>(N) * 10;
        for (size_t q = 0; q < N; q++) {
            EXPECT_NEAR(re[q], X[q].real(), tol) << "m " << m << " q " << q;
            EXPECT_NEAR(im[q], X[q].imag(), tol) << "m " << m << " q " << q;
        }
        // Back: the inverse is conj(fft(conj(X))) / N.
        for (size_t q = 0; q < N; q++) im[q] = -im[q];
        fft(re.data(), im.data(), m);
        for (size_t k = 0; k < N; k++) {
            EXPECT_NEAR(re[k] / static_cast<double>(N), x[k].real(), 1e-9) << "m " << m << " k " << k;
            EXPECT_NEAR(-im[k] / static_cast<double>(N), x[k].imag(), 1e-9) << "m " << m << " k " << k;
        }
    }
}

TEST(Fft, KnownTransforms) {
    const int m = 4, N = 16;
    struct Case {
        const char *name;
        // The case lambdas capture nothing, so they convert to these function pointers. N is a
        // constant and needs no capture.
        std::complex<double> (*x)(int k);
        std::complex<double> (*X)(int q);
    } cases[] = {
        {"impulse", [](int k) { return std::complex<double>(k == 0 ? 1 : 0, 0); },
         [](int) { return std::complex<double>(1, 0); }},
        {"constant", [](int) { return std::complex<double>(1, 0); },
         [](int q) { return std::complex<double>(q == 0 ? N : 0, 0); }},
        {"first harmonic", [](int k) { return std::polar(1.0, 2 * kPi * k / N); },
         [](int q) { return std::complex<double>(q == 1 ? N : 0, 0); }},
    };
    for (const Case &c : cases) {
        double re[N], im[N];
        for (int k = 0; k < N; k++) {
            re[k] = c.x(k).real();
            im[k] = c.x(k).imag();
        }
        fft(re, im, m);
        for (int q = 0; q < N; q++) {
            EXPECT_NEAR(re[q], c.X(q).real(), 1e-12) << c.name << " " << q;
            EXPECT_NEAR(im[q], c.X(q).imag(), 1e-12) << c.name << " " << q;
        }
    }
    // m = 0 leaves the single point; exponents whose point count does not fit 32 bits
    // leave the arrays alone.
    for (int bad : {0, -1, 31, 40}) {
        double re[2] = {3, 4}, im[2] = {-5, 6};
        // fft returns 0 even when it leaves the arrays untouched.
        EXPECT_EQ(fft(re, im, bad), 0);
        EXPECT_EQ(re[0], 3);
        EXPECT_EQ(im[0], -5);
        EXPECT_EQ(re[1], 4);
    }
}

}  // namespace
