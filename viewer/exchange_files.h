// The result, settings and calibration files shared with the parent program.
#pragma once

#include <cstdio>

// Reads one line of an open text file into buffer (limit bytes): at most limit - 1
// characters, up to and including a newline, then a terminating zero. Returns the
// number of characters stored; 0 at the end of the file or when limit is 1 or less
// (nothing is read then). A longer line comes back in pieces on successive calls.
int getline(FILE *file, char *buffer, int limit);

void read_settings(void);     // settings file from exepath
void read_calibration(void);  // monitor calibration file from imagepath
void My_Quit(void);           // exit handler: writes the files, shuts the libraries down

// ---- The steps behind them, each on an explicit path ----

// Both readers read only a regular file: a FIFO, a device or a folder counts as a file
// that cannot be opened (never waited on).
// Reads a settings file into the globals. Returns true when its version line was
// right (UseConfig is then set). A stored client size larger than the screen
// (screen_w x screen_h, 0 when unknown) is brought down to it, never below the preview.
bool read_settings_file(const char *path, int screen_w, int screen_h);
// Reads a monitor calibration file into the four calibration values and clamps them
// to 0..1. Returns false when the file could not be opened (values unchanged).
bool read_calibration_file(const char *path);

// Each writer replaces the file as a whole: it writes the temporary file NAME.tmp
// beside it and renames it over the file. A symbolic link stays a link (the file it
// names is replaced), and the old file's mode stays. A folder that takes no new file
// while the file itself may be read and written: the file is written in place, the old
// bytes put back when a write fails. Returns false when the file could not be written:
// a folder, FIFO or device in its place, a file this user may not write (or, in such a
// folder, not read), a full disk or a file size limit; the old file then keeps its
// content.
bool write_result_file(const char *path);
bool write_calibration_file(const char *path);
// screen_w and screen_h bound the stored window rectangle's right and bottom edges.
bool write_settings_file(const char *path, int screen_w, int screen_h);

// ---- The settings file's lines ----

// The version line that starts a settings file.
extern const char SettingsVersion[];

// The 28 lines that follow it, each "key value", written and read from one table. The
// reader takes the lines by position (the key word is not looked at); a line without a
// readable value leaves its variable as it is.
enum class SettingKind {
    integer,        // "%d": a number held to lo..hi
    word,           // "%u" into an int: a minus sign wraps as the unsigned conversion does
    flag,           // "%u" into a one-byte switch: 1 for a number that is not 0
    real,           // "%f"
    centre_row,     // the preview centre's row in the window, HP / 2 + DH (number: DH)
    centre_column,  // the preview centre's column, WP / 2 + DW (number: DW); after it the
                    // window is fitted to the screen and the preview placed within it
};
// How the writer bounds a window-rectangle edge: at least 0, or at most the screen's
// width or height (when known).
enum class ScreenBound { none, not_negative, screen_width, screen_height };

struct SettingLine {
    const char *key;
    SettingKind kind;
    int *number;          // integer, word and the centres
    unsigned char *byte;  // flag
    float *real;          // real
    long long lo, hi;     // integer and the centres: the range a read number is held to
    ScreenBound bound;    // integer: the writer's bound
};
constexpr int kSettingLineCount = 28;
extern const SettingLine kSettingLines[kSettingLineCount];
