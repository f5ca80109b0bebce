// For tests that start the viewer in-process: the viewer keeps its settings file in the
// folder of the program file, so each test process re-runs itself from a copy of its
// program in a fresh folder of its own. Call at the top of main; the folder is removed
// at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string &private_program_dir() {
    static std::string dir;
    return dir;
}

inline void run_from_private_folder(int argc, char **argv) {
    (void)argc;
    if (const char *dir = std::getenv("QV_TEST_PROGRAM_DIR")) {
        private_program_dir() = dir;
        std::atexit([] {
            std::string cmd = "rm -rf '" + private_program_dir() + "'";
            if (std::system(cmd.c_str()) != 0) return;
        });
        return;
    }
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    char templ[] = "/tmp/qv-unit-XXXXXX";
    if (!mkdtemp(templ)) return;
    std::string copy = std::string(templ) + "/test_program";
    std::error_code failed;
    std::filesystem::copy_file(exe, copy, failed);
    if (failed) return;
    setenv("QV_TEST_PROGRAM_DIR", templ, 1);
    argv[0] = const_cast<char *>(copy.c_str());
    execv(copy.c_str(), argv);
}

// A main for gtest programs that start the viewer in-process.
#define QV_TEST_MAIN_IN_PRIVATE_FOLDER          \
    int main(int argc, char **argv) {           \
        run_from_private_folder(argc, argv);    \
        ::testing::InitGoogleTest(&argc, argv); \
        return RUN_ALL_TESTS();                 \
    }
