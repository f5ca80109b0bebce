#include "viewer/exchange_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "num_bib/exit_status.h"
#include "num_bib/num_bib.h"
#include "num_bib/rounding.h"
#include "platform/platform.h"
#include "tweak/tweak.h"
#include "viewer/globals.h"
#include "viewer/number_text.h"
#include "viewer/panel.h"
#include "viewer/window.h"

const char SettingsVersion[] = "Quelta_Image_Viewer_0.9i1-1";

namespace {

const char kResultName[] = "quelta_shift.txt";
const char kSettingsName[] = "quelta_lomar_config.txt";
const char kCalibrationName[] = "rudezirozo_monitor.txt";

// Largest window client edge used when the screen size is not known.
const int kMaxClientEdge = 16384;
// Window coordinates are kept within the window system's 16-bit range.
const long long kMaxCoordinate = 32767;

// ---- Reading values the way "%*s %d", "%*s %u", "%*s %f" do, without undefined
// behaviour on out-of-range input ----

const char *skip_blanks(const char *p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
    return p;
}

// After the key word and the blanks that follow it; null when the line holds no word.
const char *after_key(const char *line) {
    const char *p = skip_blanks(line);
    if (!*p) return nullptr;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) p++;
    return skip_blanks(p);
}

// The files' calibration values: a bare "0x" reads as 0, as strtof reads it.
void read_float_value(const char *value, float *out) { read_float(value, out, BareHexPrefix::zero); }

// ---- Writing ----

void appendf(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &text, const char *format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) text.append(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

// ---- Replacing a file ----
//
// A file is replaced as a whole: the new text goes into one temporary file per target
// (NAME.tmp beside the file; a run that was killed leaves at most that one, and the
// next run replaces it), flushed to the disk, then renamed over the file. A symbolic
// link stays a link: the file it finally names is replaced. The old file's mode (and,
// where allowed, its owner) goes to the new one. A file this user may not write is left
// as it is, as a plain write would leave it. Where the folder takes no new file but the
// file itself may be read and written, the file is written in place (see
// write_in_place), so that a failed write still leaves the old content.

// The file that path finally names, its symbolic links followed; a link whose target
// does not exist yet gives that target. Empty for a loop of links or an unreadable link.
std::string resolve_links(const std::string &path) {
    std::string name = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
        char target[PATH_MAX];
        ssize_t n = readlink(name.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return "";
        std::string next(target, static_cast<size_t>(n));
        if (next[0] != '/') {
            // Relative to the folder that holds the link.
            size_t slash = name.rfind('/');
            if (slash != std::string::npos) next = name.substr(0, slash + 1) + next;
        }
        name = next;
    }
    return "";
}

// A file limit (ulimit -f) makes a write fail with EFBIG instead of ending the process
// while the temporary file exists.
class FileSizeSignalIgnored {
  public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &old_);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &old_, nullptr); }

  private:
    struct sigaction old_ {};
};

bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return fsync(fd) == 0;
}

