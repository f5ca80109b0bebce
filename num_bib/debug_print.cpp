// Debug printers: readable dumps of vectors and square matrix windows on standard output.
#include <iomanip>
#include <iostream>

#include "num_bib.h"

namespace {

void write_title(const char *title) {
    // A null title would put standard output into its failed state; write none instead.
    std::cout << (title ? title : "") << std::endl;
}

// The flags stay set on std::cout after the call, so later output of any printer or caller is
// fixed with trailing zeros too.
void set_fixed() { std::cout.setf(std::ios::fixed | std::ios::showpoint); }

void write_int(int v) { std::cout << std::setw(3) << v << "  "; }
// Fixed with six decimals, so 3.5 prints as "3.500000" padded to nine characters; values of 100 or
// more run past the width and shift the columns.
void write_double(double v) { std::cout << std::setw(9) << std::setprecision(6) << v << "  "; }
void write_row_index(int i) { std::cout << std::setw(3) << i << ":  "; }

}  // namespace

// Bounds are inclusive; lo greater than hi prints only the title and blank lines, and the long
// long counter lets hi equal INT_MAX without overflowing.
void Print_iVector(int lo, int hi, const int *v, const char *title) {
    write_title(title);
    for (long long i = lo; i <= hi; i++) write_int(v[i]);
    std::cout << std::endl << std::endl;
}

void Print_dVector(int lo, int hi, const double *v, const char *title) {
    set_fixed();
    write_title(title);
    for (long long i = lo; i <= hi; i++) write_double(v[i]);
    std::cout << std::endl << std::endl;
}

// A square window: rows and columns both run over lo..hi.
void Print_iMatrix(int lo, int hi, int *const *m, const char *title) {
    write_title(title);
    for (long long i = lo; i <= hi; i++) {
        write_row_index(static_cast<int>(i));
        for (long long k = lo; k <= hi; k++) write_int(m[i][k]);
        std::cout << std::endl;
    }
    std::cout << std::endl;
}

void Print_dMatrix(int lo, int hi, double *const *m, const char *title) {
    set_fixed();
    write_title(title);
    for (long long i = lo; i <= hi; i++) {
        write_row_index(static_cast<int>(i));
        for (long long k = lo; k <= hi; k++) write_double(m[i][k]);
        std::cout << std::endl;
    }
    std::cout << std::endl;
}

void Print_iMatrixVector(int lo, int hi, int *const *m, const int *v, const char *title) {
    write_title(title);
    for (long long i = lo; i <= hi; i++) {
        write_row_index(static_cast<int>(i));
        for (long long k = lo; k <= hi; k++) write_int(m[i][k]);
        // setw applies to the separator string, which is already longer, so the vector entry is
        // written at its natural width.
        std::cout << std::setw(3) << "  |  " << v[i] << " " << std::endl;
    }
    std::cout << std::endl;
}

void Print_dMatrixVector(int lo, int hi, double *const *m, const double *v, const char *title) {
    set_fixed();
    write_title(title);
    for (long long i = lo; i <= hi; i++) {
        write_row_index(static_cast<int>(i));
        for (long long k = lo; k <= hi; k++) write_double(m[i][k]);
        // Width and precision again bind to the separator only; the entry keeps fixed notation
        // with six decimals but gets no padding.
        std::cout << std::setw(9) << std::setprecision(6) << "  |  " << v[i] << " " << std::endl;
    }
    std::cout << std::endl;
}
