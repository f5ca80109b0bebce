// The real binary among files that a hostile or unlucky environment leaves: FIFOs and
// devices in place of its inputs, BMP headers that lie about their file, and the three
// files it rewrites at exit behind links, with their own modes, next to stale temporary
// files, in a folder that takes no new file, under a file size limit. Each run has a
// time limit, and runs that meet lying headers an address-space limit, so that a
// regression fails the test instead of holding or exhausting the machine.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

using namespace e2e;

namespace {

// ---- A viewer run with resource limits, its standard output through a pipe (a file
// size limit does not apply to it) and its peak memory read at its end ----

struct Limits {
    rlim_t address_space = RLIM_INFINITY;
    rlim_t file_size = RLIM_INFINITY;
    bool unprivileged = false;  // as root: run as the user nobody
};

struct Started {
    pid_t pid = -1;
    int out = -1;
};

struct Ended {
    int status = -1;   // exit status; -1 when it was killed at its time limit or by a signal
    long peak_kb = 0;  // largest resident set
    std::string out;   // standard output
};

const uid_t kNobody = 65534;

Started launch(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
               const Limits &limits, const std::vector<std::string> &env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        child_enter(parent, cwd);
        dup2(fds[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        close(fds[0]);
        struct rlimit as = {limits.address_space, limits.address_space};
        struct rlimit fsize = {limits.file_size, limits.file_size};
        setrlimit(RLIMIT_AS, &as);
        setrlimit(RLIMIT_FSIZE, &fsize);
        if (limits.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
        }
        child_exec(program, args, env);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

Ended finish(Started &run, int timeout_ms) {
    Ended e;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    struct rusage usage {};
    for (;;) {
        pid_t r = wait4(run.pid, &status, WNOHANG, &usage);
        if (r == run.pid) break;
        if (r < 0) {
            e.status = -2;  // reaped elsewhere
            break;
        }
        if (std::chrono::steady_clock::now() > until) {
            kill(run.pid, SIGKILL);
            wait4(run.pid, &status, 0, &usage);
            status = -1;
            break;
        }
        sleep_ms(20);
    }
    if (e.status != -2) e.status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    e.peak_kb = usage.ru_maxrss;
    char buf[512];
    ssize_t n;
    while ((n = read(run.out, buf, sizeof buf)) > 0) e.out.append(buf, static_cast<size_t>(n));
    close(run.out);
    run.pid = -1;
    return e;
}

// ---- Files ----

bool exists_at_all(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

mode_t mode_of(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

ino_t inode_of(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string link_text(const std::string &path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Names in a folder that end in ".tmp".
std::vector<std::string> temporary_files(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// A BMP file's bytes: the 54-byte header of a width x height image with the given bits
// per pixel and pixel offset, followed by body_bytes bytes of grey pixels.
std::string bmp_file(int32_t width, int32_t height, uint16_t bits, uint32_t offset, size_t body_bytes) {
    std::string b(54, '\0');
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(54 + body_bytes), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    b.append(body_bytes, '\x80');
    return b;
}

// A 24-bit BMP whose file holds all its pixels.
std::string whole_bmp24(int32_t width, int32_t height) {
    const size_t pitch = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    return bmp_file(width, height, 24, 54, pitch * static_cast<size_t>(height));
}

const char kUserSettings[] = "Quelta_Image_Viewer_0.9i1-1\nAnaglyphColor 2\n(kept by the user)\n";

const int kRefusalTimeMs = 20000;
// Far below what any lying header here declares (the smallest, 1000 x 800 pixels cut
// short, needs 2.4 MB more; the largest 12 GB), far above what the viewer needs to
// refuse a pair.
const rlim_t kAddressSpace = 256u << 20;

}  // namespace

// ---- FIFOs and devices ----

TEST(HostileFiles, APreviewThatIsNoRegularFileIsAnUnusablePairAtOnce) {
    struct Case {
        const char *name;
        const char *special;  // the preview that is not a regular file
        const char *kind;     // "fifo" or "device"
    };
    // clang-format off
    const Case cases[] = {
        {"FIFO as the left preview", "quelta_pl.bmp", "fifo"},
        {"FIFO as the right preview", "quelta_pr.bmp", "fifo"},
        {"link to a device as the left preview", "quelta_pl.bmp", "device"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("hostile-fifo-preview");
        write_sample_pair(f.dir, 64, 48);
        const std::string special = f.dir + "/" + c.special;
        ASSERT_EQ(unlink(special.c_str()), 0);
        if (std::string(c.kind) == "fifo")
            ASSERT_EQ(mkfifo(special.c_str(), 0644), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", special.c_str()), 0);
        Started run = launch(private_program(f.dir), default_args(f.dir), f.dir, Limits{});
        const Ended e = finish(run, kRefusalTimeMs);
        EXPECT_EQ(e.status, 1) << "-1: held at the special file until killed\n" << e.out;
        const bool left = std::string(c.special) == "quelta_pl.bmp";
        const std::string which = left ? "the left preview quelta_pl.bmp" : "the right preview quelta_pr.bmp";
        EXPECT_EQ(e.out, "Quelta viewer: unusable preview pair in " + f.dir + ": " + which +
                             " is not a regular file or cannot be opened\n");
        EXPECT_FALSE(exists_at_all(f.dir + "/quelta_pl.bmp"));
        EXPECT_FALSE(exists_at_all(f.dir + "/quelta_pr.bmp"));
        EXPECT_TRUE(exists_at_all("/dev/zero"));
        EXPECT_EQ(read_lines(f.dir + "/quelta_shift.txt").size(), 17u);
    }
}

TEST(HostileFiles, SettingsCalibrationAndIconThatAreFifosAreSkipped) {
    struct Case {
        const char *name;
        const char *fifo;         // relative to the folder
        const char *settings;     // written as the settings file when not null
        int icon_size;            // values of the window's icon property
        const char *stdout_text;  // after the folder and a slash
    };
    const std::string on = "Quelta_Image_Viewer_0.9i1-1\nAnaglyphColor 0\nBackGroundColor 0\nCalibration 1\n";
    // clang-format off
    const Case cases[] = {
        {"settings file", "quelta_lomar_config.txt", nullptr, 2 + 32 * 32,
         "Unable to write the settings file %s/quelta_lomar_config.txt\n"},
        {"calibration file, calibrated colours on", "rudezirozo_monitor.txt", on.c_str(), 2 + 32 * 32,
         "Unable to write the calibration file %s/rudezirozo_monitor.txt\n"},
        {"window icon", "resource/quelta_image_viewer.bmp", nullptr, 0, ""},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("hostile-fifo-input");
        write_sample_pair(f.dir, 160, 120);
        const std::string program = private_program(f.dir);
        if (c.settings) write_file(f.dir + "/quelta_lomar_config.txt", c.settings);
        const std::string fifo = f.dir + "/" + c.fifo;
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        Viewer v = start(program, default_args(f.dir), f.dir);
        ASSERT_TRUE(wait_for_window(v, 30000)) << "held at the FIFO\n" << read_file(v.stdout_path);
        EXPECT_EQ(window_icon_size(v), c.icon_size);
        key("KP_Enter");
        EXPECT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);
        stop(v);
        char expected[1024];
        std::snprintf(expected, sizeof expected, c.stdout_text, f.dir.c_str());
        EXPECT_EQ(read_file(v.stdout_path), expected);
        // The FIFO stays what it was; the result file is written as always.
        EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
        EXPECT_EQ(read_lines(f.dir + "/quelta_shift.txt").size(), 17u);
        EXPECT_TRUE(temporary_files(f.dir).empty());
    }
}

// ---- BMP headers that lie about their file ----

TEST(HostileFiles, LyingOrCutPreviewHeadersAreRefusedWithoutTheirDeclaredMemory) {
    struct Case {
        const char *name;
        bool left;  // the lying file is the left preview, else the right
        std::string bytes;
        const char *reason;  // after the preview's name
    };
    // clang-format off
    const Case cases[] = {
        {"65535 x 65535 in 1 KB", true, bmp_file(65535, 65535, 24, 54, 970),
         "declares 65535 x 65535 pixels (1 to 16384 on each side allowed)"},
        {"65535 x 65535 in 1 KB, right", false, bmp_file(65535, 65535, 24, 54, 970),
         "declares 65535 x 65535 pixels (1 to 16384 on each side allowed)"},
        {"16384 x 16384 in 360 KB", true, bmp_file(16384, 16384, 24, 54, 360 * 1024 - 54),
         "holds 368640 bytes where its header declares 805306422"},
        {"header only", true, bmp_file(1000, 800, 24, 54, 0), "holds 54 bytes where its header declares 2400054"},
        {"cut after 200 KB", true, bmp_file(1000, 800, 24, 54, 200 * 1024 - 54),
         "holds 204800 bytes where its header declares 2400054"},
        {"pixel offset past the end", true, bmp_file(100, 80, 24, 1 << 20, 24000),
         "has its pixel data begin past the end of the file"},
        {"32 bits per pixel", true, bmp_file(1000, 800, 32, 54, 3200000), "has 32 bits per pixel, not 24"},
    };
    // clang-format on
    // The same start with the right preview missing: nothing of either file's size is
    // allocated. A refused lying file may cost only kilobytes more.
    long reference_kb = 0;
    {
        Folder f("hostile-bmp-reference");
        write_file(f.dir + "/quelta_pl.bmp", whole_bmp24(40, 30));
        Started run = launch(private_program(f.dir), default_args(f.dir), f.dir, Limits{kAddressSpace});
        const Ended e = finish(run, kRefusalTimeMs);
        ASSERT_EQ(e.status, 1) << e.out;
        ASSERT_NE(e.out.find("quelta_pr.bmp is missing"), std::string::npos) << e.out;
        reference_kb = e.peak_kb;
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("hostile-bmp");
        write_file(f.dir + (c.left ? "/quelta_pl.bmp" : "/quelta_pr.bmp"), c.bytes);
        write_file(f.dir + (c.left ? "/quelta_pr.bmp" : "/quelta_pl.bmp"), whole_bmp24(40, 30));
        Started run = launch(private_program(f.dir), default_args(f.dir), f.dir, Limits{kAddressSpace});
        const Ended e = finish(run, kRefusalTimeMs);
        EXPECT_EQ(e.status, 1) << e.out;
        const std::string which =
            c.left ? "the left preview quelta_pl.bmp " : "the right preview quelta_pr.bmp ";
        EXPECT_EQ(e.out, "Quelta viewer: unusable preview pair in " + f.dir + ": " + which + c.reason + "\n");
        EXPECT_FALSE(exists_at_all(f.dir + "/quelta_pl.bmp"));
        EXPECT_FALSE(exists_at_all(f.dir + "/quelta_pr.bmp"));
        EXPECT_LT(e.peak_kb, reference_kb + 1024) << "reference " << reference_kb << " KB";
    }
}

TEST(HostileFiles, AnIconBeyondTheSizeLimitOrWithALyingHeaderIsSkipped) {
    struct Case {
        const char *name;
        std::string bytes;
        long icon_size;  // values of the window's icon property; 0: no icon
    };
    // clang-format off
    const Case cases[] = {
        {"16384 x 1, whole", whole_bmp24(16384, 1), 2 + 16384},
        {"16385 x 1, whole", whole_bmp24(16385, 1), 0},
        {"65535 x 65535 in 1 KB", bmp_file(65535, 65535, 24, 54, 970), 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f("hostile-icon");
        write_sample_pair(f.dir, 160, 120);
        const std::string program = private_program(f.dir);
        write_file(f.dir + "/resource/quelta_image_viewer.bmp", c.bytes);
        Viewer v = start(program, default_args(f.dir), f.dir);
        ASSERT_TRUE(wait_for_window(v, 30000)) << read_file(v.stdout_path);
        EXPECT_EQ(window_icon_size(v), c.icon_size);
        key("KP_Enter");
        EXPECT_EQ(wait_exit(v), 0) << read_file(v.stdout_path);
        stop(v);
        EXPECT_EQ(read_file(v.stdout_path), "");
    }
}

// ---- Rewriting the three files ----

TEST(HostileFiles, RewritingKeepsLinksAndModesAndReplacesStaleTemporaryFiles) {
    Folder f("hostile-rewrite");
    Folder g("hostile-rewrite-targets");
    write_sample_pair(f.dir, 160, 120);
    const std::string program = private_program(f.dir);
    // The settings file: an absolute link to a file of mode 0600 in another folder,
    // which switches calibrated colours on.
    const std::string settings_target = g.dir + "/settings-target.txt";
    write_file(settings_target,
               "Quelta_Image_Viewer_0.9i1-1\nAnaglyphColor 0\nBackGroundColor 0\nCalibration 1\n");
    ASSERT_EQ(chmod(settings_target.c_str(), 0600), 0);
    ASSERT_EQ(symlink(settings_target.c_str(), (f.dir + "/quelta_lomar_config.txt").c_str()), 0);
    // The result file: a relative link through a second link to a file of mode 0640.
    const std::string result_target = g.dir + "/result-target.txt";
    write_file(result_target, "old result\n");
    ASSERT_EQ(chmod(result_target.c_str(), 0640), 0);
    const std::string relative = "../" + g.dir.substr(g.dir.rfind('/') + 1) + "/result-link";
    ASSERT_EQ(symlink("result-target.txt", (g.dir + "/result-link").c_str()), 0);
    ASSERT_EQ(symlink(relative.c_str(), (f.dir + "/quelta_shift.txt").c_str()), 0);
    // The calibration file: read-only for everyone (its owner, root here, may still
    // write it, as a plain write could).
    const std::string calibration = f.dir + "/rudezirozo_monitor.txt";
    write_file(calibration, "0.1 White_Red\n0.2 White_Cyan\n0.3 Black_Red\n0.4 Black_Cyan\n");
    ASSERT_EQ(chmod(calibration.c_str(), 0444), 0);
    // Stale temporary files of killed runs: a link planted towards another file, a
    // half-written file and a FIFO.
    const std::string victim = g.dir + "/victim.txt";
    write_file(victim, "not to be touched\n");
    ASSERT_EQ(symlink(victim.c_str(), (result_target + ".tmp").c_str()), 0);
    write_file(settings_target + ".tmp", "Quelta_Image_Viewer_0.9i1-1\nAnaglyph");
    ASSERT_EQ(mkfifo((calibration + ".tmp").c_str(), 0644), 0);

    Started run = launch(program, default_args(f.dir), f.dir, Limits{});
    Viewer v;
    v.pid = run.pid;
    ASSERT_TRUE(wait_for_window(v, 30000));
    key("KP_Enter");
    const Ended e = finish(run, 15000);
    EXPECT_EQ(e.status, 0) << "-1: held at a stale temporary file\n" << e.out;
    EXPECT_EQ(e.out, "");

    // The links stay links and name what they named; their targets hold the new files.
    EXPECT_EQ(link_text(f.dir + "/quelta_lomar_config.txt"), settings_target);
    EXPECT_EQ(link_text(f.dir + "/quelta_shift.txt"), relative);
    EXPECT_EQ(link_text(g.dir + "/result-link"), "result-target.txt");
    EXPECT_EQ(read_lines(settings_target).size(), 29u);
    EXPECT_EQ(read_lines(result_target).size(), 17u);
    EXPECT_EQ(read_file(calibration),
              "0.100 White_Red\n0.200 White_Cyan\n0.300 Black_Red\n0.400 Black_Cyan\n");
    // Each keeps its mode.
    EXPECT_EQ(mode_of(settings_target), S_IFREG | 0600);
    EXPECT_EQ(mode_of(result_target), S_IFREG | 0640);
    EXPECT_EQ(mode_of(calibration), S_IFREG | 0444);
    // The planted link was not followed, and no temporary file is left anywhere.
    EXPECT_EQ(read_file(victim), "not to be touched\n");
    EXPECT_TRUE(temporary_files(f.dir).empty());
    EXPECT_TRUE(temporary_files(g.dir).empty());
}

TEST(HostileFiles, AProgramFolderThatTakesNoNewFileOrASettingsFileTheUserMayNotWrite) {
    // The viewer runs as a user that may not create files in its program folder: as
    // root the user nobody (root creates files in any folder), else the folder is made
    // read-only. The image folder stays writable for that user.
    struct Case {
        const char *name;
        bool folder_takes_files;
        bool settings_exists;
        mode_t settings_mode;
        bool written;                      // else the old file stays and the viewer says so
        rlim_t file_size = RLIM_INFINITY;  // the viewer's file size limit
    };
    // clang-format off
    const Case cases[] = {
        {"settings file writable for the user: written in place", false, true, 0666, true},
        // Room for the result file, not for the settings file: the write in place fails
        // part-way, beyond the old file's end.
        {"settings file writable for the user, a file size limit: left as it is", false, true, 0666, false, 200},
        {"settings file read-only for the user: left as it is", false, true, 0444, false},
        {"no settings file", false, false, 0, false},
        {"a folder that takes files, the settings file read-only: left as it is", true, true, 0444, false},
        {"a folder that takes files, the settings file writable: replaced", true, true, 0666, true},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder program_folder("hostile-program-folder");
        Folder image_folder("hostile-image-folder");
        const std::string program = private_program(program_folder.dir);
        write_sample_pair(image_folder.dir, 160, 120);
        const std::string settings = program_folder.dir + "/quelta_lomar_config.txt";
        if (c.settings_exists) {
            write_file(settings, kUserSettings);
            ASSERT_EQ(chmod(settings.c_str(), c.settings_mode), 0);
        }
        const bool as_root = geteuid() == 0;
        if (as_root) {
            for (const std::string &p :
                 {image_folder.dir, image_folder.dir + "/quelta_pl.bmp", image_folder.dir + "/quelta_pr.bmp"})
                ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chmod(program_folder.dir.c_str(), 0755), 0);
            if (c.folder_takes_files) {
                ASSERT_EQ(chown(program_folder.dir.c_str(), kNobody, kNobody), 0);
            }
        } else if (!c.folder_takes_files) {
            ASSERT_EQ(chmod(program_folder.dir.c_str(), 0555), 0);
        }
        const ino_t inode = inode_of(settings);

        Limits limits;
        limits.unprivileged = true;
        limits.file_size = c.file_size;
        // The shader cache, which would write files of its own, is off.
        Started run = launch(program, default_args(image_folder.dir), image_folder.dir, limits,
                             {"MESA_SHADER_CACHE_DISABLE=true", "MESA_GLSL_CACHE_DISABLE=true"});
        Viewer v;
        v.pid = run.pid;
        ASSERT_TRUE(wait_for_window(v, 30000));
        key("KP_Enter");
        const Ended e = finish(run, 15000);
        chmod(program_folder.dir.c_str(), 0755);  // for the clean-up
        EXPECT_EQ(e.status, 0) << e.out;
        EXPECT_EQ(read_lines(image_folder.dir + "/quelta_shift.txt").size(), 17u);
        if (c.written) {
            EXPECT_EQ(e.out, "");
            const std::vector<std::string> lines = read_lines(settings);
            ASSERT_EQ(lines.size(), 29u);
            EXPECT_EQ(lines[1], "AnaglyphColor 2") << "read before it was written";
            if (!c.folder_takes_files) {
                EXPECT_EQ(inode_of(settings), inode) << "the same file, written in place";
            }
            EXPECT_EQ(mode_of(settings), S_IFREG | c.settings_mode);
        } else {
            EXPECT_EQ(e.out, "Unable to write the settings file " + settings + "\n");
            if (c.settings_exists) {
                EXPECT_EQ(read_file(settings), kUserSettings);
                EXPECT_EQ(inode_of(settings), inode);
            }
        }
        EXPECT_TRUE(temporary_files(program_folder.dir).empty());
    }
}

TEST(HostileFiles, AFileSizeLimitLosesNoOldFileAndLeavesNoTemporaryFile) {
    Folder f("hostile-file-size");
    write_sample_pair(f.dir, 160, 120);
    const std::string program = private_program(f.dir);
    write_file(f.dir + "/quelta_shift.txt", "old result\n");
    write_file(f.dir + "/quelta_lomar_config.txt", kUserSettings);
    // 100 bytes: less than the result file (17 lines) and the settings file need. The
    // shader cache, which would write files of its own, is off.
    Limits limits;
    limits.file_size = 100;
    Started run = launch(program, default_args(f.dir), f.dir, limits,
                         {"MESA_SHADER_CACHE_DISABLE=true", "MESA_GLSL_CACHE_DISABLE=true"});
    Viewer v;
    v.pid = run.pid;
    ASSERT_TRUE(wait_for_window(v, 30000));
    key("KP_Enter");
    const Ended e = finish(run, 15000);
    EXPECT_EQ(e.status, 1) << "a lost result file is no success\n" << e.out;
    EXPECT_EQ(e.out, "Unable to write the result file " + f.dir +
                         "/quelta_shift.txt\nUnable to write the settings file " + f.dir +
                         "/quelta_lomar_config.txt\n");
    EXPECT_EQ(read_file(f.dir + "/quelta_shift.txt"), "old result\n");
    EXPECT_EQ(read_file(f.dir + "/quelta_lomar_config.txt"), kUserSettings);
    for (auto &n : temporary_files(f.dir)) ADD_FAILURE() << "left: " << n;
}
