// The parameter panel: entries bound to the viewer's globals, layouts and buttons.
#pragma once

#include <string>
#include <vector>

#include "tweak/tweak.h"

void panel_build(void);           // builds the bar in the chosen language
void panel_switch_layout(void);   // after Toggle_C or Toggle_K changed in the panel
void panel_upkeep(void);          // once per batch: help-bar read-back, wrap of the cycling switches
void panel_wrap_switches(void);   // the wrap alone (part of panel_upkeep)
void panel_read_back(void);       // at exit: Iconified, TwPos, TwSize, Twvalwidth from the bar
void panel_window_resized(void);  // after WO and HO changed: tell the panel layer, refresh the bar

// Button callbacks (the panel's client data is not read).
void help(void *clientData);
void remove(void *clientData);  // reset; pass a void pointer (the C library has a remove(const char *))
void finish(void *clientData);
void finish_r(void *clientData);
void skip(void *clientData);
void skip_move(void *clientData);
void skip_x(void *clientData);

// One row of the bar, in the order the rows are added.
struct PanelEntry {
    enum Kind { ReadOnly, ReadWrite, Separator, Button };
    Kind kind;
    const char *name;  // null for a separator
    TwType type;       // TW_TYPE_UNDEF for separators and buttons
    void *var;         // the bound variable (null for separators and buttons)
    TwButtonCallback callback;
    void *clientData;
    std::string def;  // the definition string (empty for a separator)
};

// The rows of the bar with the texts of the language (1 English, anything else German).
std::vector<PanelEntry> panel_entries(int language);
// The definitions a layout change makes for the given Toggle_C and Toggle_K.
std::vector<std::string> panel_layout_defines(int toggle_c, int toggle_k);

// Every definition the panel hands to the panel layer goes through here; while
// panel_define_log is set, each is also appended to it.
void panel_define(const std::string &def);
extern std::vector<std::string> *panel_define_log;
