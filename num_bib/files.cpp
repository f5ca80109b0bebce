// File, directory, clipboard and file-time routines.
#include <FreeImage.h>
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "exit_status.h"
#include "num_bib.h"

namespace {

// The line's leading unsigned decimal number (white space before it skipped). A number
// too large for 32 bits matches no record.
bool leading_number(const char *line, unsigned long long &value) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    while (*p && std::isspace(*p)) p++;
    if (!std::isdigit(*p)) return false;
    unsigned long long v = 0;
    for (; std::isdigit(*p); p++) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > UINT_MAX) v = static_cast<unsigned long long>(UINT_MAX) + 1;
    }
    value = v;
    return true;
}

// One decimal field of the EXIF date (already cut at its end); false when it does not
// begin with a number.
bool date_field(const char *text, int &value) {
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = static_cast<int>(v);
    return true;
}

// True when the six fields name a moment that exists: month 1..12, a day of that month
// (leap years by the Gregorian rule), hour 0..23, minute and second 0..59. The year is
// the four-digit EXIF year, 1 to 9999.
bool valid_date(const int field[6]) {
    const int year = field[0], month = field[1], day = field[2];
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = days[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > last) return false;
    return field[3] >= 0 && field[3] <= 23 && field[4] >= 0 && field[4] <= 59 && field[5] >= 0 &&
           field[5] <= 59;
}

void print_time_failure() {
    std::printf("nb816: Terminal failure: Unable to read system time\n");
    std::fflush(stdout);
}

}  // namespace

int mark_out(FILE *f, unsigned int record) {
    std::rewind(f);
    long long counter = 0;
    char line[512];
    for (;;) {
        counter++;
        if (!std::fgets(line, sizeof line, f)) break;
        unsigned long long number = 0;
        if (!leading_number(line, number) || number != record) continue;
        long pos = std::ftell(f);
        std::fflush(f);
        // A line that ends less than 42 bytes into the file has no mark column: a seek
        // before the start would fail and the mark would land behind the line instead.
        if (pos >= 42 && std::fseek(f, pos - 42, SEEK_SET) == 0) {
            std::clearerr(f);
            std::fputc('x', f);
            std::fflush(f);
        }
        return 0;
    }
    std::printf(" Fehler in Memory-Datei\n");
    std::fflush(stdout);
    std::printf("        in Zeile: %lld\n", counter);
    std::fflush(stdout);
    std::printf("%u         in Memory-Datei nicht gefunden\n", record);
    std::fflush(stdout);
    std::exit(kExitFailed);
}

int open_without_waiting(const char *path, int flags, mode_t *mode) {
    if (!path) return -1;
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    *mode = st.st_mode;
    return fd;
}

bool file_exist(const char *path) {
    mode_t mode;
    int fd = open_without_waiting(path, O_RDONLY, &mode);
    if (fd < 0) return false;
    close(fd);
    // A folder opens for reading here but is no file.
    return !S_ISDIR(mode);
}

