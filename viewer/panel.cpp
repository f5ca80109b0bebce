/*
 * Builds and maintains the viewer's control panel through the AntTweakBar API. A table of English
 * and German labels and helps feeds the PanelEntry rows, which bind bar rows to viewer globals.
 * Layout define lists show or hide rows for the image view and the calibration board view, and
 * button callbacks end the loop with an exit status. panel_build runs first: it starts the layer,
 * creates the bar, applies the saved geometry and adds the rows. During the loop panel_upkeep
 * follows the help bar and wraps the toggles, panel_switch_layout reapplies visibility, and
 * panel_read_back copies the bar's geometry back into the globals. Every TwDefine string passes
 * through panel_define.
 */
#include "viewer/panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/analysis.h"
#include "num_bib/exit_status.h"
#include "viewer/globals.h"
#include "viewer/selection.h"

// Texts are Windows-1252 bytes, as the panel layer expects them.

std::vector<std::string> *panel_define_log = nullptr;

// The string is recorded before it is applied, so the log holds exactly what the layer received.
// The log is not owned here; a null pointer turns logging off.
void panel_define(const std::string &def) {
    if (panel_define_log) panel_define_log->push_back(def);
    TwDefine(def.c_str());
}

namespace {

// One bar row's internal name, with its label and help in English (_en) and German (_de).
struct EntryTexts {
    const char *name;
    const char *label_en;
    const char *help_en;
    const char *label_de;
    const char *help_de;
};

// Labels and helps of every row, in the order of the bar.
// clang-format off
const EntryTexts kTexts[] = {
    {"l_toggle", "Language",
     "Show language of help text.",
     "Sprache",
     "Anzeige der Sprache in den Hilfetexten."},
    {"leftimage", "Left image",
     "The name of your left image.",
     "Linkes Bild",
     "Der Dateiname des linken Bildes."},
    {"rightimage", "Right image",
     "The name of your right image.",
     "Rechtes Bild",
     "Der Dateiname des rechten Bildes."},
    {"leftedge", "Selection left (%)",
     "Left edge of image selection.",
     "Ausschnitt, linke Kante (%)",
     "Linke Kante des selektierten Bildbereiches."},
    {"bottomedge", "Selection bottom (%)",
     "Bottom edge of image selection.",
     "Ausschnitt, obere Kante (%)",
     "Obere Kante des selektierten Bildbereiches."},
    {"selwidth", "Selection width (%)",
     "Width of image selection.",
     "Ausschnitt, Breite (%)",
     "Breite des selektierten Bildbereiches.."},
    {"selheight", "Selection height (%)",
     "Height of image selection.",
     "Ausschnitt, H\xf6he (%)",
     "H\xf6he des selektierten Bildbereiches."},
    {"SelWidth", "Width (ca. pixel)",
     "Estimated width in pixel.",
     "Breite (ca. Pixel)",
     "Gesch\xe4tzte Bildbreite in Pixel."},
    {"SelHeight", "Height (ca. pixel)",
     "Estimated height in pixel.",
     "H\xf6he (ca. Pixel)",
     "Gesch\xe4tzte Bildh\xf6he in Pixel."},
    {"ratio", "Image ratio",
     "Ratio of image width/height.",
     "Seiten/H\xf6henverh\xe4ltnis",
     "Verh\xe4ltnis Bildbreite zu Bildh\xf6he."},
    {"dev_all_pro", "Deviation \x89",
     "Deviation of your complete image.",
     "Deviation \x89",
     "Deviationswert des kompletten Bildes."},
    {"scroll_pro", "Window shift \x89",
     "Window shift in promille.",
     "Scheinfenster-Shift \x89",
     "Verschiebungswert relativ zur Bildbreite in Promille."},
    {"comtrapez", "Trapezoid",
     "Correction of upward or downward shooting (trapezoid).",
     "Trapez",
     "Korrektur von st\xfcrzenden Linien."},
    {"symtrapez", "Parallelogram",
     "Parallelogram correction (if trapezoid is not symmetrical).",
     "Parallelogram",
     "Parallelogram Korrektur (falls Trapez nicht symmetrisch ist)."},
    {"phantogram", "Phantogram",
     "Tilting the image back and forward (pitch rotation).",
     "Phantogram",
     "Neigungsrotation (Pitch)."},
    {"edgewarp", "Edge Twisting",
     "Opposite rotation of the left and right edge.",
     "Kantenverdrehung",
     "Gegensinnige Drehung der linken und rechten Kante"},
    {"verticalax", "Vertical Axis",
     "Rotation around a vertical axis (yaw rotation).",
     "Vertikale Achse",
     "Drehung um eine vertikale Achse (Yaw)."},
    {"scalingx", "Scaling X",
     "Streches image in x-direction",
     "Skalierung X",
     "Skaliert das Bild in x-Richtung"},
    {"z_toggle", "Disparity reference",
     "Draws two vertical lines, separated 1/30 of selection width.",
     "Disparit\xe4tsmessung",
     "Zeichnet zwei vertikale Linien im Abstand von 1/30 der selektierten Bildbreite."},
    {"dispmeas", "Measuring distance \x89",
     "Distance of disparity measurement lines.",
     "Messabstand \x89",
     "Abstand der Disparit\xe4ts-Messlinien."},
    {"d_toggle", "Disparity matrix",
     "Draws an overlay matrix and shows estimated disparity values.",
     "Disparit\xe4tsmatrix",
     "Zeichnet eine Matrix mit gesch\xe4tzten Disparit\xe4tswerten."},
    {"g_toggle", "Lattice",
     "Drawing of up to 9 helping lines, horizontal and vertical. The TAB key will shift the lattice into the backround.",
     "Gitter",
     "Zeichnet bis zu 9 horizontale und vertikale Hilfslinien. Die TAB-Taste verschiebt das Gitter in den Hintergrund."},
    {"a_toggle", "Display type",
     "Change between anaglyph colors and interlaced. Type I to change lines.",
     "Anzeigemethode",
     "Wechselt zwischen Anaglyhenfarbe und Interlaced. I-Taste f\xfcr Linienwechsel."},
    {"x_toggle", "Change left right",
     "Change the left and the right image.",
     "Links-Rechts-Vertauschung",
     "Vertauscht das linke und das rechte Bild."},
    {"b_toggle", "Background color",
     "Change all non-selected parts of the image betwen half-transparent and black.",
     "Hintergrundfarbe",
     "Wechselt f\xfcr alle nicht-seletierten Bildbereiche zwischen halbtransparent und schwarz."},
    {"m_toggle", "Automatic cutting",
     "0: Individual image cutting, 1: maximum horizontal image cutting, 2: maximum vertical image cutting, 3: total maximum curtting",
     "Automatischer Ausschnitt",
     "0: Individueller Ausschnitt, 1: maximaler horizontaler Ausschnitt, 2: maximaler vertikaler Ausschnitt, 3: totaler maximaler Ausschnitt"},
    {"k_toggle", "Display",
     "Change between the original image and a 4-fold calibration board.",
     "Anzeige",
     "Wechselt zwischen dem Origionalbild und einem Kalibrierungstestbild."},
    {"c_toggle", "Calibration",
     "Change between uncalibrated and calibrated colors. For calibration, the anaglyph colors are automatically set to red-cyan. Calibration is done by setting the four calibration values either using a high-contrast original image or by using the calibration board (key d). With proper settings, the vertices will just vanish into the background.",
     "Kalibrierung",
     "wechselt zwischen kalibrierten und nicht-kalibrierten Farben. Zur Kalibrierung werden die Farben automatisch auf rot-cyan gesetzt. Die Kalibrierung erfolgt durch die Wahl der 4 Kalibrierungswerte, entweder mit einem Bild mit starken Kontrasten oder mit der Kalibrierungstesttafel (Taste d). Bei richtiger Kalibrierung verschwinden die Rechtecke der Testtafel im Hintergrund."},
    {"white_red", "White-Red",
     "1. Calibration value for the upper left calibration board or an image with neighbouring red and white colors.\nUse red glasses!",
     "White-Red",
     "1. Kalibrierungswert f\xfcr die obere linke Ecke der Testtafel oder f\xfcr einen starken rot-wei\xdf Kontrast im Bild.\nRotes Brillenglas verwenden!"},
    {"white_cya", "White-Cyan",
     "2. Calibration value for the upper right calibration board or an image with neighbouring cyan and white colors.\nUse cyan glasses!",
     "White-Cyan",
     "2. Kalibrierungswert f\xfcr die obere rechte Ecke der Testtafel oder f\xfcr einen starken cyan-wei\xdf  Kontrast im Bild.\nCyanes Brillenglas verwenden!"},
    {"black_red", "Black-Red",
     "3. Calibration value for the lower left calibration board or an image with neighbouring red and black colors.\nUse cyan glasses!",
     "Black-Red",
     "3. Kalibrierungswert f\xfcr die untere linke Ecke der Testtafel oder f\xfcr einen starken rot-schwarz Kontrast im Bild.\nRotes Brillenglas verwenden!"},
    {"black_cya", "Black-Cyan",
     "4. Calibration value for the lower left calibration board or an image with neighbouring cyan and black colors.\nUse red glasses!",
     "Black-Cyan",
     "4. Kalibrierungswert f\xfcr die untere rechte Ecke der Testtafel oder f\xfcr einen starken cyan-schwarz Kontrast im Bild.\nCyanes Brillenglas verwenden!"},
    {"help", "Show/hide help window",
     "Toggle appearance of the help window.",
     "Hilfe anzeigen/verbergen",
     "Zeigt und verbirgt das Hilfefenster."},
    {"remove", "Remove all settings",
     "Remove all selection settings (not the calibration values).",
     "Alle Einstellungen zur\xfc" "cksetzen",
     "Alle Einstellungen zur\xfc" "cksetzen (nicht die Kalibrierungswerte)."},
    {"skip", "Skip this image",
     "Skip this image and jump to the next.",
     "Bild \xfc" "berspringen",
     "Bild nicht weiter bearbeiten und zum n\xe4" "chsten Bild springen."},
    {"skip_move", "Skip this image and move it",
     "Skip this image, move the original image into a subdirectory and jump to the next.",
     "Bild \xfc" "berspringen und verschieben",
     "Bild nicht weiter bearbeiten und zum n\xe4" "chsten Bild springen - das Original wird in ein Unterverzeichnis verschoben."},
    {"skip_x", "Repeat this image with exchanged inputs",
     "Repeat this image with left-right exchanged input images.",
     "Bild links-rechts vertauscht wiederholen",
     "Bild nochmals von Beginn an wiederholen mit links-rechts vertauschten Inputbildern."},
    {"finish_r", "Store and re-open this image",
     "Store image with the current setting and re-open the image with Lomarind.",
     "Bild abspeichern und erneut \xf6" "ffnen",
     "Speichert das Bild ab und l\xe4" "dt es erneut im Quelta Lomarind."},
    {"finish", "Use settings and exit",
     "Leave the Quelta Viewer and use all settings. Iff calibration is `on` (and only if), a file rudezirozo_monitor.txt is written into the PathofImages for later use with AnaglyphType = 6.",
     "Einstellungen verwenden und beenden",
     "Alle Einstellungen \xfc" "bernehmen und Quelta Viewer beenden. Falls Kalibrierung auf `ein` gesetzt wurde (und nur dann), wird eine Datei `rudezirozo_monitor.txt` im Verzeichnis PathofImages geschrieben zur sp\xe4teren Verwendung mit AnaglyphType = 6."},
};
// clang-format on

const EntryTexts &texts_of(const char *name) {
    // A linear search by name. An unknown name silently yields the first entry's texts rather than
    // an error.
    for (const EntryTexts &t : kTexts)
        if (std::strcmp(t.name, name) == 0) return t;
    return kTexts[0];  // every name of the bar is in the table
}

// The bar's own definition.
const char kBarDefEn[] =
    "'Tweak Bar' label='Tweak Bar' help='You may move, resize or iconize the tweakbar.\n"
    "Clicking on the F in the upper left corner will change the font size.' ";
// A hex escape takes every hex digit that follows it, so a literal is split after an escape when
// the next letter, such as e, is a hex digit; adjacent literals are joined by the compiler.
const char kBarDefDe[] =
    "'Tweak Bar' label='Tweak Bar' help='Das Werkzeugfenster l\xe4\xdft sich bewegen, in der "
    "Gr\xf6\xdf"
    "e ver\xe4ndern oder ikonisieren.\nEin Klick auf das F in der oberen linke Ecke "
    "\xe4ndert die Schriftgr\xf6\xdf"
    "e.' ";

// Global helps.
const char kHelpImageEn[] =
    "Help text for Quelta Viewer.\n"
    "- Left mouse button click and draw: Choose selection or change selection.\n"
    "- Right mouse button click and drag: Move selection.\n"
    "- Middle mouse button or arrow keys: Shift stereo window.";
// Appended to kHelpImageEn for the English help at start-up; the layout switch uses kHelpImageEn
// alone.
const char kHelpSetupEnTail[] =
    "\n"
    "- Shift + left mouse button: move the complete preview image.\n"
    "- Further directly used key commands, only if Parameter CroppOutput = 4/5:\n"
    "  key 0: unlocks image ratio\n"
    "  key 1: locks image ratio to 1:1\n"
    "  key 2: locks image ratio to 5:4  (Shift 2 locks to 4:5)\n"
    "  key 3: locks image ratio to 4:3  (Shift 3 locks to 3:4)\n"
    "  key 4: locks image ratio to 3:2  (Shift 4 locks to 2:3)\n"
    "  key 5: locks image ratio to 16:9 (Shift 5 locks to 9:16)\n"
    "  key 6: locks image ratio to 2:1  (Shift 5 locks to 1:2)\n";
// The German start-up help, used whole in place of the two English parts.
const char kHelpSetupDe[] =
    "Hilfe f\xfcr den Quelta Lomarind.\n"
    "- Linke Maustaste klicken und ziehen: Ausschnitt w\xe4hlen oder Ausschnitt \xe4ndern.\n"
    "- Rechte Maustaste klicken und ziehen: Ausschnitt verschieben.\n"
    "- Mittlere Maustaste oder Pfeiltasten: Stereofenster verschieben.\n"
    "- Shift + linke Maustaste: komplettes Vorschaubild verschieben.\n"
    "- Weitere direkte Tastenfunktionen, falls Parameter CroppOutput = 4/5:\n"
    "  key 0: entspreet Seiten/H\xf6henverh\xe4ltnis\n"
    "  key 1: festes Seiten/H\xf6henverh\xe4ltnis 1:1\n"
    "  key 2: festes Seiten/H\xf6henverh\xe4ltnis 5:4  (Shift 2: fest 4:5)\n"
    "  key 3: festes Seiten/H\xf6henverh\xe4ltnis 4:3  (Shift 3: fest 3:4)\n"
    "  key 4: festes Seiten/H\xf6henverh\xe4ltnis 3:2  (Shift 4: fest 2:3)\n"
    "  key 5: festes Seiten/H\xf6henverh\xe4ltnis 16:9 (Shift 5: fest 9:16)\n"
    "  key 6: festes Seiten/H\xf6henverh\xe4ltnis 2:1  (Shift 6: fest 1:2)\n";
// Used by the board view of panel_layout_defines and by the English calibration tool.
const char kHelpBoardEn[] =
    "Help text for the anaglyph calibration board.\n"
    "Put on your anaglyph glasses and adjust the 4 calibration values White_Red, White_Cyan, "
    "Black_Red and Black_Cyan until the vertices will vanish at best.";
// Used only when the panel is built as the German calibration tool.
const char kHelpToolDe[] =
    "Hilfetext f\xfcr das Anaglyphen-Kalibrierungs Werkzeug.\n"
    "Bitte Anaglyohenbrille aufsetzen und die vie Kalibrierungswerte 'White_Red', 'White_Cyan', "
    "'Black_Red' und 'Black_Cyan' solange ver\xe4ndern, bis die Vierecke jeweils verschwinden.";

// Produces a define that sets the bar layer's global help, ending in a blank like the other
// defines.
std::string global_help(const std::string &text) { return "GLOBAL help='" + text + "' "; }

// Rows that a layout shows or hides.
// clang-format off
const char *const kImageEntries[] = {
    "leftimage", "rightimage", "leftedge",  "bottomedge", "selwidth", "selheight", "SelWidth",
    "SelHeight", "ratio",      "dev_all_pro", "scroll_pro", "comtrapez", "phantogram", "z_toggle",
    "dispmeas",  "d_toggle",   "g_toggle",  "a_toggle",   "x_toggle", "b_toggle"};
// clang-format on
const char *const kCalibrationEntries[] = {"white_red", "white_cya", "black_red", "black_cya"};

// " 'Tweak Bar'/name        visible=..": the name padded to 12 characters.
std::string visible_padded(const char *name, bool on) {
    // %-12s pads shorter names with blanks up to 12 characters and leaves longer ones whole; e.g.
    // "help" gives "help" plus 8 blanks before visible. snprintf cuts the result at 63 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, " 'Tweak Bar'/%-12svisible=%s", name, on ? "true" : "false");
    return buf;
}
// " 'Tweak Bar'/name visible=..": the name followed by one blank.
std::string visible_single(const char *name, bool on) {
    return std::string(" 'Tweak Bar'/") + name + " visible=" + (on ? "true" : "false");
}

void add_calibration_visibility(std::vector<std::string> &out, bool on) {
    // Shows or hides exactly the four calibration rows.
    for (const char *n : kCalibrationEntries) out.push_back(visible_single(n, on));
}

// Any language other than 1 takes the German texts. Example: ("ratio", 1, "precision=2") gives "
// label='Image ratio' help='Ratio of image width/height.' precision=2 ".
std::string def_of(const char *name, int language, const char *attrs) {
    const EntryTexts &t = texts_of(name);
    const bool en = language == 1;
    std::string d = std::string(" label='") + (en ? t.label_en : t.label_de) + "' help='" +
                    (en ? t.help_en : t.help_de) + "' ";
    d += attrs;
    d += ' ';
    return d;
}

}  // namespace

