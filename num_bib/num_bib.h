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
