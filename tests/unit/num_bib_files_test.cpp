/*
 * Tests num_bib's file helpers: marking a record's line in a memory file, checking and opening
 * only regular files without blocking, creating and entering a directory path, copying an image's
 * EXIF capture date into another file's access and write times, and the SDL clipboard calls. The
 * TempDir fixture gives each test a fresh folder under /tmp and restores the current directory,
 * which MakeDirTree changes. Cases that end the process run through run_in_child, whose status and
 * captured output are compared. The EXIF tests save JPEGs with FreeImage, splice in a hand-built
 * APP1 segment, and use ZoneGuard to fix TZ for the local-time conversion.
 */
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "num_bib/num_bib.h"
#include "unit/child_process.h"

namespace {

// A file that cannot be opened gives an empty string, because nothing can be read from the
// unopened buffer.
std::string read_all(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates or truncates the file; binary mode keeps every byte as given.
void write_all(const std::string &p, const std::string &data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// A fresh folder below /tmp, removed with everything in it at the end; the current
// directory is restored as well.
class TempDir : public testing::Test {
  protected:
    // The old directory is recorded so TearDown can leave the temp folder before deleting it;
    // mkdtemp rewrites the XXXXXX in tmpl in place and creates the folder.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        char tmpl[] = "/tmp/numbib_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Leaving first keeps the process out of a directory that is about to be removed; the
        // single quotes hold because mkdtemp's names contain no quote.
        ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    static std::string cwd() {
        char buf[4096];
        // An empty result on failure makes later comparisons fail instead of reading a bad buffer.
        return getcwd(buf, sizeof buf) ? buf : "";
    }
    std::string dir_, old_cwd_;
};

// A record line of the memory file: number, padding and a mark column 42 bytes before the
// end of the line (line break included).
std::string record_line(const std::string &number, size_t length = 70) {
    // The number and a space come first, then filler letters up to length - 1 characters, then the
    // line break, so the line is exactly length bytes; with 70 the mark column is byte 28 of the
    // line.
    std::string line = number + " ";
    while (line.size() < length - 1) line += static_cast<char>('a' + line.size() % 26);
    return line + "\n";
}

using MarkOut = TempDir;

// Each case expects exactly one byte changed, 42 before the end of the matching line. Blanks and
// tabs may lead the number, lines without a number are skipped, and a value beyond 32 bits must
// not match 0 by wrapping.
TEST_F(MarkOut, MarksTheRecordsLineAndNothingElse) {
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        unsigned record;
        size_t marked_line;
    } cases[] = {
        {"third line", {record_line("1"), record_line("2"), record_line("17"), record_line("4")}, 17, 2},
        {"leading blanks", {record_line("1"), record_line("   \t 17"), record_line("170")}, 17, 1},
        {"no number on the first lines",
         {record_line("abc"), "\n", record_line("9"), record_line("8")},
         8,
         3},
        {"number too large for 32 bits", {record_line("4294967296"), record_line("0")}, 0, 1},
        {"longest record number", {record_line("7"), record_line("4294967295")}, 4294967295u, 1},
    };
    for (const Case &c : cases) {
        std::string content;
        size_t line_end = 0;
        for (size_t i = 0; i < c.lines.size(); i++) {
            content += c.lines[i];
            // line_end is the byte offset just past the line that should be marked.
            if (i == c.marked_line) line_end = content.size();
        }
        const std::string p = path("memory.txt");
        write_all(p, content);
        FILE *f = std::fopen(p.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);  // the routine rewinds by itself
        EXPECT_EQ(mark_out(f, c.record), 0) << c.name;
        std::fclose(f);
        std::string expected = content;
        // For the third-line case the lines are 70 bytes each, so line_end is 210 and byte 168
        // becomes 'x'.
        expected[line_end - 42] = 'x';
        EXPECT_EQ(read_all(p), expected) << c.name;
    }
}

TEST_F(MarkOut, LongLinesAreReadInPiecesOfFiveHundredElevenCharacters) {
    // A 600-character line is read as two pieces; the second begins with "5" and matches.
    std::string longline = record_line("1", 600);
    std::string line511 = longline.substr(0, 511);
    // The characters at offsets 511 and 512 become "5 ", so the second 511-character piece starts
    // with a record number; the line stays 600 bytes.
    std::string rest = "5 " + longline.substr(513);
    std::string content = line511 + rest + record_line("9");
    const std::string p = path("memory.txt");
    write_all(p, content);
    FILE *f = std::fopen(p.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mark_out(f, 5), 0);
    std::fclose(f);
    std::string expected = content;
    // The mark lands 42 bytes before the end of the whole 600-byte line, byte 558, inside the
    // second piece.
    expected[600 - 42] = 'x';
    EXPECT_EQ(read_all(p), expected);
}

TEST_F(MarkOut, LineEndingBeforeTheMarkColumnIsLeftAlone) {
    // "3 short\n" is only 8 bytes, shorter than the 42-byte distance, so the record is found, 0 is
    // returned and nothing is written.
    std::string content = "3 short\n" + record_line("4");
    const std::string p = path("memory.txt");
    write_all(p, content);
    FILE *f = std::fopen(p.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mark_out(f, 3), 0);
    std::fclose(f);
    EXPECT_EQ(read_all(p), content);
}

// An absent record prints the two error lines with a line number one past the last line read and
// ends the process with status 1, leaving the file unchanged.
TEST_F(MarkOut, MissingRecordEndsWithStatusOneAndTheGermanLines) {
    struct Case {
        std::string content;
        unsigned record;
        int zeile;
    } cases[] = {
        {record_line("1") + record_line("2"), 77, 3},
        {"", 5, 1},
        // 600 characters are two pieces, then one more line.
        {record_line("1", 600) + record_line("2"), 4000000000u, 4},
    };
    for (const Case &c : cases) {
        const std::string p = path("memory.txt");
        write_all(p, c.content);
        ChildResult r = run_in_child([&] {
            FILE *f = std::fopen(p.c_str(), "r+");
            if (f) mark_out(f, c.record);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, " Fehler in Memory-Datei\n        in Zeile: " + std::to_string(c.zeile) + "\n" +
                             std::to_string(c.record) + "         in Memory-Datei nicht gefunden\n");
        EXPECT_EQ(read_all(p), c.content);
    }
}

using FileExist = TempDir;

// A FIFO without a writer, a device or a folder never holds the caller: file_exist
// answers at once, and only a regular file opens for reading (through a link as well).
TEST_F(FileExist, SpecialFilesNeverBlockAndOnlyRegularFilesOpen) {
    write_all(path("here.txt"), "abc");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(path("fifo").c_str(), path("link-to-fifo").c_str()), 0);
    ASSERT_EQ(symlink(path("here.txt").c_str(), path("link-to-file").c_str()), 0);
    // The checks run in a child so that a blocking open shows up as a signal status instead of
    // hanging the test run.
    const ChildResult r = run_in_child([&] {
        alarm(10);  // a blocking open ends the child with SIGALRM
        // A FIFO counts as existing for file_exist, yet both openers below must refuse it.
        std::printf("exist %d;", file_exist(path("fifo").c_str()) ? 1 : 0);
        for (const std::string &p :
             {path("fifo"), path("link-to-fifo"), std::string("/dev/zero"), dir_, path("missing")}) {
            // Each special path must be refused both by the descriptor opener and by the FILE*
            // opener.
            int fd = open_regular_file(p.c_str());
            std::printf(" %s", fd < 0 ? "refused" : "opened");
            FILE *f = fopen_regular(p.c_str());
            std::printf("/%s", f ? "opened" : "refused");
        }
        for (const std::string &p : {path("here.txt"), path("link-to-file")}) {
            int fd = open_regular_file(p.c_str());
            char buf[8] = {0};
            ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf) : -1;
            // A returned descriptor must not carry O_NONBLOCK, so reads behave as on an ordinary
            // file.
            int blocking = fd >= 0 && !(fcntl(fd, F_GETFL) & O_NONBLOCK);
            // Prints the text read and 1 only when all 3 bytes came back on a blocking descriptor,
            // for the file and for the link to it.
            std::printf(" %s:%d", buf, blocking && n == 3 ? 1 : 0);
            if (fd >= 0) close(fd);
        }
    });
    EXPECT_EQ(r.status, 42) << "a special file blocked the caller";
    EXPECT_EQ(r.out,
              "exist 1; refused/refused refused/refused refused/refused refused/refused refused/refused "
              "abc:1 abc:1");
}

// An empty file counts as existing; a missing file, a missing folder, a folder, an empty string
// and a null pointer all give false.
TEST_F(FileExist, TrueOnlyForFilesThatOpen) {
    write_all(path("here.txt"), "x");
    write_all(path("empty.txt"), "");
    EXPECT_TRUE(file_exist(path("here.txt").c_str()));
    EXPECT_TRUE(file_exist(path("empty.txt").c_str()));
    EXPECT_FALSE(file_exist(path("missing.txt").c_str()));
    EXPECT_FALSE(file_exist(path("nofolder/here.txt").c_str()));
    EXPECT_FALSE(file_exist(dir_.c_str()));  // a folder is no file
    EXPECT_FALSE(file_exist(""));
    EXPECT_FALSE(file_exist(nullptr));
}

using DirTree = TempDir;

// Only "a" exists beforehand; the call must create b and c and leave the process inside a/b/c.
TEST_F(DirTree, CreatesMissingLevelsAndEntersThePath) {
    ASSERT_EQ(mkdir(path("a").c_str(), 0777), 0);
    char abs[512];
    std::snprintf(abs, sizeof abs, "%s/a/b/c", dir_.c_str());
    const std::string before = abs;
    EXPECT_TRUE(MakeDirTree(abs));
    EXPECT_EQ(std::string(abs), before);  // the path text is unchanged
    EXPECT_EQ(cwd(), before);
    struct stat st;
    EXPECT_EQ(stat(path("a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // Relative paths resolve against the directory current at the call; a trailing slash
    // and doubled slashes do no harm.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    char rel[] = "x/y";
    EXPECT_TRUE(MakeDirTree(rel));
    EXPECT_EQ(cwd(), path("x/y"));
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    char rel2[] = "p//q/r/";
    // Doubled and trailing slashes still end in the folder p/q/r.
    EXPECT_TRUE(MakeDirTree(rel2));
    EXPECT_EQ(cwd(), path("p/q/r"));
    // An existing path is simply entered.
    EXPECT_TRUE(MakeDirTree(dir_.c_str()));
    EXPECT_EQ(cwd(), dir_);
}

TEST_F(DirTree, FailureKeepsTheCurrentDirectory) {
    // A regular file in the middle of the path blocks creation; failures, including empty and null
    // paths, must keep the current directory.
    write_all(path("file"), "not a folder");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    const std::string blocked = path("file/sub");
    EXPECT_FALSE(MakeDirTree(blocked.c_str()));
    EXPECT_FALSE(MakeDirTree(""));
    EXPECT_FALSE(MakeDirTree(nullptr));
    EXPECT_EQ(cwd(), dir_);
}

// ---- File times from the EXIF capture date ----

void put16(std::string &s, unsigned v) {
    // Low byte first, matching the "II" little-endian TIFF header built below.
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string &s, unsigned v) {
    // The low 16 bits go first, keeping the 32-bit value little-endian.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// APP1 segment with a little-endian TIFF header, IFD0 holding only the pointer to the
// Exif sub-directory, and that directory holding only DateTimeOriginal.
std::string exif_app1(const std::string &date) {
    // Offsets: the 8-byte header points to IFD0 at 8; IFD0 is a 2-byte count, one 12-byte entry
    // and a 4-byte next offset, ending at 26 where the Exif IFD starts; that one also takes 18
    // bytes and ends at 44, where the date text goes.
    std::string tiff = "II";
    put16(tiff, 42);
    put32(tiff, 8);
    put16(tiff, 1);  // IFD0: one entry
    put16(tiff, 0x8769);
    put16(tiff, 4);  // LONG
    put32(tiff, 1);
    put32(tiff, 26);  // Exif IFD offset
    put32(tiff, 0);
    put16(tiff, 1);  // Exif IFD: one entry
    put16(tiff, 0x9003);
    put16(tiff, 2);  // ASCII
    // The count includes the terminating NUL appended after the date.
    put32(tiff, static_cast<unsigned>(date.size() + 1));
    put32(tiff, 44);  // value offset
    put32(tiff, 0);
    tiff += date;
    tiff += '\0';
    // The explicit length 6 is needed because the literal holds NUL bytes that would otherwise end
    // it.
    std::string payload = std::string("Exif\0\0", 6) + tiff;
    std::string seg = "\xFF\xE1";
    // The JPEG segment length is big-endian and counts its own 2 bytes plus the payload, but not
    // the FF E1 marker.
    unsigned len = static_cast<unsigned>(payload.size() + 2);
    seg += static_cast<char>(len >> 8);
    seg += static_cast<char>(len & 0xFF);
    return seg + payload;
}

// A small JPEG saved by FreeImage, with an EXIF date put in by hand when one is given.
void write_jpeg(const std::string &p, const char *date) {
    FIBITMAP *bmp = FreeImage_Allocate(16, 8, 24);
    ASSERT_NE(bmp, nullptr);
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bmp, p.c_str(), 0));
    FreeImage_Unload(bmp);
    if (!date) return;
    std::string jpeg = read_all(p);
    // The segment goes right after the FF D8 start marker, so it is the first segment in the file.
    ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    jpeg.insert(2, exif_app1(date));
    write_all(p, jpeg);
}

void set_times(const std::string &p, time_t t) {
    // Access and write time both become t with zero nanoseconds; flag 0 follows symbolic links.
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// Runs with the given time zone and restores the previous one.
class ZoneGuard {
  public:
    // Remembers whether TZ was set at all; tzset makes the C time functions pick up the new zone.
    explicit ZoneGuard(const char *tz) {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        // Unsetting when no TZ existed returns to the system default zone instead of leaving TZ
        // set.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_;
    std::string old_;
};

using ExifTime = TempDir;

// The EXIF date is read as local time in TZ: the same wall-clock time gives a moment 7200 seconds
// earlier in Berlin summer time than in UTC, and text after the seconds is ignored. Success prints
// nothing and leaves the target's bytes alone.
TEST_F(ExifTime, CaptureDateAsLocalTimeBecomesAccessAndWriteTime) {
    struct Case {
        const char *zone;
        const char *date;
        time_t expected;
    } cases[] = {
        {"UTC", "2015:07:04 13:05:09", 1436015109},
        {"Europe/Berlin", "2015:07:04 13:05:09", 1436007909},  // summer time, UTC+2
        {"Europe/Berlin", "2015:01:10 08:00:00", 1420873200},  // winter time, UTC+1
        {"UTC", "2015:07:04 13:05:09 and more", 1436015109},   // cut behind the seconds
    };
    for (const Case &c : cases) {
        ZoneGuard zone(c.zone);
        const std::string image = path("photo.jpg"), target = path("target.bmp");
        write_jpeg(image, c.date);
        write_all(target, "target bytes");
        set_times(target, 1000000000);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetFileTimeToExifTime(image.c_str(), target.c_str()), 1) << c.zone << " " << c.date;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.expected) << c.zone << " " << c.date;
        EXPECT_EQ(st.st_atime, c.expected) << c.zone << " " << c.date;
        EXPECT_EQ(read_all(target), "target bytes");
    }
}

TEST_F(ExifTime, FailuresReturnZeroAndLeaveTheTarget) {
    ZoneGuard zone("UTC");
    const std::string target = path("target.bmp");
    const std::string no_exif = path("plain.jpg"), zero = path("zero.jpg"), blank = path("blank.jpg"),
                      short_date = path("short.jpg"), text = path("notes.txt"), good = path("good.jpg"),
                      letters = path("letters.jpg");
    // Only the image without an EXIF block and the missing target print a message; the bad dates,
    // the text file and the missing image fail silently. Every case must leave the target's times
    // at 1000000000.
    write_jpeg(no_exif, nullptr);
    write_jpeg(zero, "0000:00:00 00:00:00");
    write_jpeg(blank, "    :  :     :  :  ");
    write_jpeg(short_date, "2015:07:04 13:05");
    write_jpeg(letters, "2015:07:xx 13:05:09");
    write_jpeg(good, "2015:07:04 13:05:09");
    write_all(text, "no image at all");
    struct Case {
        std::string image, target, out;
    } cases[] = {
        {no_exif, target, "nb751: Terminal failure: Unable to read from " + no_exif + ".\n"},
        {zero, target, ""},
        {blank, target, ""},
        {short_date, target, ""},
        {letters, target, ""},
        {text, target, ""},
        {path("missing.jpg"), target, ""},
        {good, path("missing.bmp"),
         "nb845: Terminal failure: Unable to open file \"" + path("missing.bmp") + "\" for read/write.\n"},
    };
    for (const Case &c : cases) {
        write_all(target, "target bytes");
        set_times(target, 1000000000);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetFileTimeToExifTime(c.image.c_str(), c.target.c_str()), 0) << c.image;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.image;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1000000000) << c.image;
        EXPECT_EQ(st.st_atime, 1000000000) << c.image;
    }
    EXPECT_FALSE(file_exist(path("missing.bmp").c_str()));  // never created
}

// True when the file system under p stores the time t exactly (ext4 clamps times before
// 13 December 1901 20:45:52 UTC and after 2446; tmpfs keeps them).
bool file_system_stores(const std::string &p, time_t t) {
    // The probe sets a time, reads it back and removes the file, so the answer reflects the file
    // system under the temp folder.
    write_all(p, "probe");
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    struct stat st;
    const bool stored = utimensat(AT_FDCWD, p.c_str(), ts, 0) == 0 && stat(p.c_str(), &st) == 0 &&
                        st.st_mtime == t && st.st_atime == t;
    std::remove(p.c_str());
    return stored;
}

// The moment of a valid EXIF date read as UTC.
time_t utc_moment(const char *date) {
    std::tm tm{};
    EXPECT_EQ(std::sscanf(date, "%d:%d:%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                          &tm.tm_min, &tm.tm_sec),
              6);
    // struct tm counts years from 1900 and months from 0; timegm then reads the fields as UTC
    // whatever TZ holds.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return timegm(&tm);
}

// Out-of-range calendar values and times must print the nb816 line and return 0; with TZ as UTC a
// valid date must give exactly its utc_moment.
TEST_F(ExifTime, ImpossibleDatesAndTimesTheFileCannotHoldFail) {
    ZoneGuard zone("UTC");
    const std::string image = path("photo.jpg"), target = path("target.bmp");
    const std::string nb816 = "nb816: Terminal failure: Unable to read system time\n";
    // Each limit on both sides; a valid date gives its moment (UTC here).
    struct Case {
        const char *date;
        bool valid;
    } cases[] = {
        {"2015:12:04 13:05:09", true},  {"2015:13:04 13:05:09", false},  // month 12 / 13
        {"2015:01:04 13:05:09", true},  {"2015:00:04 13:05:09", false},  // month 1 / 0
        {"2015:07:01 13:05:09", true},  {"2015:07:00 13:05:09", false},  // day 1 / 0
        {"2015:01:31 13:05:09", true},  {"2015:01:32 13:05:09", false},  // 31 / 32 January
        {"2015:04:30 13:05:09", true},  {"2015:04:31 13:05:09", false},  // 30 / 31 April
        {"2015:02:28 13:05:09", true},  {"2015:02:29 13:05:09", false},  // not a leap year
        {"2016:02:29 13:05:09", true},  {"2016:02:30 13:05:09", false},  // leap year
        {"2000:02:29 13:05:09", true},  {"2100:02:29 13:05:09", false},  // 400 and 100 rules
        {"2100:02:28 13:05:09", true},  {"2015:07:04 23:05:09", true},
        {"2015:07:04 24:05:09", false},  // hour 23 / 24
        {"2015:07:04 00:05:09", true},  {"2015:07:04 25:05:09", false},
        {"2015:07:04 -1:05:09", false}, {"2015:07:04 13:59:09", true},
        {"2015:07:04 13:60:09", false},  // minute 59 / 60
        {"2015:07:04 13:00:09", true},  {"2015:07:04 13:-1:09", false},
        {"2015:07:04 13:05:59", true},  {"2015:07:04 13:05:60", false},  // second 59 / 60
        {"2015:07:04 13:05:00", true},  {"2015:07:04 13:05:-1", false},
        {"-001:07:04 13:05:09", false},  // negative year
    };
    for (const Case &c : cases) {
        write_jpeg(image, c.date);
        write_all(target, "target bytes");
        set_times(target, 1000000000);
        const time_t moment = c.valid ? utc_moment(c.date) : 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetFileTimeToExifTime(image.c_str(), target.c_str()), c.valid ? 1 : 0) << c.date;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.valid ? "" : nb816) << c.date;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.valid ? moment : 1000000000) << c.date;
        EXPECT_EQ(st.st_atime, c.valid ? moment : 1000000000) << c.date;
    }
    // Dates at the ends of the time range that the file system can store: a date it
    // stores succeeds, a date it would clamp fails and leaves the previous times. On ext4
    // the first storable second is 1901:12:13 20:45:52 UTC and the last 2446:05:10 22:38:55.
    const char *ends[] = {"1901:12:13 20:45:52", "1901:12:13 20:45:51", "1800:01:01 00:00:00",
                          "0001:01:01 00:00:00", "2446:05:10 22:38:55", "2446:05:10 22:38:56",
                          "9999:12:31 23:59:59"};
    // Records whether any end date was refused, so the run can note when the clamping path was
    // never reached on this file system.
    bool some_clamped = false;
    for (const char *date : ends) {
        const time_t moment = utc_moment(date);
        // Whether a date should succeed is decided by probing the same file system, not by a fixed
        // range.
        const bool stored = file_system_stores(path("probe"), moment);
        some_clamped = some_clamped || !stored;
        write_jpeg(image, date);
        write_all(target, "target bytes");
        set_times(target, 1000000000);
        testing::internal::CaptureStdout();
        EXPECT_EQ(SetFileTimeToExifTime(image.c_str(), target.c_str()), stored ? 1 : 0) << date;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), stored ? "" : nb816) << date;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, stored ? moment : 1000000000) << date;
        EXPECT_EQ(st.st_atime, stored ? moment : 1000000000) << date;
    }
    if (!some_clamped)
        std::printf("note: this file system stores every date tried; no clamped date was met\n");
}

// ---- Clipboard, in the X display of the test run ----

TEST(Clipboard, WithoutVideoTheStringStays) {
    // With video not initialised, both calls must do nothing, even with a null window; this holds
    // after the round trip too, because that test calls SDL_Quit.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    std::string s = "unchanged";
    toClipboard(nullptr, "ignored");
    fromClipboard(nullptr, s);
    EXPECT_EQ(s, "unchanged");
}

TEST(Clipboard, RoundTripThroughTheX11Clipboard) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the clipboard test needs an X display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window *win = SDL_CreateWindow("clip", 0, 0, 32, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    // A short line, text with a line break, 20003 characters and an empty string; the empty one
    // must still replace the previous content read back.
    const std::string texts[] = {"left.bmp 1 2 3", "line one\nline two", std::string(20000, 'q') + "end", ""};
    for (const std::string &t : texts) {
        toClipboard(win, t);
        std::string a = "previous content", b = "other";
        fromClipboard(win, a);
        EXPECT_EQ(a, t);
        // A second read must give the same text, so reading does not empty the clipboard.
        fromClipboard(win, b);  // reading leaves the text on the clipboard
        EXPECT_EQ(b, t);
    }
    SDL_DestroyWindow(win);
    SDL_Quit();
}

}  // namespace