// Lists the rows in bar order, with separators splitting them into three groups. Each var points
// at a viewer global that the bar reads and, for ReadWrite rows, writes directly. The lambdas
// append to e by reference.
std::vector<PanelEntry> panel_entries(int language) {
    const bool en = language == 1;
    std::vector<PanelEntry> e;
    auto ro = [&](const char *name, TwType type, void *var, const char *attrs) {
        e.push_back({PanelEntry::ReadOnly, name, type, var, nullptr, nullptr, def_of(name, language, attrs)});
    };
    auto rw = [&](const char *name, TwType type, void *var, const char *attrs) {
        e.push_back(
            {PanelEntry::ReadWrite, name, type, var, nullptr, nullptr, def_of(name, language, attrs)});
    };
    auto sep = [&]() {
        e.push_back(
            {PanelEntry::Separator, nullptr, TW_TYPE_UNDEF, nullptr, nullptr, nullptr, std::string()});
    };
    auto button = [&](const char *name, TwButtonCallback cb, void *client, const char *attrs) {
        e.push_back(
            {PanelEntry::Button, name, TW_TYPE_UNDEF, nullptr, cb, client, def_of(name, language, attrs)});
    };

    // The int flags are shown as booleans over the whole int.
    ro("l_toggle", TW_TYPE_BOOL32, &Language, "true='English' false='Deutsch'");
    // sizeof gives the buffer's full capacity only because LeftName and RightName are arrays; a
    // pointer would give the pointer's size.
    ro("leftimage", TW_TYPE_CSSTRING(sizeof LeftName), LeftName, "");
    ro("rightimage", TW_TYPE_CSSTRING(sizeof RightName), RightName, "");
    ro("leftedge", TW_TYPE_FLOAT, &leftedge, "precision=2");
    ro("bottomedge", TW_TYPE_FLOAT, &bottomedge, "precision=2");
    ro("selwidth", TW_TYPE_FLOAT, &selwidth, "precision=2");
    ro("selheight", TW_TYPE_FLOAT, &selheight, "precision=2");
    ro("SelWidth", TW_TYPE_INT32, &SelWidth, "");
    ro("SelHeight", TW_TYPE_INT32, &SelHeight, "");
    ro("ratio", TW_TYPE_FLOAT, &ratio, "precision=2");
    // The whole text buffer, so that the five characters of "-2000" show.
    ro("dev_all_pro", TW_TYPE_CSSTRING(sizeof dev_all_str), dev_all_str, "");
    sep();
    // Left and right arrow keys step the window shift by 1 within -1000 to 1000.
    rw("scroll_pro", TW_TYPE_INT32, &Scroll_Pro, "min=-1000 max=1000 step=1 keydecr=LEFT keyincr=RIGHT");
    rw("comtrapez", TW_TYPE_FLOAT, &commontrapez,
       "min=-2.0 max=2.0 step=0.01 precision=2 keydecr=CTRL+t keyincr=t");
    rw("symtrapez", TW_TYPE_FLOAT, &symtrapez,
       "min=-1.5 max=1.5 step=0.01 precision=2 keydecr=CTRL+s keyincr=s");
    rw("phantogram", TW_TYPE_FLOAT, &phantogram,
       "min=-2.0 max=2.0 step=0.01 precision=2 keydecr=CTRL+p keyincr=p");
    rw("edgewarp", TW_TYPE_FLOAT, &edgewarp,
       "min=-1.5 max=1.5 step=0.01 precision=2 keydecr=CTRL+w keyincr=w");
    rw("verticalax", TW_TYPE_FLOAT, &verticalax,
       "min=-1.5 max=1.5 step=0.01 precision=2 keydecr=CTRL+o keyincr=o");
    rw("scalingx", TW_TYPE_FLOAT, &scalingx,
       en ? "min =0.9 max=1.1 step=0.002 precision=3 keydecr=CTRL+c keyincr=c"
          : "min=0.9 max=1.1 step=0.002 precision=3 keydecr=CTRL+c keyincr=c");
    // The bar allows one step past the wrap: z up to 3, d to 4, g to 9, a to 3 and m to 4.
    // panel_wrap_switches folds those top values back to 0, so each key cycles, e.g. y through 0,
    // 1, 2.
    rw("z_toggle", TW_TYPE_INT32, &Toggle_Z, "keyincr=y min=0 max=3 step=1");
    rw("dispmeas", TW_TYPE_FLOAT, &disp_meas, "min=0.0 max=99.0 step=1.0");
    rw("d_toggle", TW_TYPE_INT32, &Toggle_D, "keyincr=d min=0 max=4 step=1");
    rw("g_toggle", TW_TYPE_INT32, &Toggle_G, "keyincr=g min=0 max=9 step=1");
    rw("a_toggle", TW_TYPE_INT32, &Toggle_A, "keyincr=a min=0 max=3 step=1");
    rw("x_toggle", TW_TYPE_BOOL32, &Toggle_X,
       en ? "key=x true='inverse' false='normal'" : "key=x true='vertauscht' false='normal'");
    // Toggle_B is a C++ bool, so it uses TW_TYPE_BOOLCPP; the other flags are ints shown as
    // BOOL32.
    rw("b_toggle", TW_TYPE_BOOLCPP, &Toggle_B,
       en ? "key=b true='black' false='transparent'" : "key=b true='schwarz' false='transparent'");
    rw("m_toggle", TW_TYPE_INT32, &Toggle_M, "key=m min=0 max=4 step=1");
    sep();
    rw("k_toggle", TW_TYPE_BOOL32, &Toggle_K,
       en ? "key=k false='regular image' true='test image'"
          : "key=k false='regul\xe4res Bild' true='Testbild'");
    rw("c_toggle", TW_TYPE_BOOL32, &Toggle_C, en ? "true='on' false='off'" : "true='ein' false='aus'");
    // The four calibration rows are added hidden; panel_build and the layout defines set their
    // visibility afterwards.
    rw("white_red", TW_TYPE_FLOAT, &white_red,
       "min=0 max=0.99 step=0.004 keydecr=DOWN keyincr=UP visible=false");
    rw("white_cya", TW_TYPE_FLOAT, &white_cya,
       "min=0 max=0.99 step=0.004 keydecr=SHIFT+DOWN keyincr=SHIFT+UP visible=false");
    // The row labelled Black-Red holds black_cya and the row labelled Black-Cyan black_red,
    // as in the settings and calibration files.
    rw("black_red", TW_TYPE_FLOAT, &black_cya,
       "min=0 max=0.99 step=0.004 keydecr=CTRL+DOWN keyincr=CTRL+UP visible=false");
    rw("black_cya", TW_TYPE_FLOAT, &black_red,
       "min=0 max=0.99 step=0.004 keydecr=ALT+DOWN keyincr=ALT+UP visible=false");
    sep();
    // Each button's key triggers the callback, which acts through the globals; only help receives
    // client data.
    button("help", help, &Toggle_H, "key='h'");
    button("remove", remove, nullptr, "key='ESC'");
    button("skip", skip, nullptr, "key='q'");
    button("skip_move", skip_move, nullptr, "key='ALT+q'");
    button("skip_x", skip_x, nullptr, "key='CTRL+q'");
    button("finish_r", finish_r, nullptr, "key='CTRL+RETURN'");
    button("finish", finish, nullptr, "key='RETURN'");
    return e;
}

