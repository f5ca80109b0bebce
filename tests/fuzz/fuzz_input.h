// The fuzz targets' input: kept in memory (a memfd, opened again through its /proc name),
// so that no scratch file is left behind, however the run ends.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The memfd of this process's input (created on first use; -1 when it cannot be).
inline int fuzz_input_file(const char *name) {
    static const int fd = memfd_create(name, MFD_CLOEXEC);
    return fd;
}

// Replaces the input with the given bytes; false when that fails.
inline bool fuzz_put_input(const char *name, const uint8_t *data, size_t size) {
    const int fd = fuzz_input_file(name);
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The path under which the reader opens the input.
inline std::string fuzz_input_path(const char *name) {
    return "/proc/self/fd/" + std::to_string(fuzz_input_file(name));
}
