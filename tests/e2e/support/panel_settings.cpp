#include "e2e/support/panel_settings.h"

#include <gtest/gtest.h>

#include "e2e/support/e2e.h"
#include "e2e/support/test_files.h"

namespace e2e {

void write_panel_settings(const std::string &program_dir, int wo, int ho, const PanelGeometry &p,
                          const StoredWindow &w) {
    std::string t = "Quelta_Image_Viewer_0.9i1-1\n";
    t += "AnaglyphColor 0\nBackGroundColor 0\nCalibration 0\nDisparity 0\nGrid 0\n";
    t += "Iconification_Help 1\nIconification_Main " + std::to_string(p.iconified) + "\n";
    t += "Interlaced 0\nDisplay 0\nCutting " + std::to_string(w.cutting) + "\nDeviationreference 0\n";
    t += "white_red 0.000000\nwhite_cya 0.000000\nblack_cya 0.000000\nblack_red 0.000000\n";
    t += "HO " + std::to_string(ho) + "\nWO " + std::to_string(wo) + "\n";
    t += "MH " + std::to_string(ho / 2) + "\nMW " + std::to_string(wo / 2) + "\n";
    t += "left " + std::to_string(w.left) + "\nright " + std::to_string(w.left + wo) + "\n";
    t += "top " + std::to_string(w.top) + "\nbottom " + std::to_string(w.top + ho) + "\n";
    t += "PosX " + std::to_string(p.x) + "\nPosY " + std::to_string(p.y) + "\n";
    t += "SizeX " + std::to_string(p.width) + "\nSizeY " + std::to_string(p.height) + "\n";
    t += "ValuesWidth " + std::to_string(p.values_width) + "\n";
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
    for (const auto &w : want) EXPECT_EQ(setting(lines, w.first), w.second) << w.first;
}

}  // namespace e2e
