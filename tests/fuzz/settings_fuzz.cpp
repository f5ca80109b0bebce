// libFuzzer target: the settings-file reader on arbitrary bytes. After every read the
// window geometry must be usable, and what is written back must read back the same.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "viewer/exchange_files.h"
#include "viewer/globals.h"
#include "tests/unit/settings_start_values.h"

namespace {

std::string scratch(const char *tag) {
    return std::string("/dev/shm/qv-settings-fuzz-") + std::to_string(getpid()) + tag;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string input = scratch(".in"), output = scratch(".out");
    FILE *f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    start_values(size);
    bool valid = read_settings_file(input.c_str(), 1600, 1200);
    check(valid == (UseConfig == 1));
    check_window();
    if (!valid) return 0;

    // Written and read again, the integers come back unchanged.
    const int a = Toggle_A, c = Toggle_C, d = Toggle_D, g = Toggle_G, h = Toggle_H, ic = Iconified;
    const int wo = WO, ho = HO, dw = DW, dh = DH, px = TwPos[0], sy = TwSize[1], vw = Twvalwidth;
    const unsigned char b = Toggle_B;
    check(write_settings_file(output.c_str(), 1600, 1200));
    start_values(size);
    check(read_settings_file(output.c_str(), 1600, 1200));
    check_window();
    check(Toggle_A == a && Toggle_B == b && Toggle_C == c && Toggle_D == d && Toggle_G == g && Toggle_H == h &&
          Iconified == ic);
    check(WO == wo && HO == ho && DW == dw && DH == dh);
    check(TwPos[0] == px && TwSize[1] == sy && Twvalwidth == vw);
    return 0;
}