// Writes size bytes at offset; returns how many were written before a write failed.
size_t write_at(int fd, const char *data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Reads up to size bytes from the start of the file; false when a read fails.
bool read_start(int fd, std::string &bytes, size_t size) {
    bytes.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, &bytes[done], size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

// The new text written over the old file without truncating it first: the bytes it
// covers are read beforehand, the old tail is cut only once the whole text is written
// and synced, and a write that fails (a file size limit, a full disk, an I/O error)
// has the old bytes put back and the old length restored. A file whose old bytes cannot
// be read is left as it is.
bool write_in_place(const std::string &target, const std::string &text) {
    mode_t mode;
    int fd = open_without_waiting(target.c_str(), O_RDWR | O_NOFOLLOW, &mode);
    if (fd < 0) return false;
    struct stat st;
    std::string old;
    if (!S_ISREG(mode) || fstat(fd, &st) != 0 ||
        !read_start(fd, old, std::min(text.size(), static_cast<size_t>(st.st_size)))) {
        close(fd);
        return false;
    }
    const off_t old_size = st.st_size;
    const off_t new_size = static_cast<off_t>(text.size());
    const size_t written = write_at(fd, text.data(), text.size(), 0);
    bool ok =
        written == text.size() && fsync(fd) == 0 && (old_size <= new_size || ftruncate(fd, new_size) == 0);
    if (!ok) {
        // Only the bytes that reached the file are put back; what lies beyond the old end
        // is cut off again.
        write_at(fd, old.data(), std::min(written, old.size()), 0);
        if (static_cast<off_t>(written) > old_size && ftruncate(fd, old_size) != 0) {
            // nothing more can be done for the file
        }
    }
    if (fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    return ok;
}

bool replace_file(const char *path, const std::string &text) {
    const std::string target = resolve_links(path);
    if (target.empty()) return false;
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    // Only a regular file is replaced (never a folder, a FIFO or a device).
    if (exists && !S_ISREG(old.st_mode)) return false;
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;

    FileSizeSignalIgnored file_size_signal;
    const std::string temporary = target + ".tmp";
    // A stale temporary file goes first, whatever it is: a link planted in its place is
    // never followed, and O_EXCL creates a new file or nothing.
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return exists && write_in_place(target, text);

    if (exists) {
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not allowed for this user: the new file keeps its own owner
        }
        fchmod(fd, old.st_mode & 07777);
    }
    struct stat mine;
    if (fstat(fd, &mine) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = write_all(fd, text);
    if (close(fd) != 0) ok = false;
    // Another run writing the same file may have taken the temporary name meanwhile:
    // only this run's own file is renamed or removed.
    struct stat named;
    if (lstat(temporary.c_str(), &named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)
        return false;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// A fraction for the result file: no quotient without a positive divisor (a preview
// or selection one pixel wide or high, or none at all) gives 0.
double fraction(long long numerator, long long divisor) {
    if (divisor <= 0) return 0.0;
    return static_cast<double>(numerator) / static_cast<double>(divisor);
}

double finite_or_zero(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

// ---- The settings file's lines ----

constexpr SettingLine number_line(const char *key, int *v) {
    return {key, SettingKind::integer, v, nullptr, nullptr, INT_MIN, INT_MAX, ScreenBound::none};
}
constexpr SettingLine word_line(const char *key, int *v) {
    return {key, SettingKind::word, v, nullptr, nullptr, 0, 0, ScreenBound::none};
}
constexpr SettingLine flag_line(const char *key, unsigned char *v) {
    return {key, SettingKind::flag, nullptr, v, nullptr, 0, 0, ScreenBound::none};
}
constexpr SettingLine real_line(const char *key, float *v) {
    return {key, SettingKind::real, nullptr, nullptr, v, 0, 0, ScreenBound::none};
}
constexpr SettingLine centre_line(const char *key, SettingKind kind, int *v) {
    return {key, kind, v, nullptr, nullptr, INT_MIN, INT_MAX, ScreenBound::none};
}
// An edge of the window rectangle (the outer one, in screen coordinates).
constexpr SettingLine edge_line(const char *key, int32_t *v, ScreenBound bound) {
    return {key, SettingKind::integer, v, nullptr, nullptr, -kMaxCoordinate - 1, kMaxCoordinate, bound};
}

// After the MW line: the window no larger than the screen (max_wo x max_ho) and never
// smaller than the preview, and the preview as near its stored place (dw, DH) as the
// window allows.
void fit_window(long long dw, int max_wo, int max_ho) {
    if (WO > max_wo) WO = max_wo;
    if (HO > max_ho) HO = max_ho;
    if (WO < WP) {
        WO = WP;
        DW = 0;
    } else {
        DW = static_cast<int>(clamp_ll(dw, 0, static_cast<long long>(WO) - WP));
    }
    if (HO < HP) {
        HO = HP;
        DH = 0;
    } else {
        DH = static_cast<int>(clamp_ll(DH, 0, static_cast<long long>(HO) - HP));
    }
}

// One line's value (the text after its key; null for none) into its variable.
void read_setting(const SettingLine &line, const char *value, int max_wo, int max_ho) {
    long long v;
    uint32_t u;
    switch (line.kind) {
        case SettingKind::integer:
            if (parse_integer(value, &v)) *line.number = static_cast<int>(clamp_ll(v, line.lo, line.hi));
            break;
        case SettingKind::word:
            if (read_unsigned(value, &u)) *line.number = static_cast<int>(u);
            break;
        case SettingKind::flag:
            if (read_unsigned(value, &u)) *line.byte = u != 0 ? 1 : 0;
            break;
        case SettingKind::real: read_float_value(value, line.real); break;
        case SettingKind::centre_row:
            // Without a number DH stays as it is.
            if (parse_integer(value, &v))
                *line.number = saturate_to_int(clamp_ll(v, line.lo, line.hi) - HP / 2);
            break;
        case SettingKind::centre_column: {
            // Without a number the preview keeps its column DW.
            long long dw = *line.number;
            if (parse_integer(value, &v)) dw = clamp_ll(v, line.lo, line.hi) - WP / 2;
            fit_window(dw, max_wo, max_ho);
            break;
        }
    }
}

void append_setting(std::string &text, const SettingLine &line, int screen_w, int screen_h) {
    switch (line.kind) {
        case SettingKind::integer: {
            long value = *line.number;
            if (line.bound == ScreenBound::not_negative && value < 0) value = 0;
            if (line.bound == ScreenBound::screen_width && screen_w > 0 && value > screen_w) value = screen_w;
            if (line.bound == ScreenBound::screen_height && screen_h > 0 && value > screen_h)
                value = screen_h;
            appendf(text, "%s %ld\n", line.key, value);
            break;
        }
        case SettingKind::word:
            appendf(text, "%s %u\n", line.key, static_cast<unsigned>(*line.number));
            break;
        case SettingKind::flag: appendf(text, "%s %u\n", line.key, static_cast<unsigned>(*line.byte)); break;
        case SettingKind::real: appendf(text, "%s %f\n", line.key, static_cast<double>(*line.real)); break;
        case SettingKind::centre_row: appendf(text, "%s %d\n", line.key, HP / 2 + *line.number); break;
        case SettingKind::centre_column: appendf(text, "%s %d\n", line.key, WP / 2 + *line.number); break;
    }
}

}  // namespace

// clang-format off
const SettingLine kSettingLines[kSettingLineCount] = {
    number_line("AnaglyphColor", &Toggle_A),
    flag_line("BackGroundColor", &Toggle_B),
    number_line("Calibration", &Toggle_C),
    number_line("Disparity", &Toggle_D),
    number_line("Grid", &Toggle_G),
    word_line("Iconification_Help", &Toggle_H),
    number_line("Iconification_Main", &Iconified),
    number_line("Interlaced", &Toggle_I),
    number_line("Display", &Toggle_K),
    number_line("Cutting", &Toggle_M),
    number_line("Deviationreference", &Toggle_Z),
    real_line("white_red", &white_red),
    real_line("white_cya", &white_cya),
    real_line("black_cya", &black_cya),
    real_line("black_red", &black_red),
    number_line("HO", &HO),
    number_line("WO", &WO),
    centre_line("MH", SettingKind::centre_row, &DH),
    centre_line("MW", SettingKind::centre_column, &DW),
    edge_line("left", &rect.left, ScreenBound::not_negative),
    edge_line("right", &rect.right, ScreenBound::screen_width),
    edge_line("top", &rect.top, ScreenBound::not_negative),
    edge_line("bottom", &rect.bottom, ScreenBound::screen_height),
    number_line("PosX", &TwPos[0]),
    number_line("PosY", &TwPos[1]),
    number_line("SizeX", &TwSize[0]),
    number_line("SizeY", &TwSize[1]),
    number_line("ValuesWidth", &Twvalwidth),
};
// clang-format on

int getline(FILE *file, char *buffer, int limit) {
    if (limit <= 1) {
        if (limit == 1) buffer[0] = '\0';
        return 0;
    }
    int n = 0;
    while (n < limit - 1) {
        int c = std::getc(file);
        if (c == EOF) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n;
}

bool read_settings_file(const char *path, int screen_w, int screen_h) {
    FILE *file = fopen_regular(path);  // a FIFO or a device counts as no file
    if (!file) return false;
    char line[128];
    char word[128];
    getline(file, line, sizeof line);
    if (std::sscanf(line, "%127s", word) != 1 || std::strcmp(word, SettingsVersion) != 0) {
        std::fclose(file);
        return false;
    }
    UseConfig = 1;

    // The largest client area that still fits the screen, never below the preview.
    const int fit_w = screen_w > 0 ? screen_w : kMaxClientEdge;
    const int fit_h = screen_h > 0 ? screen_h : kMaxClientEdge;
    const int max_wo = WP > fit_w ? WP : fit_w;
    const int max_ho = HP > fit_h ? HP : fit_h;

    for (const SettingLine &l : kSettingLines) {
        getline(file, line, sizeof line);  // past the end: an empty line
        read_setting(l, after_key(line), max_wo, max_ho);
    }
    std::fclose(file);
    return true;
}

bool read_calibration_file(const char *path) {
    FILE *file = fopen_regular(path);  // a FIFO or a device counts as no file
    if (!file) return false;
    char line[512];
    float *values[4] = {&white_red, &white_cya, &black_cya, &black_red};
    for (float *v : values) {
        getline(file, line, sizeof line);
        read_float_value(line, v);
    }
    std::fclose(file);
    for (float *v : values) {
        if (!(*v >= 0.0f)) *v = 0.0f;
        if (*v > 1.0f) *v = 1.0f;
    }
    return true;
}

void read_settings(void) {
    read_settings_file(path_join(exepath, kSettingsName).c_str(), screen_width(), screen_height());
}

void read_calibration(void) { read_calibration_file(path_join(imagepath, kCalibrationName).c_str()); }

bool write_result_file(const char *path) {
    const long long sel_w = Selection[2], sel_h = Selection[3];
    std::string text;
    appendf(text, "%d\n", sel_w != 0 && sel_h != 0 ? 1 : 0);
    appendf(text, "%f\n", fraction(Shift, WP));
    appendf(text, "%f\n", fraction(Selection[0], static_cast<long long>(WP) - 1));
    appendf(text, "%f\n", fraction(Selection[1], static_cast<long long>(HP) - 1));
    appendf(text, "%f\n", fraction(sel_w - 1, static_cast<long long>(WP) - 1));
    appendf(text, "%f\n", fraction(sel_h - 1, static_cast<long long>(HP) - 1));
    appendf(text, "%f\n", fraction(Curt_L, sel_w - 1));
    appendf(text, "%f\n", fraction(Curt_R, sel_w - 1));
    appendf(text, "%f\n", finite_or_zero(phantogram));
    appendf(text, "%f\n", finite_or_zero(edgewarp));
    appendf(text, "%f\n", finite_or_zero(verticalax));
    appendf(text, "%f\n", finite_or_zero(commontrapez));
    appendf(text, "%f\n", finite_or_zero(symtrapez));
    appendf(text, "%f\n", finite_or_zero(scalingx));
    appendf(text, "%d\n", Toggle_X);
    appendf(text, "%d\n", UserRatio);
    // The flag word: a switch outside its range counts as its default 0 here, so that
    // it cannot spill into the neighbouring bits.
    unsigned iconified = (Iconified == 0 || Iconified == 1) ? static_cast<unsigned>(Iconified) : 0u;
    unsigned lines = (Toggle_Z >= 0 && Toggle_Z <= 2) ? static_cast<unsigned>(Toggle_Z) : 0u;
    appendf(text, "%u\n", (static_cast<unsigned>(Language) & 1u) + 2u * iconified + 4u * lines);
    return replace_file(path, text);
}

bool write_calibration_file(const char *path) {
    std::string text;
    appendf(text, "%5.3f White_Red\n", static_cast<double>(white_red));
    appendf(text, "%5.3f White_Cyan\n", static_cast<double>(white_cya));
    appendf(text, "%5.3f Black_Red\n", static_cast<double>(black_cya));
    appendf(text, "%5.3f Black_Cyan\n", static_cast<double>(black_red));
    return replace_file(path, text);
}

bool write_settings_file(const char *path, int screen_w, int screen_h) {
    std::string text(SettingsVersion);
    text += '\n';
    for (const SettingLine &l : kSettingLines) append_setting(text, l, screen_w, screen_h);
    return replace_file(path, text);
}

void My_Quit(void) {
    static bool ran = false;
    if (ran) return;
    ran = true;

    std::string result_path = path_join(imagepath, kResultName);
    bool result_written = write_result_file(result_path.c_str());
    if (!result_written) {
        std::printf("Unable to write the result file %s\n", result_path.c_str());
        std::fflush(stdout);
    }

    if (Toggle_C == 1) {
        std::string calibration_path = path_join(imagepath, kCalibrationName);
        if (!write_calibration_file(calibration_path.c_str())) {
            std::printf("Unable to write the calibration file %s\n", calibration_path.c_str());
            std::fflush(stdout);
        }
    }

    // A start that ended before the settings file was read leaves it as it is.
    if (SettingsReached) {
        panel_read_back();             // keeps the values without a panel
        get_window_rect(hwnd, &rect);  // keeps rect without a window
        std::string settings_path = path_join(exepath, kSettingsName);
        if (!write_settings_file(settings_path.c_str(), screen_width(), screen_height())) {
            std::printf("Unable to write the settings file %s\n", settings_path.c_str());
            std::fflush(stdout);
        }
    }

    // A window system that failed (its connection lost, the window destroyed from
    // outside) is left alone: shutting the libraries down would call into it again. So is
    // one that a failed start leaves behind: under a lack of memory the renderer's
    // shut-down can wait for good.
    if (window_system_may_shut_down()) {
        TwTerminate();
        if (glcontext) SDL_GL_DeleteContext(glcontext);
        glcontext = nullptr;
        SDL_Quit();
    }

    // A lost result must not look like a success to the parent program.
    if (!result_written) {
        std::fflush(nullptr);
        _exit(kExitFailed);
    }
}