int open_regular_file(const char *path) {
    mode_t mode;
    int fd = open_without_waiting(path, O_RDONLY, &mode);
    if (fd < 0) return -1;
    if (!S_ISREG(mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file never block anyway; the flag goes so that the descriptor
    // behaves as a plain open's would.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

FILE *fopen_regular(const char *path) {
    int fd = open_regular_file(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

int SetFileTimeToExifTime(const char *image, const char *target) {
    if (!image || !target) return 0;
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(image, 0);
    if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(image);
    if (fif == FIF_UNKNOWN) return 0;
    if (!FreeImage_FIFSupportsReading(fif)) return 0;
    FIBITMAP *dib = FreeImage_Load(fif, image, FIF_LOAD_NOPIXELS);
    if (!dib) return 0;
    FITAG *tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_EXIF, dib, "DateTimeOriginal", &tag) || !tag) {
        std::printf("nb751: Terminal failure: Unable to read from %s.\n", image);
        std::fflush(stdout);
        FreeImage_Unload(dib);
        return 0;
    }
    // The tag's bytes, cut to 511 characters and ended at their first zero.
    char text[512] = {0};
    const void *value = FreeImage_GetTagValue(tag);
    size_t length = FreeImage_GetTagLength(tag);
    if (value) std::memcpy(text, value, length < sizeof text - 1 ? length : sizeof text - 1);
    FreeImage_Unload(dib);

    if (std::strlen(text) < 19) return 0;
    for (int cut : {4, 7, 10, 13, 16, 19}) text[cut] = '\0';
    int field[6];
    const int start[6] = {0, 5, 8, 11, 14, 17};
    for (int k = 0; k < 6; k++)
        if (!date_field(text + start[k], field[k])) return 0;
    if (field[0] == 0) return 0;

    // mktime would quietly turn a month 13, a day 0, a 30 February or an hour 25 into
    // another date: such a date fails as a conversion does.
    if (!valid_date(field)) {
        print_time_failure();
        return 0;
    }

    // The capture date is local time of the machine's zone; its daylight-saving rule for
    // that date applies (a time in the hour the clocks skip is taken as the zone's rule
    // reads it, as a valid moment).
    std::tm when{};
    when.tm_year = field[0] - 1900;
    when.tm_mon = field[1] - 1;
    when.tm_mday = field[2];
    when.tm_hour = field[3];
    when.tm_min = field[4];
    when.tm_sec = field[5];
    when.tm_isdst = -1;
    errno = 0;
    std::time_t t = std::mktime(&when);
    if (t == static_cast<std::time_t>(-1) && errno != 0) {
        print_time_failure();
        return 0;
    }

    int fd = open(target, O_RDWR);
    if (fd < 0) {
        std::printf("nb845: Terminal failure: Unable to open file \"%s\" for read/write.\n", target);
        std::fflush(stdout);
        return 0;
    }
    // Linux keeps no settable creation time: only the last-access and last-write times
    // take the capture date (utimensat on the open descriptor).
    struct stat before;
    const bool had_times = fstat(fd, &before) == 0;
    struct timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    if (futimens(fd, times) != 0) {
        std::printf("nb857: Terminal failure: Unable to finish SetFileTime for \"%s\".\n", target);
        std::fflush(stdout);
        close(fd);
        return 0;
    }
    // A file system stores only its own range of times and clamps the rest without an
    // error (ext4 nothing before 13 December 1901): the times are read back, and a date
    // that was not stored as asked fails as a conversion does, with the previous times
    // put back.
    struct stat after;
    if (fstat(fd, &after) != 0 || after.st_mtim.tv_sec != t || after.st_mtim.tv_nsec != 0 ||
        after.st_atim.tv_sec != t || after.st_atim.tv_nsec != 0) {
        if (had_times) {
            const struct timespec previous[2] = {before.st_atim, before.st_mtim};
            futimens(fd, previous);
        }
        close(fd);
        print_time_failure();
        return 0;
    }
    close(fd);
    return 1;
}

bool MakeDirTree(const char *path) {
    if (!path || !*path) return false;
    const std::string whole(path);
    auto make_level = [](const std::string &level) {
        struct stat st;
        if (level.empty()) return;
        if (stat(level.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
        mkdir(level.c_str(), 0777);  // a failure here shows in the final result
    };
    size_t first = whole[0] == '/' ? 1 : 0;  // the root needs no creating
    for (size_t i = first; i < whole.size(); i++)
        if (whole[i] == '/') make_level(whole.substr(0, i));
    if (whole.back() != '/') make_level(whole);
    return chdir(path) == 0;
}

void toClipboard(SDL_Window *owner, const std::string &text) {
    (void)owner;  // SDL's clipboard belongs to the video subsystem, not to one window
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;  // no clipboard to open
    SDL_SetClipboardText(text.c_str());
}

void fromClipboard(SDL_Window *owner, std::string &text) {
    (void)owner;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;  // no clipboard to open: the string stays
    char *clip = SDL_GetClipboardText();
    if (!clip) return;
    // A clipboard without text reads as an empty text.
    text.assign(clip);
    SDL_free(clip);
}
