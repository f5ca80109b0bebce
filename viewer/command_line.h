// The parent's command line: arguments, program directory, preview pair, selection.
#pragma once

// True for the argument counts the viewer accepts (0, 3 or 23 after the program name).
bool argument_count_ok(int count);
// Reads the arguments into the command-line values, the ratio lock and Language.
void read_arguments(int argc, char **argv);
// The image folder argument can be used: neither empty nor longer than the 511-character
// text limit. Returns false after a message (nothing has been read or written then).
bool image_folder_ok(int argc, char **argv);
// exepath from the folder of the program file; in the calibration tool (no arguments)
// imagepath and exepath from the current folder. Returns false after a message when
// that folder cannot be determined or does not fit the text limit.
bool take_program_directory(void);
// Loads and deletes the preview pair (or sets up the calibration tool's area).
// Returns false when the pair is unusable; the message is already written.
bool load_preview_pair(void);
// Selection and curtains from the fractions of the command line.
void place_selection(void);
// FullWidth and FullHeight from FullSize and the start-up output size.
void full_size_limits(void);

// Fractions of the command line (arguments 9 to 15).
extern double ArgFraction[16];
