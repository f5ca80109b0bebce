// libFuzzer target: the monitor calibration reader on arbitrary bytes. Whatever the
// file holds, the four values end within 0..1.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "viewer/exchange_files.h"
#include "viewer/globals.h"

namespace {

// The input lives in memory (a memfd, opened again through its /proc name), so that no
// scratch file is left behind, however the run ends.
int input_file() {
    static const int fd = memfd_create("qv-calibration-fuzz", MFD_CLOEXEC);
    return fd;
}

bool put_input(const uint8_t *data, size_t size) {
    const int fd = input_file();
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!put_input(data, size)) return 0;
    static const std::string input = "/proc/self/fd/" + std::to_string(input_file());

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
