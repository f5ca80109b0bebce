// A scratch folder that lives as long as a test, the viewer started on a sample pair in
// it, and the number format the viewer writes its settings and result files in.
#pragma once

#include <cstdio>
#include <string>

#include "e2e/support/e2e.h"

namespace e2e {

// A fresh folder under /tmp named after the tag, removed with everything in it at the end.
struct Folder {
    std::string dir;
    explicit Folder(const char *tag) : dir(make_temp_dir(tag)) {}
    ~Folder() { remove_tree(dir); }
};

// The viewer started with the default arguments on a sample pair of the given size in
// the folder, from a copy of the program there.
inline Viewer start_on_sample_pair(const Folder &f, int width, int height) {
    write_sample_pair(f.dir, width, height);
    const std::string program = private_program(f.dir);
    return start(program, default_args(f.dir), f.dir);
}

// A number as the viewer writes it ("%f").
inline std::string fixed(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

}  // namespace e2e