// Emits calibration visibility first, then the global help, the row visibility and finally the bar
// size. Any toggle_k other than 0 selects the board view, which hides the image rows and the skip
// and reopen buttons but keeps help, remove and finish.
std::vector<std::string> panel_layout_defines(int toggle_c, int toggle_k) {
    std::vector<std::string> out;
    add_calibration_visibility(out, toggle_c == 1);
    if (toggle_k == 0) {
        out.push_back(global_help(kHelpImageEn));
        for (const char *n : kImageEntries) out.push_back(visible_padded(n, true));
        for (const char *n : {"help", "remove", "skip", "skip_move", "skip_x", "finish_r", "finish"})
            out.push_back(visible_padded(n, true));
    } else {
        out.push_back(global_help(kHelpBoardEn));
        for (const char *n : kImageEntries) out.push_back(visible_padded(n, false));
        out.push_back(visible_padded("help", true));
        out.push_back(visible_padded("remove", true));
        for (const char *n : {"skip", "skip_move", "skip_x", "finish_r"})
            out.push_back(visible_padded(n, false));
        out.push_back(visible_padded("finish", true));
    }
    const char *size;
    // Sizes: calibration on with image 300×590, on with board 300×245, off with image 300×530, and
    // 300×185 in every other case.
    if (toggle_c == 1 && toggle_k == 0)
        size = "300 590";
    else if (toggle_c == 1 && toggle_k == 1)
        size = "300 245";
    else if (toggle_c == 0 && toggle_k == 0)
        size = "300 530";
    else
        size = "300 185";
    out.push_back(std::string(" 'Tweak Bar' size='") + size + "'");
    return out;
}

