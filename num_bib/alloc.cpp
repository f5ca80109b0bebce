/*
 * Allocates and frees the library's vectors, row-pointer matrices and three-level int blocks, and
 * turns a failed or impossible allocation into a reported end of the process. Every New_ function
 * goes through alloc_array, which rejects negative counts and byte sizes beyond size_t, uses
 * nothrow new and calls fail on either failure. fail prints the allocation message once per
 * process under a mutex, then exits on the thread that ran this file's static initialisation and
 * parks any other thread, which nb_failure_pending and nb_end_if_failed let that thread notice.
 * Matrices and blocks must be freed with the matching Delete_ function and the same row and plane
 * counts.
 */
#include "num_bib.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "exit_status.h"

namespace {

// Shared buffer returned by getmessage; static, so it holds an empty string until code 1 first
// fills it.
char message[512];

const char kAllocText[] = "Memory allocation error. Not enough memory for allocation: ";

// Set during static initialisation, so it names the thread that ran it.
const std::thread::id main_thread = std::this_thread::get_id();
std::mutex failure_mutex;
std::atomic<bool> failure_reported{false};

// Only the first failure prints; a second failing thread skips the print and goes straight to exit
// or parking.
[[noreturn]] void fail(const char *name) {
    {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure_reported.load()) {
            std::printf("%s%s\n", getmessage(1), name ? name : "");
            std::fflush(stdout);
            failure_reported.store(true);
        }
    }
    // std::exit runs the exit handlers and hands kExitFailed to the parent program.
    if (std::this_thread::get_id() == main_thread) std::exit(kExitFailed);
    // A worker must not run the exit handlers beside the drawing thread: park it and
    // let the main thread end the process.
    for (;;) pause();
}

template <typename T>
T *alloc_array(int n, const char *name) {
    // Rejects a negative n and any count whose byte size would wrap size_t; n == 0 passes and
    // yields a zero-length array that delete[] accepts.
    if (n < 0 || static_cast<size_t>(n) > std::numeric_limits<size_t>::max() / sizeof(T)) fail(name);
    T *p = new (std::nothrow) T[static_cast<size_t>(n)];
    if (!p) fail(name);
    return p;
}

template <typename T>
T **alloc_matrix(int rows, int cols, const char *name) {
    // Row pointers first, then one separate array per row, so m[r][c] addresses element c of row
    // r.
    T **m = alloc_array<T *>(rows, name);
    for (int r = 0; r < rows; r++) {
        m[r] = nullptr;
        m[r] = alloc_array<T>(cols, name);
    }
    return m;
}

template <typename T>
void free_matrix(int rows, T **m) {
    if (!m) return;
    // Rows are freed from the last to the first, then the pointer array; rows must match the count
    // used when allocating.
    for (int r = rows - 1; r >= 0; r--) delete[] m[r];
    delete[] m;
}

}  // namespace

char *getmessage(int code) {
    // Only code 1 refills the buffer; any other code returns whatever it last held.
    if (code == 1) std::memcpy(message, kAllocText, sizeof(kAllocText));
    return message;
}

// Lets the main thread learn that a worker failed and is parked.
bool nb_failure_pending() { return failure_reported.load(); }

void nb_end_if_failed() {
    if (failure_reported.load()) std::exit(kExitFailed);
}

bool *New_bVector(int n, const char *name) { return alloc_array<bool>(n, name); }
int *New_iVector(int n, const char *name) { return alloc_array<int>(n, name); }
float *New_fVector(int n, const char *name) { return alloc_array<float>(n, name); }
double *New_dVector(int n, const char *name) { return alloc_array<double>(n, name); }
unsigned char *New_cVector(int n, const char *name) { return alloc_array<unsigned char>(n, name); }
uint16_t *New_sVector(int n, const char *name) { return alloc_array<uint16_t>(n, name); }

int **New_iMatrix(int rows, int cols, const char *name) { return alloc_matrix<int>(rows, cols, name); }
float **New_fMatrix(int rows, int cols, const char *name) { return alloc_matrix<float>(rows, cols, name); }
double **New_dMatrix(int rows, int cols, const char *name) { return alloc_matrix<double>(rows, cols, name); }
unsigned char **New_cMatrix(int rows, int cols, const char *name) {
    return alloc_matrix<unsigned char>(rows, cols, name);
}
uint16_t **New_sMatrix(int rows, int cols, const char *name) {
    return alloc_matrix<uint16_t>(rows, cols, name);
}

// Builds b[p][r][c]: every plane's row-pointer array first, then each row's int array.
int ***New_iBlock(int planes, int rows, int cols, const char *name) {
    int ***b = alloc_array<int **>(planes, name);
    for (int p = 0; p < planes; p++) {
        b[p] = nullptr;
        b[p] = alloc_array<int *>(rows, name);
    }
    for (int p = 0; p < planes; p++) {
        for (int r = 0; r < rows; r++) {
            b[p][r] = nullptr;
            b[p][r] = alloc_array<int>(cols, name);
        }
    }
    return b;
}

void Delete_bVector(bool *v) { delete[] v; }
void Delete_iVector(int *v) { delete[] v; }
void Delete_fVector(float *v) { delete[] v; }
void Delete_dVector(double *v) { delete[] v; }
void Delete_cVector(unsigned char *v) { delete[] v; }
void Delete_sVector(uint16_t *v) { delete[] v; }
void Delete_iMatrix(int rows, int **m) { free_matrix(rows, m); }
void Delete_fMatrix(int rows, float **m) { free_matrix(rows, m); }
void Delete_dMatrix(int rows, double **m) { free_matrix(rows, m); }
void Delete_cMatrix(int rows, unsigned char **m) { free_matrix(rows, m); }
void Delete_sMatrix(int rows, uint16_t **m) { free_matrix(rows, m); }

void Delete_iBlock(int planes, int rows, int ***b) {
    if (!b) return;
    for (int p = planes - 1; p >= 0; p--) {
        // A null plane is skipped here, but its delete[] below is still reached, which is harmless
        // for null.
        if (!b[p]) continue;
        for (int r = rows - 1; r >= 0; r--) delete[] b[p][r];
    }
    for (int p = planes - 1; p >= 0; p--) delete[] b[p];
    delete[] b;
}
