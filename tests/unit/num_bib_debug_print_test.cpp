/*
 * Checks the debug printers that write integer and double vectors, square matrix windows and
 * matrix rows with a vector column to std::cout, by redirecting the stream into a string and
 * comparing the exact text. Each case builds small arrays on the stack, calls a printer with an
 * inclusive index range lo..hi and expects a title line, the entry lines and one blank line. A
 * range with hi below lo prints only the title, an empty entry line and the blank line.
 * CoutCapture restores the buffer and format when it goes out of scope, so every case starts from
 * the default stream state.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "num_bib/num_bib.h"

namespace {

// Captures what a printer writes to std::cout and restores the stream's format afterwards
// unless asked to keep it.
class CoutCapture {
  public:
    // Members are initialised in declaration order, buf_ first, so buf_ exists when its rdbuf is
    // handed to std::cout; the flags are read after the swap, which does not change them.
    CoutCapture()
        : old_(std::cout.rdbuf(buf_.rdbuf())), flags_(std::cout.flags()), prec_(std::cout.precision()) {}
    // Puts the original buffer back before buf_ is destroyed, so std::cout never points at a dead
    // buffer, and undoes any fixed notation a double printer left behind.
    ~CoutCapture() {
        std::cout.rdbuf(old_);
        std::cout.flags(flags_);
        std::cout.precision(prec_);
    }
    std::string text() const { return buf_.str(); }
    // Empties the captured text but keeps the stream's format, which lets a test see the format a
    // printer left behind.
    void clear() { buf_.str(""); }

  private:
    std::ostringstream buf_;
    std::streambuf *old_;
    std::ios::fmtflags flags_;
    std::streamsize prec_;
};

TEST(DebugPrinters, VectorsOnOneLineThenAnEmptyLine) {
    int iv[] = {5, 1, -20, 1234, 7};
    double dv[] = {0, 3.14159265, -12.5, 100.25};
    struct Case {
        const char *name;
        int lo, hi;
        bool is_double;
        std::string expected;
    } cases[] = {
        {"ints", 1, 3, false, "ints\n  1  -20  1234  \n\n"},
        {"one int", 4, 4, false, "one int\n  7  \n\n"},
        {"no ints", 3, 2, false, "no ints\n\n\n"},
        {"doubles", 1, 3, true, "doubles\n 3.141593  -12.500000  100.250000  \n\n"},
        {"one double", 0, 0, true, "one double\n 0.000000  \n\n"},
        {"no doubles", 2, 1, true, "no doubles\n\n\n"},
    };
    for (const Case &c : cases) {
        CoutCapture cap;
        if (c.is_double)
            Print_dVector(c.lo, c.hi, dv, c.name);
        else
            Print_iVector(c.lo, c.hi, iv, c.name);
        EXPECT_EQ(cap.text(), c.expected) << c.name;
    }
}

TEST(DebugPrinters, SquareMatrixWindowsWithRowIndices) {
    int irows[3][3] = {{1, 2, 3}, {4, -555, 6}, {7, 8, 9}};
    int *im[3] = {irows[0], irows[1], irows[2]};
    double drows[3][3] = {{0.5, 1, 2}, {3, 4.125, -5}, {6, 7, 8}};
    double *dm[3] = {drows[0], drows[1], drows[2]};
    {
        CoutCapture cap;
        // The same lo..hi bounds both rows and columns, so rows 1..2 show columns 1..2 only, each
        // row led by its index and a colon.
        Print_iMatrix(1, 2, im, "I");
        EXPECT_EQ(cap.text(), "I\n  1:  -555    6  \n  2:    8    9  \n\n");
    }
    {
        CoutCapture cap;
        Print_dMatrix(0, 1, dm, "D");
        EXPECT_EQ(cap.text(), "D\n  0:   0.500000   1.000000  \n  1:   3.000000   4.125000  \n\n");
    }
    {
        CoutCapture cap;
        Print_iMatrix(2, 1, im, "empty");
        Print_dMatrix(2, 1, dm, "empty");
        EXPECT_EQ(cap.text(), "empty\n\nempty\n\n");
    }
}

TEST(DebugPrinters, MatrixWithVectorColumn) {
    int irows[2][2] = {{1, 2}, {3, 4}};
    int *im[2] = {irows[0], irows[1]};
    int iv[2] = {-17, 12345};
    double drows[2][2] = {{1.5, -2}, {0, 10}};
    double *dm[2] = {drows[0], drows[1]};
    double dv[2] = {2.5, -0.125};
    {
        CoutCapture cap;
        // Each row prints its matrix window, then a bar and the vector entry of that row; with lo
        // = hi = 1 only dm[1][1] (10) and dv[1] (-0.125) appear.
        Print_iMatrixVector(0, 1, im, iv, "IV");
        EXPECT_EQ(cap.text(), "IV\n  0:    1    2    |  -17 \n  1:    3    4    |  12345 \n\n");
    }
    {
        CoutCapture cap;
        Print_dMatrixVector(1, 1, dm, dv, "DV");
        EXPECT_EQ(cap.text(), "DV\n  1:  10.000000        |  -0.125000 \n\n");
    }
}

TEST(DebugPrinters, DoublePrintersLeaveStandardOutputInFixedNotation) {
    using Printer = void (*)();
    // Static storage lets the captureless lambdas below use the arrays and still convert to plain
    // function pointers.
    static double v[1] = {1};
    static double *m[1] = {v};
    // clang-format off
    Printer printers[] = {
        [] { Print_dVector(0, 0, v, "v"); },
        [] { Print_dMatrix(0, 0, m, "m"); },
        [] { Print_dMatrixVector(0, 0, m, v, "mv"); },
    };
    // clang-format on
    for (Printer p : printers) {
        CoutCapture cap;
        // Before the printer the default format gives 0.25 and 1e+20; afterwards the same kind of
        // values show six fixed decimals, proving the printer set fixed notation and left it.
        std::cout << 0.25 << ' ' << 1e20 << '\n';
        EXPECT_EQ(cap.text(), "0.25 1e+20\n");  // the default format before
        p();
        cap.clear();
        std::cout << 0.25 << ' ' << 2.0 << '\n';
        EXPECT_EQ(cap.text(), "0.250000 2.000000\n");
    }
    // The integer printers leave the format alone.
    CoutCapture cap;
    int iv[1] = {1};
    int *im[1] = {iv};
    Print_iVector(0, 0, iv, "i");
    Print_iMatrixVector(0, 0, im, iv, "i");
    cap.clear();
    std::cout << 0.25;
    EXPECT_EQ(cap.text(), "0.25");
}

TEST(DebugPrinters, NullTitleKeepsTheStreamUsable) {
    int iv[1] = {3};
    CoutCapture cap;
    // A null title prints as an empty first line, and the stream must stay good so that later
    // output still appears.
    Print_iVector(0, 0, iv, nullptr);
    EXPECT_TRUE(std::cout.good());
    EXPECT_EQ(cap.text(), "\n  3  \n\n");
}

}  // namespace
