// libFuzzer target: the monitor calibration reader on arbitrary bytes. Whatever the
// file holds, the four values end within 0..1.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "viewer/exchange_files.h"
#include "viewer/globals.h"

namespace {

const char kInput[] = "qv-calibration-fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz_put_input(kInput, data, size)) return 0;
    static const std::string input = fuzz_input_path(kInput);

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
