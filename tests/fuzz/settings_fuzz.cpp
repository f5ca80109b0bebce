// libFuzzer target: the settings-file reader on arbitrary bytes. After every read the
// window geometry must be usable, and what is written back must read back the same.
// With QV_SETTINGS_SEED=FILE it writes a seed for the corpus instead: a settings file as
// the viewer writes it (scripts/test-extra).
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "viewer/exchange_files.h"
#include "viewer/globals.h"
#include "tests/unit/settings_start_values.h"

namespace {

const char kInput[] = "qv-settings-fuzz";

// The file written back goes to a private folder (under TMPDIR, else /dev/shm) that is
// removed when the process exits; scripts/test-extra points TMPDIR at a folder of its own
// and removes that too, after a crash as well.
std::string scratch_folder;

void remove_scratch() {
    unlink((scratch_folder + "/settings.txt").c_str());
    unlink((scratch_folder + "/settings.txt.tmp").c_str());
    rmdir(scratch_folder.c_str());
}

// The written file's path; empty when no folder could be made.
const std::string &output_file() {
    static const std::string path = [] {
        const char *base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/dev/shm") + "/qv-settings-fuzz-XXXXXX";
        if (!mkdtemp(&folder[0])) return std::string();
        scratch_folder = folder;
        std::atexit(remove_scratch);
        return folder + "/settings.txt";
    }();
    return path;
}

void start_values(size_t size) {
    settings_start_values(1 + static_cast<int>(size * 7 % 2000), 1 + static_cast<int>(size * 13 % 1500));
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_window() {
    const int max_w = WP > 1600 ? WP : 1600, max_h = HP > 1200 ? HP : 1200;
    check(WO >= WP && WO <= max_w);
    check(HO >= HP && HO <= max_h);
    check(DW >= 0 && DW <= WO - WP);
    check(DH >= 0 && DH <= HO - HP);
    check(Toggle_B == 0 || Toggle_B == 1);
    check(std::isfinite(white_red) && std::isfinite(white_cya) && std::isfinite(black_cya) &&
          std::isfinite(black_red));
    check(rect.left >= -32768 && rect.left <= 32767 && rect.right >= -32768 && rect.right <= 32767);
    check(rect.top >= -32768 && rect.top <= 32767 && rect.bottom >= -32768 && rect.bottom <= 32767);
}

// The values of the lines that come back unchanged when written and read again: all but
// the calibration values (written with six decimals) and the window edges that the
// writer bounds to the screen.
std::vector<long long> round_trip_values() {
    std::vector<long long> values;
    for (const SettingLine &line : kSettingLines) {
        if (line.kind == SettingKind::real || line.bound != ScreenBound::none) continue;
        values.push_back(line.kind == SettingKind::flag ? *line.byte : *line.number);
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *seed = std::getenv("QV_SETTINGS_SEED");
    if (!seed) return 0;
    settings_start_values(800, 600);
    Toggle_A = 1;
    Toggle_D = 2;
    Toggle_G = 3;
    Toggle_M = 1;
    Toggle_Z = 1;
    white_red = 0.1f;
    white_cya = 0.2f;
    black_cya = 0.3f;
    black_red = 0.4f;
    rect = WinRect{10, 20, 810, 620};
    std::exit(write_settings_file(seed, 1600, 1200) ? 0 : 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz_put_input(kInput, data, size) || output_file().empty()) return 0;
    static const std::string input = fuzz_input_path(kInput);
    const std::string &output = output_file();

    start_values(size);
    bool valid = read_settings_file(input.c_str(), 1600, 1200);
    check(valid == (UseConfig == 1));
    check_window();
    if (!valid) return 0;

    // Written and read again, the integers come back unchanged.
    const std::vector<long long> before = round_trip_values();
    check(write_settings_file(output.c_str(), 1600, 1200));
    start_values(size);
    check(read_settings_file(output.c_str(), 1600, 1200));
    check_window();
    check(round_trip_values() == before);
    return 0;
}
