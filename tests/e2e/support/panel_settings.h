// Settings files for the panel tests: the window, the preview and the panel's stored
// place and size, and the values the viewer stored when it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct PanelGeometry {
    int x, y, width, height, values_width, iconified;
};

// The panel at the viewer's start values: at (20, 20), 300 x 595, values 120 wide, open.
const PanelGeometry kStartPanel = {20, 20, 300, 595, 120, 0};

// Where the window stood when the settings were stored, and the automatic-cutting switch.
struct StoredWindow {
    int left = 0, top = 0;  // the outer top-left corner (no frame without a window manager)
    int cutting = 0;
};

// A settings file beside the program: the window's client area wo x ho where w puts it,
// with the preview of the same size, the panel where the test wants it (iconified: the
// main bar), the help bar iconified.
void write_panel_settings(const std::string &program_dir, int wo, int ho, const PanelGeometry &p,
                          const StoredWindow &w = {});

// The value behind the key word of a settings line ("PosX 20" -> "20").
std::string setting(const std::vector<std::string> &lines, const std::string &key);

// The settings file the viewer left in the folder holds each of these key words with its value.
void expect_stored_settings(const std::string &dir,
                            const std::vector<std::pair<std::string, std::string>> &want);

}  // namespace e2e