void panel_build(void) {
    // 1-2: the layer, the bar and the help bar.
    TwInit(TW_OPENGL, nullptr);
    // The layer is told the window size before the bar is created; panel_window_resized repeats
    // this on resizes.
    TwWindowSize(WO, HO);
    bar = TwNewBar("Tweak Bar");
    // TW_HELP is the layer's own help bar; panel_upkeep reads its iconified state each step.
    helpbar = TwGetBarByName("TW_HELP");
    // 3-6: geometry, iconified states, transparency, refresh.
    TwSetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, TwPos);
    TwSetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, TwSize);
    TwSetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, &Twvalwidth);
    // Toggle_H 1 means the help bar is iconified; help and panel_upkeep keep the same mapping.
    panel_define(Toggle_H == 1 ? "TW_HELP iconified=true" : "TW_HELP iconified=false");
    TwSetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, &Iconified);
    panel_define("'TW_HELP'   alpha=255 ");
    panel_define("'Tweak Bar' alpha=255 ");
    panel_define("'Tweak Bar' refresh=0.1 ");
    // 7: the deviation text, as the loop's step writes it.
    deviation_text_step();
    // 8: the bar's own definition and the global help.
    const bool en = Language == 1;
    panel_define(en ? kBarDefEn : kBarDefDe);
    panel_define(global_help(en ? std::string(kHelpImageEn) + kHelpSetupEnTail : std::string(kHelpSetupDe)));
    // 9: the rows.
    for (const PanelEntry &e : panel_entries(Language)) {
        switch (e.kind) {
            case PanelEntry::ReadOnly: TwAddVarRO(bar, e.name, e.type, e.var, e.def.c_str()); break;
            case PanelEntry::ReadWrite: TwAddVarRW(bar, e.name, e.type, e.var, e.def.c_str()); break;
            case PanelEntry::Separator: TwAddSeparator(bar, nullptr, nullptr); break;
            case PanelEntry::Button: TwAddButton(bar, e.name, e.callback, e.clientData, e.def.c_str()); break;
        }
    }
    // 10: the calibration rows.
    {
        // Applied after the rows are added, since these defines name the calibration rows.
        std::vector<std::string> defs;
        add_calibration_visibility(defs, Toggle_C == 1);
        for (const std::string &d : defs) panel_define(d);
    }
    // 11: the calibration tool.
    if (StartasViewer == 0) {
        panel_define(visible_single("k_toggle", false));
        panel_define(" 'Tweak Bar' size='300 120'");
        for (const char *n : kImageEntries) panel_define(visible_padded(n, false));
        panel_define(visible_padded("remove", false));
        panel_define(visible_padded("finish", false));
        panel_define(global_help(en ? kHelpBoardEn : kHelpToolDe));
        panel_define(en ? " 'Tweak Bar'/skip        visible=true label='Skip settings and exit'"
                        : " 'Tweak Bar'/skip        visible=true label='Alles verwerfen und beenden'");
    }
    // 12: a ratio lock given at start.
    if (RatioLocked_ini == 1) {
        Toggle_M = 0;
        panel_define(visible_single("m_toggle", false));
    }
}

