// A fresh empty folder under /tmp for a test's files.
#pragma once

#include <stdlib.h>

#include <string>

// Makes /tmp/<prefix>-XXXXXX with the X's replaced; left in place for a look after a failure.
inline std::string make_temp_folder(const std::string &prefix) {
    std::string templ = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(&templ[0]);
}
