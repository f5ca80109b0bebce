/*
 * Writes the settings file that the panel tests start the viewer with, and checks the values the
 * viewer stored. write_panel_settings fills one value per key word and emits them behind
 * SettingsVersion, in the order of the viewer's own kSettingLines table. setting and
 * expect_stored_settings find stored values by their leading key word.
 */
#include "e2e/support/panel_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"
#include "viewer/exchange_files.h"

namespace e2e {

void write_panel_settings(const std::string &program_dir, int wo, int ho, const PanelGeometry &p,
                          const StoredWindow &w) {
    auto n = [](int v) { return std::to_string(v); };
    // clang-format off
    const std::map<std::string, std::string> value = {
        {"AnaglyphColor", "0"}, {"BackGroundColor", "0"}, {"Calibration", "0"}, {"Disparity", "0"},
        {"Grid", "0"}, {"Iconification_Help", "1"}, {"Iconification_Main", n(p.iconified)},
        {"Interlaced", "0"}, {"Display", "0"}, {"Cutting", n(w.cutting)}, {"Deviationreference", "0"},
        {"white_red", "0.000000"}, {"white_cya", "0.000000"}, {"black_cya", "0.000000"},
        {"black_red", "0.000000"},
        {"HO", n(ho)}, {"WO", n(wo)}, {"MH", n(ho / 2)}, {"MW", n(wo / 2)},
        {"left", n(w.left)}, {"right", n(w.left + wo)}, {"top", n(w.top)}, {"bottom", n(w.top + ho)},
        {"PosX", n(p.x)}, {"PosY", n(p.y)}, {"SizeX", n(p.width)}, {"SizeY", n(p.height)},
        {"ValuesWidth", n(p.values_width)},
    };
    // clang-format on
    // The lines in the order and with the keys of the viewer's own settings table.
    std::string t = std::string(SettingsVersion) + "\n";
    // value.at throws std::out_of_range for a table key missing from the map. Derived entries: wo
    // 800 gives MW 400, and left 10 gives right 810.
    for (const SettingLine &line : kSettingLines)
        t += std::string(line.key) + " " + value.at(line.key) + "\n";
    write_file(program_dir + "/quelta_lomar_config.txt", t);
}

std::string setting(const std::vector<std::string> &lines, const std::string &key) {
    for (const std::string &l : lines)
        if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "";
}

void expect_stored_settings(const std::string &dir,
                            const std::vector<std::pair<std::string, std::string>> &want) {
    const std::vector<std::string> lines = read_lines(dir + "/quelta_lomar_config.txt");
    // Each mismatch is reported along with its key word.
    for (const auto &w : want) EXPECT_EQ(setting(lines, w.first), w.second) << w.first;
}

}  // namespace e2e