void panel_switch_layout(void) {
    for (const std::string &d : panel_layout_defines(Toggle_C, Toggle_K)) panel_define(d);
}

// Folds each switch below its modulus: e.g. Toggle_D 4 becomes 0 and Toggle_A -4 becomes -1.
void panel_wrap_switches(void) {
    // Truncating remainders: a negative value keeps its sign.
    Toggle_A %= 3;
    Toggle_D %= 4;
    Toggle_G %= 9;
    Toggle_M %= 4;
    Toggle_Z %= 3;
}

void panel_upkeep(void) {
    int iconified = Toggle_H;
    // iconified starts as Toggle_H, so that value stays when nothing is written; & 1 keeps only
    // the low bit.
    TwGetParam(helpbar, nullptr, "iconified", TW_PARAM_INT32, 1, &iconified);
    Toggle_H = iconified & 1;
    panel_wrap_switches();
}

// Each value is copied only when TwGetParam reports at least the number of values asked for; v
// holds the largest request of two.
void panel_read_back(void) {
    // Without a panel (an early end) the variables keep their values.
    if (!bar) return;
    int v[2];
    if (TwGetParam(bar, nullptr, "iconified", TW_PARAM_INT32, 1, v) >= 1) Iconified = v[0];
    if (TwGetParam(bar, nullptr, "position", TW_PARAM_INT32, 2, v) >= 2) {
        TwPos[0] = v[0];
        TwPos[1] = v[1];
    }
    if (TwGetParam(bar, nullptr, "size", TW_PARAM_INT32, 2, v) >= 2) {
        TwSize[0] = v[0];
        TwSize[1] = v[1];
    }
    if (TwGetParam(bar, nullptr, "valueswidth", TW_PARAM_INT32, 1, v) >= 1) Twvalwidth = v[0];
}

