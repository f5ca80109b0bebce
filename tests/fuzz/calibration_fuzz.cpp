// libFuzzer target: the monitor calibration reader on arbitrary bytes. Whatever the
// file holds, the four values end within 0..1.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "viewer/exchange_files.h"
#include "viewer/globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string input =
        std::string("/dev/shm/qv-calibration-fuzz-") + std::to_string(getpid()) + ".in";
    FILE *f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Values as a settings file may have left them, outside 0..1.
    white_red = 2.0f;
    white_cya = -1.0f;
    black_cya = 0.5f;
    black_red = 1e30f;
    if (!read_calibration_file(input.c_str())) __builtin_trap();
    for (float v : {white_red, white_cya, black_cya, black_red})
        if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
    return 0;
}
