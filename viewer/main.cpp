/*
 * Entry point: hands the command line unchanged to quelta_main and returns its result.
 */
#include "viewer/quelta_image_viewer.h"

int main(int argc, char **argv) { return quelta_main(argc, argv); }
