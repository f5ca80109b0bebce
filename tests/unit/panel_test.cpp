/*
 * Checks the panel's definitions: the row table panel_entries returns for each language, the
 * define strings from panel_layout_defines and panel_build, the deviation text, the wrap of the
 * cycling switches, the help and remove buttons and the read-back. The definition tests install a
 * DefineLog, which points panel_define_log at a vector so each define string issued while it lives
 * is recorded in order, and then compare those strings exactly. Row definitions are checked by
 * pulling single attributes out with quoted and by whole-token search. The tests work through the
 * viewer globals, so the fixtures reset them first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "viewer/globals.h"
#include "viewer/panel.h"
#include "unit/viewer_start.h"

namespace {

// The value of attribute key='...' in a definition string ("" when absent).
std::string quoted(const std::string &def, const std::string &key) {
    // The key must follow a space and be followed by "='", so a key does not match the tail of a
    // longer attribute name; for " label='Sprache' help='x'" and label the result is Sprache.
    const std::string k = " " + key + "='";
    const size_t at = def.find(k);
    if (at == std::string::npos) return "";
    const size_t start = at + k.size();
    // With no closing quote, find returns npos and substr takes everything to the end of def.
    return def.substr(start, def.find('\'', start) - start);
}

// Separator rows have a null name and are skipped; the first row with the name is returned, or
// null if there is none.
const PanelEntry *find(const std::vector<PanelEntry> &entries, const char *name) {
    for (const PanelEntry &e : entries)
        if (e.name && std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

bool contains(const std::vector<std::string> &v, const std::string &s) {
    for (const std::string &x : v)
        if (x == s) return true;
    return false;
}

// While a DefineLog lives, panel_define_log points at its vector; the destructor sets the pointer
// to null, so no define is written into a vector that is gone, and an earlier log is not restored.
struct DefineLog {
    std::vector<std::string> defs;
    DefineLog() { panel_define_log = &defs; }
    ~DefineLog() { panel_define_log = nullptr; }
};

// The table has 42 entries: 11 read-only rows, a separator, 15 adjustable rows, a separator, 6
// calibration rows, a separator and 7 buttons, and the order, kind, bound variable and type must
// match in both languages.
TEST(PanelEntries, RowsInOrderBoundToTheirVariables) {
    struct Row {
        const char *name;  // null: separator
        PanelEntry::Kind kind;
        const void *var;
        TwType type;
    };
    // clang-format off
    const Row rows[] = {
        {"l_toggle", PanelEntry::ReadOnly, &Language, TW_TYPE_BOOL32},
        {"leftimage", PanelEntry::ReadOnly, LeftName, TW_TYPE_CSSTRING(512)},
        {"rightimage", PanelEntry::ReadOnly, RightName, TW_TYPE_CSSTRING(512)},
        {"leftedge", PanelEntry::ReadOnly, &leftedge, TW_TYPE_FLOAT},
        {"bottomedge", PanelEntry::ReadOnly, &bottomedge, TW_TYPE_FLOAT},
        {"selwidth", PanelEntry::ReadOnly, &selwidth, TW_TYPE_FLOAT},
        {"selheight", PanelEntry::ReadOnly, &selheight, TW_TYPE_FLOAT},
        {"SelWidth", PanelEntry::ReadOnly, &SelWidth, TW_TYPE_INT32},
        {"SelHeight", PanelEntry::ReadOnly, &SelHeight, TW_TYPE_INT32},
        {"ratio", PanelEntry::ReadOnly, &ratio, TW_TYPE_FLOAT},
        {"dev_all_pro", PanelEntry::ReadOnly, dev_all_str, TW_TYPE_CSSTRING(sizeof dev_all_str)},
        {nullptr, PanelEntry::Separator, nullptr, TW_TYPE_UNDEF},
        {"scroll_pro", PanelEntry::ReadWrite, &Scroll_Pro, TW_TYPE_INT32},
        {"comtrapez", PanelEntry::ReadWrite, &commontrapez, TW_TYPE_FLOAT},
        {"symtrapez", PanelEntry::ReadWrite, &symtrapez, TW_TYPE_FLOAT},
        {"phantogram", PanelEntry::ReadWrite, &phantogram, TW_TYPE_FLOAT},
        {"edgewarp", PanelEntry::ReadWrite, &edgewarp, TW_TYPE_FLOAT},
        {"verticalax", PanelEntry::ReadWrite, &verticalax, TW_TYPE_FLOAT},
        {"scalingx", PanelEntry::ReadWrite, &scalingx, TW_TYPE_FLOAT},
        {"z_toggle", PanelEntry::ReadWrite, &Toggle_Z, TW_TYPE_INT32},
        {"dispmeas", PanelEntry::ReadWrite, &disp_meas, TW_TYPE_FLOAT},
        {"d_toggle", PanelEntry::ReadWrite, &Toggle_D, TW_TYPE_INT32},
        {"g_toggle", PanelEntry::ReadWrite, &Toggle_G, TW_TYPE_INT32},
        {"a_toggle", PanelEntry::ReadWrite, &Toggle_A, TW_TYPE_INT32},
        {"x_toggle", PanelEntry::ReadWrite, &Toggle_X, TW_TYPE_BOOL32},
        {"b_toggle", PanelEntry::ReadWrite, &Toggle_B, TW_TYPE_BOOLCPP},
        {"m_toggle", PanelEntry::ReadWrite, &Toggle_M, TW_TYPE_INT32},
        {nullptr, PanelEntry::Separator, nullptr, TW_TYPE_UNDEF},
        {"k_toggle", PanelEntry::ReadWrite, &Toggle_K, TW_TYPE_BOOL32},
        {"c_toggle", PanelEntry::ReadWrite, &Toggle_C, TW_TYPE_BOOL32},
        {"white_red", PanelEntry::ReadWrite, &white_red, TW_TYPE_FLOAT},
        {"white_cya", PanelEntry::ReadWrite, &white_cya, TW_TYPE_FLOAT},
        // Crosswise, as in the settings and calibration files.
        {"black_red", PanelEntry::ReadWrite, &black_cya, TW_TYPE_FLOAT},
        {"black_cya", PanelEntry::ReadWrite, &black_red, TW_TYPE_FLOAT},
        {nullptr, PanelEntry::Separator, nullptr, TW_TYPE_UNDEF},
        {"help", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
        {"remove", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
        {"skip", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
        {"skip_move", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
        {"skip_x", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
        {"finish_r", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
        {"finish", PanelEntry::Button, nullptr, TW_TYPE_UNDEF},
    };
    // clang-format on
    for (int language : {0, 1}) {
        const std::vector<PanelEntry> entries = panel_entries(language);
        // Both languages must give the same number of rows, so the index into rows lines up with
        // the entry.
        ASSERT_EQ(entries.size(), sizeof rows / sizeof rows[0]);
        for (size_t i = 0; i < entries.size(); i++) {
            SCOPED_TRACE(testing::Message() << "language " << language << " row " << i);
            const PanelEntry &e = entries[i];
            EXPECT_EQ(e.kind, rows[i].kind);
            // A separator carries neither a name nor a definition.
            if (!rows[i].name) {
                EXPECT_EQ(e.name, nullptr);
                EXPECT_TRUE(e.def.empty());
                continue;
            }
            ASSERT_NE(e.name, nullptr);
            EXPECT_STREQ(e.name, rows[i].name);
            EXPECT_EQ(e.var, rows[i].var);
            EXPECT_EQ(e.type, rows[i].type);
            // Every named row, buttons included, needs a non-empty label and help.
            EXPECT_FALSE(quoted(e.def, "label").empty());
            EXPECT_FALSE(quoted(e.def, "help").empty());
        }
    }
}

TEST(PanelEntries, ButtonsCallTheirCallbacks) {
    // Every button's callback and client data, and the five exit statuses.
    struct Case {
        const char *name;
        int status;
    } cases[] = {{"skip", 98}, {"skip_move", 99}, {"skip_x", 100}, {"finish_r", 97}, {"finish", 0}};
    const std::vector<PanelEntry> entries = panel_entries(1);
    // These are the same statuses the exit keys give in the live test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PanelEntry *e = find(entries, c.name);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->callback, nullptr);
        // 55 is not among the statuses, so a callback that leaves R_Value alone fails.
        R_Value = 55;
        running = 1;
        e->callback(e->clientData);
        EXPECT_EQ(R_Value, c.status);
        EXPECT_EQ(running, 0);
    }
    const PanelEntry *h = find(entries, "help");
    ASSERT_NE(h, nullptr);
    // The help button gets Toggle_H as its client data and flips it from 1 to 0.
    EXPECT_EQ(h->clientData, &Toggle_H);
    Toggle_H = 1;
    h->callback(h->clientData);
    EXPECT_EQ(Toggle_H, 0);
    const PanelEntry *r = find(entries, "remove");
    ASSERT_NE(r, nullptr);
    // The remove button has no client data and turns the board switch off.
    EXPECT_EQ(r->clientData, nullptr);
    Toggle_K = 1;
    r->callback(r->clientData);
    EXPECT_EQ(Toggle_K, 0);
    running = 0;
}

TEST(PanelEntries, LabelsHelpsAndKeysInBothLanguages) {
    // Rows whose texts are easy to get wrong: Windows-1252 letters, the per-mille sign,
    // the crosswise calibration rows, the language-dependent boolean labels.
    struct Case {
        int language;
        const char *name;
        const char *label;
        const char *help;  // null: not checked here
    } cases[] = {
        {1, "dev_all_pro", "Deviation \x89", "Deviation of your complete image."},
        {0, "dev_all_pro", "Deviation \x89", "Deviationswert des kompletten Bildes."},
        {0, "selheight", "Ausschnitt, H\xf6he (%)", "H\xf6he des selektierten Bildbereiches."},
        {0, "selwidth", "Ausschnitt, Breite (%)", "Breite des selektierten Bildbereiches.."},
        {0, "ratio", "Seiten/H\xf6henverh\xe4ltnis", "Verh\xe4ltnis Bildbreite zu Bildh\xf6he."},
        {1, "scroll_pro", "Window shift \x89", "Window shift in promille."},
        {0, "scroll_pro", "Scheinfenster-Shift \x89", nullptr},
        {0, "dispmeas", "Messabstand \x89", "Abstand der Disparit\xe4ts-Messlinien."},
        {0, "remove",
         "Alle Einstellungen zur\xfc"
         "cksetzen",
         "Alle Einstellungen zur\xfc"
         "cksetzen (nicht die Kalibrierungswerte)."},
        {0, "skip",
         "Bild \xfc"
         "berspringen",
         "Bild nicht weiter bearbeiten und zum n\xe4"
         "chsten Bild springen."},
        {0, "finish_r",
         "Bild abspeichern und erneut \xf6"
         "ffnen",
         nullptr},
        {1, "black_red", "Black-Red",
         "3. Calibration value for the lower left calibration board or an image with neighbouring "
         "red and black colors.\nUse cyan glasses!"},
        {0, "white_cya", "White-Cyan",
         "2. Kalibrierungswert f\xfcr die obere rechte Ecke der Testtafel oder f\xfcr einen starken "
         "cyan-wei\xdf  Kontrast im Bild.\nCyanes Brillenglas verwenden!"},
        {1, "finish", "Use settings and exit",
         "Leave the Quelta Viewer and use all settings. Iff calibration is `on` (and only if), a "
         "file rudezirozo_monitor.txt is written into the PathofImages for later use with "
         "AnaglyphType = 6."},
        {1, "skip_x", "Repeat this image with exchanged inputs",
         "Repeat this image with left-right exchanged input images."},
        {0, "l_toggle", "Sprache", "Anzeige der Sprache in den Hilfetexten."},
    };
    // The table's literals are split after a hex escape whenever the next letter is a hex digit:
    // "\xfccksetzen" would read as the escape \xfcc, so "\xfc" "cksetzen" ends it at two digits.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " language " << c.language);
        const std::vector<PanelEntry> entries = panel_entries(c.language);
        const PanelEntry *e = find(entries, c.name);
        ASSERT_NE(e, nullptr);
        // Labels are compared byte for byte, Windows-1252 letters and the per-mille sign included.
        EXPECT_EQ(quoted(e->def, "label"), c.label);
        if (c.help) {
            EXPECT_EQ(quoted(e->def, "help"), c.help);
        }
    }

    struct Attr {
        int language;
        const char *name;
        const char *attribute;  // a word that must stand in the definition
    } attrs[] = {
        {1, "x_toggle", "true='inverse'"},
        {0, "x_toggle", "true='vertauscht'"},
        {0, "k_toggle", "false='regul\xe4res Bild'"},
        {1, "k_toggle", "true='test image'"},
        {0, "c_toggle", "true='ein'"},
        {1, "c_toggle", "false='off'"},
        {1, "l_toggle", "true='English'"},
        {0, "b_toggle", "true='schwarz'"},
        {1, "scalingx", "min =0.9"},
        {0, "scalingx", "min=0.9"},
        {1, "scroll_pro", "keydecr=LEFT"},
        {1, "z_toggle", "keyincr=y"},
        {1, "z_toggle", "max=3"},
        {1, "d_toggle", "max=4"},
        {1, "g_toggle", "max=9"},
        {1, "a_toggle", "max=3"},
        {1, "m_toggle", "key=m"},
        {1, "m_toggle", "max=4"},
        {1, "comtrapez", "keydecr=CTRL+t"},
        {1, "scalingx", "precision=3"},
        {1, "white_red", "keyincr=UP"},
        {1, "white_cya", "keydecr=SHIFT+DOWN"},
        {1, "black_red", "keyincr=CTRL+UP"},
        {1, "black_cya", "keydecr=ALT+DOWN"},
        {1, "white_red", "visible=false"},
        {1, "black_cya", "visible=false"},
        {1, "help", "key='h'"},
        {1, "remove", "key='ESC'"},
        {1, "skip", "key='q'"},
        {1, "skip_move", "key='ALT+q'"},
        {1, "skip_x", "key='CTRL+q'"},
        {1, "finish_r", "key='CTRL+RETURN'"},
        {1, "finish", "key='RETURN'"},
    };
    for (const Attr &a : attrs) {
        SCOPED_TRACE(testing::Message() << a.name << " " << a.attribute);
        const std::vector<PanelEntry> entries = panel_entries(a.language);
        const PanelEntry *e = find(entries, a.name);
        ASSERT_NE(e, nullptr);
        // Padding both the definition and the attribute with spaces makes the match whole-token:
        // "max=3" would not match inside "max=30", and spacing must be as written, as with "min
        // =0.9" in English and "min=0.9" in German.
        EXPECT_NE((" " + e->def + " ").find(" " + std::string(a.attribute) + " "), std::string::npos)
            << e->def;
    }
    // The calibration switch has no key.
    for (const char *k : {"key=", "keyincr=", "keydecr="})
        EXPECT_EQ(find(panel_entries(1), "c_toggle")->def.find(k), std::string::npos) << k;
}

TEST(PanelEntries, GermanTextsAreWindows1252) {
    // No UTF-8 sequence may reach the panel layer: a lead byte 0xC2..0xF4 followed by a
    // continuation byte would show as two wrong letters.
    for (const PanelEntry &e : panel_entries(0)) {
        // i + 1 < size keeps b in range and lets the empty definitions of separators pass without
        // a read.
        for (size_t i = 0; i + 1 < e.def.size(); i++) {
            const unsigned char a = e.def[i], b = e.def[i + 1];
            EXPECT_FALSE(a >= 0xC2 && a <= 0xF4 && b >= 0x80 && b <= 0xBF)
                << (e.name ? e.name : "") << " at " << i;
        }
    }
}

// The switch values, the expected last define, which sets the size, and which groups of rows are
// shown.
struct LayoutCase {
    int c, k;
    const char *size;
    bool image_rows, calibration_rows, skip_buttons;
};

TEST(PanelLayout, SizesRowsAndHelpOfEachState) {
    const std::string image_help =
        "GLOBAL help='Help text for Quelta Viewer.\n"
        "- Left mouse button click and draw: Choose selection or change selection.\n"
        "- Right mouse button click and drag: Move selection.\n"
        "- Middle mouse button or arrow keys: Shift stereo window.' ";
    const std::string board_help =
        "GLOBAL help='Help text for the anaglyph calibration board.\n"
        "Put on your anaglyph glasses and adjust the 4 calibration values White_Red, White_Cyan, "
        "Black_Red and Black_Cyan until the vertices will vanish at best.' ";
    // clang-format off
    const LayoutCase cases[] = {
        {1, 0, " 'Tweak Bar' size='300 590'", true, true, true},
        {1, 1, " 'Tweak Bar' size='300 245'", false, true, false},
        {0, 1, " 'Tweak Bar' size='300 185'", false, false, false},
        {0, 0, " 'Tweak Bar' size='300 530'", true, false, true},
        // Values outside 0 and 1 (from the settings file): calibration rows hidden,
        // board layout, the last size.
        {2, 2, " 'Tweak Bar' size='300 185'", false, false, false},
    };
    // clang-format on
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "C " << c.c << " K " << c.k);
        const std::vector<std::string> d = panel_layout_defines(c.c, c.k);
        ASSERT_FALSE(d.empty());
        // In each case the size define comes last, after the rows are shown or hidden.
        EXPECT_EQ(d.back(), c.size);
        EXPECT_TRUE(contains(d, c.k == 0 ? image_help : board_help));
        const char *cal = c.calibration_rows ? "true" : "false";
        // Row names in some defines are padded with spaces to a column, so the expected strings
        // carry that padding exactly.
        for (const char *n : {"white_red", "white_cya", "black_red", "black_cya"})
            EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/") + n + " visible=" + cal)) << n;
        const char *img = c.image_rows ? "true" : "false";
        EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/leftimage   visible=") + img));
        EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/dev_all_pro visible=") + img));
        EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/b_toggle    visible=") + img));
        EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/comtrapez   visible=") + img));
        const char *sk = c.skip_buttons ? "true" : "false";
        for (const char *n : {"skip        ", "skip_move   ", "skip_x      ", "finish_r    "})
            EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/") + n + "visible=" + sk)) << n;
        for (const char *n : {"help        ", "remove      ", "finish      "})
            EXPECT_TRUE(contains(d, std::string(" 'Tweak Bar'/") + n + "visible=true")) << n;
        // Rows that no layout touches.
        for (const std::string &def : d)
            for (const char *n : {"l_toggle", "symtrapez", "edgewarp", "verticalax", "scalingx", "c_toggle",
                                  "k_toggle", "m_toggle"})
                EXPECT_EQ(def.find(std::string("/") + n), std::string::npos) << def;
        // 20 image rows + 7 buttons + 4 calibration rows + help + size.
        EXPECT_EQ(d.size(), 33u);
    }
}

class PanelBuildTest : public ::testing::Test {
  protected:
    // Toggle_M 2 and the text "xx" let the build tests see whether panel_build changes them.
    void SetUp() override {
        reset_viewer_globals();
        reset_analysis_globals();
        Toggle_M = 2;
        std::strcpy(dev_all_str, "xx");
    }
};

TEST_F(PanelBuildTest, SetUpDefinitionsInOrder) {
    Toggle_K = 1;  // a board switch from the settings file applies no layout at set-up
    DefineLog log;
    // With the globals as reset, the texts come out in German.
    panel_build();
    const std::vector<std::string> &d = log.defs;
    ASSERT_GE(d.size(), 10u);
    // The first defines set the help bar's iconified state from Toggle_H, both bars' alpha, the
    // refresh interval, and the bar's label and help; d[5] is the global help.
    EXPECT_EQ(d[0], "TW_HELP iconified=true");
    EXPECT_EQ(d[1], "'TW_HELP'   alpha=255 ");
    EXPECT_EQ(d[2], "'Tweak Bar' alpha=255 ");
    EXPECT_EQ(d[3], "'Tweak Bar' refresh=0.1 ");
    EXPECT_EQ(d[4],
              "'Tweak Bar' label='Tweak Bar' help='Das Werkzeugfenster l\xe4\xdft sich bewegen, in der "
              "Gr\xf6\xdf"
              "e ver\xe4ndern oder ikonisieren.\nEin Klick auf das F in der oberen linke "
              "Ecke \xe4ndert die Schriftgr\xf6\xdf"
              "e.' ");
    EXPECT_EQ(d[5].rfind("GLOBAL help='Hilfe f\xfcr den Quelta Lomarind.\n- Linke Maustaste", 0), 0u);
    const std::string end = "  key 6: festes Seiten/H\xf6henverh\xe4ltnis 2:1  (Shift 6: fest 1:2)\n' ";
    // The length check comes first because substr throws when its start lies past the end.
    ASSERT_GE(d[5].size(), end.size());
    EXPECT_EQ(d[5].substr(d[5].size() - end.size()), end);
    // "visible=false" has 13 characters, so finding it at size − 13 means each of the four
    // calibration defines ends with it.
    for (int i = 0; i < 4; i++) EXPECT_EQ(d[6 + i].find("visible=false"), d[6 + i].size() - 13) << d[6 + i];
    EXPECT_EQ(d.size(), 10u);  // nothing for the tool, the ratio lock or the board
    EXPECT_EQ(Toggle_M, 2);
    // The deviation text is rebuilt at set-up, replacing "xx".
    EXPECT_STREQ(dev_all_str, "");
}

TEST_F(PanelBuildTest, EnglishHelpStateAndCalibration) {
    Language = 1;
    Toggle_H = 0;
    Toggle_C = 1;
    Dev_All_Pro = -998;
    DefineLog log;
    panel_build();
    const std::vector<std::string> &d = log.defs;
    // Toggle_H 0 opens the help bar, Toggle_C 1 shows the calibration rows and Dev_All_Pro −998
    // gives "--".
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[0], "TW_HELP iconified=false");
    EXPECT_EQ(d[4].rfind("'Tweak Bar' label='Tweak Bar' help='You may move, resize or iconize the "
                         "tweakbar.\nClicking on the F",
                         0),
              0u);
    const std::string end = "  key 6: locks image ratio to 2:1  (Shift 5 locks to 1:2)\n' ";
    EXPECT_EQ(d[5].substr(d[5].size() - end.size()), end);
    EXPECT_NE(d[5].find("stereo window.\n- Shift + left mouse button"), std::string::npos);
    EXPECT_EQ(d[6], " 'Tweak Bar'/white_red visible=true");
    EXPECT_EQ(d[9], " 'Tweak Bar'/black_cya visible=true");
    EXPECT_STREQ(dev_all_str, "--");
}

TEST_F(PanelBuildTest, CalibrationToolAndRatioLock) {
    struct Case {
        int language;
        const char *help;
        const char *skip;
    } cases[] = {
        {1,
         "GLOBAL help='Help text for the anaglyph calibration board.\nPut on your anaglyph glasses "
         "and adjust the 4 calibration values White_Red, White_Cyan, Black_Red and Black_Cyan until "
         "the vertices will vanish at best.' ",
         " 'Tweak Bar'/skip        visible=true label='Skip settings and exit'"},
        {0,
         "GLOBAL help='Hilfetext f\xfcr das Anaglyphen-Kalibrierungs Werkzeug.\nBitte Anaglyohenbrille "
         "aufsetzen und die vie Kalibrierungswerte 'White_Red', 'White_Cyan', 'Black_Red' und "
         "'Black_Cyan' solange ver\xe4ndern, bis die Vierecke jeweils verschwinden.' ",
         " 'Tweak Bar'/skip        visible=true label='Alles verwerfen und beenden'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // TEST_F calls SetUp only once, so calling it again gives the second language freshly
        // reset globals, Toggle_M 2 included.
        SetUp();
        Language = c.language;
        StartasViewer = 0;
        RatioLocked_ini = 1;
        DefineLog log;
        panel_build();
        const std::vector<std::string> &d = log.defs;
        // The ten set-up defines plus 27: the board switch hidden, a 300×120 size, the 20 image
        // rows hidden, remove and finish hidden, the tool's help, the relabelled skip button and
        // the hidden m_toggle.
        ASSERT_EQ(d.size(), 10u + 1 + 1 + 20 + 2 + 1 + 1 + 1);
        EXPECT_EQ(d[10], " 'Tweak Bar'/k_toggle visible=false");
        EXPECT_EQ(d[11], " 'Tweak Bar' size='300 120'");
        EXPECT_EQ(d[12], " 'Tweak Bar'/leftimage   visible=false");
        EXPECT_EQ(d[31], " 'Tweak Bar'/b_toggle    visible=false");
        EXPECT_EQ(d[32], " 'Tweak Bar'/remove      visible=false");
        EXPECT_EQ(d[33], " 'Tweak Bar'/finish      visible=false");
        EXPECT_EQ(d[34], c.help);
        EXPECT_EQ(d[35], c.skip);
        EXPECT_EQ(d[36], " 'Tweak Bar'/m_toggle visible=false");
        // In this state Toggle_M is set to 0, whereas the plain set-up keeps 2.
        EXPECT_EQ(Toggle_M, 0);
    }
}

// -999 gives an empty text, -998 gives "--", and any other value its decimal digits, a negative
// one with its sign.
TEST_F(PanelBuildTest, DeviationTextAtSetUp) {
    struct Case {
        int dev;
        const char *text;
    } cases[] = {{-999, ""}, {-998, "--"}, {0, "0"}, {37, "37"}, {-12, "-12"}, {-2000, "-2000"}};
    for (const Case &c : cases) {
        Dev_All_Pro = c.dev;
        deviation_text_step();
        EXPECT_STREQ(dev_all_str, c.text) << c.dev;
    }
}

using PanelUpkeep = ViewerStart;
using PanelButtons = ViewerStart;
using PanelReadBack = ViewerStart;

// The expected values are C++ remainders by one more than each largest value: 3 for A, 4 for D, 9
// for G, 4 for M and 3 for Z; 12 % 9 = 3 and 9 % 4 = 1, and as % keeps the dividend's sign, -5 % 4
// = -1 and -9 % 9 = 0.
TEST_F(PanelUpkeep, WrapOfTheCyclingSwitches) {
    struct Case {
        int a, d, g, m, z;       // before
        int wa, wd, wg, wm, wz;  // after
    } cases[] = {
        // One step past the largest value used, from a key or the panel.
        {3, 4, 9, 4, 3, 0, 0, 0, 0, 0},
        // The largest values used stay.
        {2, 3, 8, 3, 2, 2, 3, 8, 3, 2},
        // From the settings file.
        {7, 5, 12, 9, 4, 1, 1, 3, 1, 1},
        // Negative values keep their sign.
        {-1, -5, -9, -4, -4, -1, -1, 0, 0, -1},
    };
    for (const auto &c : cases) {
        Toggle_A = c.a;
        Toggle_D = c.d;
        Toggle_G = c.g;
        Toggle_M = c.m;
        Toggle_Z = c.z;
        panel_wrap_switches();
        EXPECT_EQ(Toggle_A, c.wa);
        EXPECT_EQ(Toggle_D, c.wd);
        EXPECT_EQ(Toggle_G, c.wg);
        EXPECT_EQ(Toggle_M, c.wm);
        EXPECT_EQ(Toggle_Z, c.wz);
    }
}

// Any nonzero value becomes 0 and 0 becomes 1, and exactly one define passes the new state to the
// help bar.
TEST_F(PanelButtons, HelpTogglesAndTellsTheHelpBar) {
    struct Case {
        int before, after;
        const char *def;
    } cases[] = {
        {0, 1, "TW_HELP iconified=true"},
        {1, 0, "TW_HELP iconified=false"},
        // A value from the settings file before the first read-back.
        {2, 0, "TW_HELP iconified=false"},
    };
    for (const Case &c : cases) {
        DefineLog log;
        Toggle_H = c.before;
        int unused = 0;
        // Toggle_H changes even though the client data here is a local int, not Toggle_H.
        help(&unused);
        EXPECT_EQ(Toggle_H, c.after);
        ASSERT_EQ(log.defs.size(), 1u);
        EXPECT_EQ(log.defs[0], c.def);
    }
}

TEST_F(PanelButtons, RemoveResetsTheSettingsButNotTheRest) {
    struct Case {
        int sel[4];
        // Worked cases: right = 100 + 400 − 1 = 499 and bottom = 50 + 300 − 1 = 349; a zero
        // selection gives −1 for both, which comes out as 0; 10 + 30000 − 1 and 20 + 16400 − 1 are
        // cut to 16383.
        int left, right, top, bottom;
    } cases[] = {
        {{100, 50, 400, 300}, 100, 499, 50, 349},
        {{0, 0, 0, 0}, 0, 0, 0, 0},                      // x + width - 1 below 0
        {{10, 20, 30000, 16400}, 10, 16383, 20, 16383},  // beyond the edge limit
    };
    for (const Case &c : cases) {
        std::memcpy(Selection_ini, c.sel, sizeof Selection_ini);
        WP = 800;
        // scrollx is expected to become WP·scroll_init = 800·0.0125 = 10.
        scroll_init = 0.0125f;
        Scroll_Pro = 300;
        scrollx = 5;
        disp_meas = 33.0f;
        Toggle_A = 2, Toggle_B = 1, Toggle_C = 1, Toggle_D = 3, Toggle_G = 4, Toggle_I = 1;
        Toggle_K = 1, Toggle_M = 2, Toggle_X = 1, Toggle_Z = 2, Toggle_H = 0, Toggle_T = 1;
        commontrapez_ini = 0.5f, symtrapez_ini = -0.25f, phantogram_ini = 0.125f;
        edgewarp_ini = 0.75f, verticalax_ini = -1.0f, scalingx_ini = 1.05f;
        commontrapez = symtrapez = phantogram = edgewarp = verticalax = 1.5f;
        scalingx = 0.95f;
        Curt_L = 12, Curt_R = 7;
        white_red = 0.1f, white_cya = 0.2f, black_cya = 0.3f, black_red = 0.4f;
        ColLimits[1] = 11, ColLimits[4] = 44;
        RatioLocked = 1, UserRatio = 3, Language = 1, D_Linie = 123;
        WidthHasMoved = 0;
        // remove takes a client data pointer and gets null here, as the panel's remove entry
        // holds.
        void *none = nullptr;
        remove(none);
        EXPECT_EQ(WidthHasMoved, 1);
        EXPECT_EQ(FrameLeft_x, c.left);
        EXPECT_EQ(FrameRight_x, c.right);
        EXPECT_EQ(FrameTop_y, c.top);
        EXPECT_EQ(FrameBottom_y, c.bottom);
        EXPECT_FLOAT_EQ(scrollx, 10.0f);
        EXPECT_EQ(Scroll_Pro, 13);  // floor(12.5 + 0.5)
        EXPECT_EQ(disp_meas, 30.0f);
        // Toggle_B is cast to int so the braced list has one element type.
        for (int t : {Toggle_A, int(Toggle_B), Toggle_C, Toggle_D, Toggle_G, Toggle_I, Toggle_K, Toggle_M,
                      Toggle_X, Toggle_Z})
            EXPECT_EQ(t, 0);
        // The help switch goes to 1, unlike the other switches.
        EXPECT_EQ(Toggle_H, 1);
        // The geometry values go back to their _ini values, not to 0.
        EXPECT_EQ(commontrapez, 0.5f);
        EXPECT_EQ(symtrapez, -0.25f);
        EXPECT_EQ(phantogram, 0.125f);
        EXPECT_EQ(edgewarp, 0.75f);
        EXPECT_EQ(verticalax, -1.0f);
        EXPECT_EQ(scalingx, 1.05f);
        EXPECT_EQ(Curt_L, 0);
        EXPECT_EQ(Curt_R, 0);
        EXPECT_EQ(white_red, 0.0f);
        EXPECT_EQ(white_cya, 0.0f);
        EXPECT_EQ(black_cya, 0.0f);
        EXPECT_EQ(black_red, 0.0f);
        // Untouched.
        EXPECT_EQ(ColLimits[1], 11);
        EXPECT_EQ(ColLimits[4], 44);
        EXPECT_EQ(Toggle_T, 1);
        EXPECT_EQ(RatioLocked, 1);
        EXPECT_EQ(UserRatio, 3);
        EXPECT_EQ(Language, 1);
        EXPECT_EQ(D_Linie, 123);
    }
}

TEST_F(PanelReadBack, WithoutAPanelTheValuesStay) {
    // bar is saved and restored so the tests that follow see the bar as before.
    TwBar *saved = bar;
    bar = nullptr;
    Iconified = 1;
    TwPos[0] = 33, TwPos[1] = 44;
    TwSize[0] = 250, TwSize[1] = 400;
    Twvalwidth = 90;
    // With no bar, read-back leaves every global as it was.
    panel_read_back();
    EXPECT_EQ(Iconified, 1);
    EXPECT_EQ(TwPos[0], 33);
    EXPECT_EQ(TwPos[1], 44);
    EXPECT_EQ(TwSize[0], 250);
    EXPECT_EQ(TwSize[1], 400);
    EXPECT_EQ(Twvalwidth, 90);
    bar = saved;
}

}  // namespace