void panel_window_resized(void) {
    TwWindowSize(WO, HO);
    // Refreshes the bar so that it is laid out again for the new window size.
    TwRefreshBar(bar);
}

// Flips Toggle_H and sets the help bar to match: 0 shows it, 1 iconifies it.
void help(void *) {
    Toggle_H = Toggle_H == 0 ? 1 : 0;
    panel_define(Toggle_H == 0 ? "TW_HELP iconified=false" : "TW_HELP iconified=true");
}

// Setting WidthHasMoved keeps matrix_gate false until it is cleared again. The view is restored,
// the display switches, curtains and calibration values are zeroed, and the measuring distance
// goes back to 30.
void remove(void *) {
    WidthHasMoved = 1;
    restore_start_view();
    disp_meas = 30.0f;
    Toggle_A = Toggle_B = Toggle_C = Toggle_D = Toggle_G = 0;
    Toggle_I = Toggle_K = Toggle_M = Toggle_X = Toggle_Z = 0;
    Toggle_H = 1;  // the help bar stays as it is; the next read-back follows it again
    Curt_L = Curt_R = 0;
    white_red = white_cya = black_cya = black_red = 0.0f;
}

// The exit buttons: the status tells the parent what to do next; the loop ends after
// this iteration.
static void end_with(int status) {
    // R_Value carries the status out, and clearing running stops the loop.
    R_Value = status;
    running = 0;
}
// RETURN, CTRL+RETURN, q, ALT+q and CTRL+q each map to one exit status.
void finish(void *) { end_with(kExitUseSettings); }
void finish_r(void *) { end_with(kExitStoreReopen); }
void skip(void *) { end_with(kExitSkip); }
void skip_move(void *) { end_with(kExitSkipMove); }
void skip_x(void *) { end_with(kExitRepeatExchanged); }
