// The utility library: named allocation, and general routines.
#pragma once

#include <cstdint>

// ---- Named allocation ----
// Every New_ function returns a usable array or ends the process with status 1 after
// writing "Memory allocation error. Not enough memory for allocation: <name>".
bool *New_bVector(int n, const char *name);
int *New_iVector(int n, const char *name);
float *New_fVector(int n, const char *name);
double *New_dVector(int n, const char *name);
unsigned char *New_cVector(int n, const char *name);
uint16_t *New_sVector(int n, const char *name);
int **New_iMatrix(int rows, int cols, const char *name);
float **New_fMatrix(int rows, int cols, const char *name);
double **New_dMatrix(int rows, int cols, const char *name);
unsigned char **New_cMatrix(int rows, int cols, const char *name);
uint16_t **New_sMatrix(int rows, int cols, const char *name);
int ***New_iBlock(int planes, int rows, int cols, const char *name);

void Delete_bVector(bool *v);
void Delete_iVector(int *v);
void Delete_fVector(float *v);
void Delete_dVector(double *v);
void Delete_cVector(unsigned char *v);
void Delete_sVector(uint16_t *v);
void Delete_iMatrix(int rows, int **m);
void Delete_fMatrix(int rows, float **m);
void Delete_dMatrix(int rows, double **m);
void Delete_cMatrix(int rows, unsigned char **m);
void Delete_sMatrix(int rows, uint16_t **m);
void Delete_iBlock(int planes, int rows, int ***b);

// Text of the last error asked for; code 1 fills in the allocation-failure text.
char *getmessage(int code);

// An allocation that fails on a thread other than the one that loaded the program
// prints its line once and parks that thread; the main thread ends the process with
// status 1 when it next calls nb_end_if_failed().
bool nb_failure_pending();
void nb_end_if_failed();

// ---- General routines ----
#include <sys/types.h>

#include <cstdio>
#include <string>

struct FIBITMAP;
struct SDL_Window;

// Debug printers: write a window lo..hi (both inclusive) of a vector, of a square window
// of a row-pointer matrix, or of such a matrix with an extra vector column, to standard
// output. The double forms switch standard output to fixed notation with a shown decimal
// point for good. A null title is written as an empty title.
void Print_iVector(int lo, int hi, const int *v, const char *title);
void Print_dVector(int lo, int hi, const double *v, const char *title);
void Print_iMatrix(int lo, int hi, int *const *m, const char *title);
void Print_dMatrix(int lo, int hi, double *const *m, const char *title);
void Print_iMatrixVector(int lo, int hi, int *const *m, const int *v, const char *title);
void Print_dMatrixVector(int lo, int hi, double *const *m, const double *v, const char *title);

// Strings and paths (zero-terminated 8-bit texts).
char *to_lowerchar(char *s);  // A..Z to a..z in place; returns s
void to_lowervoid(char *s);
void to_slash(char *s);  // every backslash becomes a slash
// Last occurrence of pattern in s (overlapping occurrences count); null when none or
// when the pattern is empty.
char *strrstr(const char *s, const char *pattern);
// The n-th occurrence of c counted from the end of s; n = 0 gives the terminator; null
// when there are fewer than n or n < 0. Characters compare as signed 8-bit values.
char *strrnchr(const char *s, int c, int n);
// Copy of src into dest with the last occurrence of pattern replaced; returns dest.
char *strrreplace(const char *src, const char *pattern, const char *replacement, char *dest);

// Files, directories, clipboard and file times.
// Writes 'x' 42 bytes before the end of the line that begins with the record number;
// ends the process with status 1 when no line does.
int mark_out(FILE *f, unsigned int record);
// Opens path with flags (O_RDONLY, O_WRONLY, ...) and O_NONBLOCK and O_CLOEXEC added, so
// that the open never waits (a FIFO without a partner, a device), and reads the file's
// type from the open descriptor, so that the type told is that of the file opened.
// Returns the descriptor, still non-blocking, with the st_mode of fstat in *mode; -1,
// nothing left open, for a null path, a failed open (errno as open sets it) or a type
// that cannot be read (errno EINVAL).
int open_without_waiting(const char *path, int flags, mode_t *mode);
// True when path names a file that opens for reading; a folder is no file. Never waits
// on a FIFO or a device.
bool file_exist(const char *path);
// Opens path for reading only when it is a regular file: the open never blocks (a FIFO
// without a writer, a device), and the type is checked on the open descriptor. Returns
// the descriptor (blocking reads, close-on-exec), or -1 for anything that is not a
// regular file (errno EINVAL) or cannot be opened (errno as open sets it).
int open_regular_file(const char *path);
// The same as a stdio stream opened "r"; null for anything that is not a regular file.
FILE *fopen_regular(const char *path);
// Sets the access and modification times of target to the EXIF capture date of image
// (local time). 1 on success, 0 on failure.
int SetFileTimeToExifTime(const char *image, const char *target);
// Creates every missing level of a '/'-separated path and makes it the current
// directory; true when that succeeded.
bool MakeDirTree(const char *path);
void toClipboard(SDL_Window *owner, const std::string &text);
void fromClipboard(SDL_Window *owner, std::string &text);

// Pixel routines on 24-bit pixels (three bytes in image order).
struct Pixel {
    unsigned char c[3];
};
void pixel_copy_imatopix(Pixel &p, const unsigned char *ima);
void pixel_mean_imatopix(Pixel &p, const unsigned char *a, const unsigned char *b);
int pixel_diff_pixpix(const Pixel &a, const Pixel &b);
int pixel_mult_pixpix(const Pixel &a, const Pixel &b);
void pixel_copy_imatoima(unsigned char *dst, const unsigned char *src);
void pixel_copy_pixtoima(unsigned char *ima, const Pixel &p);
void pixel_add_inttoima(unsigned char *ima, int v);
void pixel_mult_inttoima(unsigned char *ima, int offset, int gain);
void pixel_copy_pixtopix(Pixel &dst, const Pixel &src);

// Numeric routines.
double raico(double x, double r);  // raised-cosine pulse; ends with status 1 for r outside 0..1
int regression(const float *y, float *fit, const int *mask, int first, int step, int end, double *error,
               int type);
float median_filter(const float *x, int n, float *work, int w, int center);
int fft(double *re, double *im, int m);  // in-place forward transform of 2^m points

// Image resamplers: region WI x HI of a 24-bit source into the first rows and columns of a
// 24-bit target. method 0 nearest, 1 bilinear, 2 cubic (rescale only); fit 0 keeps the
// aspect ratio, 1 stretches. The work buffer (array, width, height) belongs to the caller.
int rescale(FIBITMAP *src, int WI, int HI, FIBITMAP *dst, int WO_USE, int HO_USE, unsigned short **work,
            int *work_w, int *work_h, int method, int fit);
int rescale_rs(FIBITMAP *src, int WI, int HI, FIBITMAP *dst, int WO_USE, int HO_USE, unsigned short **work,
               int *work_w, int *work_h, int method, int fit, float angle, float zoom, unsigned char fill0,
               unsigned char fill1, unsigned char fill2);
