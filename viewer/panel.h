// The parameter panel: entries bound to the viewer's globals, layouts and buttons.
#pragma once

void panel_build(void);          // builds the bar in the chosen language
void panel_switch_layout(void);  // after Toggle_C or Toggle_K changed in the panel
void panel_upkeep(void);         // once per batch: help-bar read-back, wrap of the cycling switches

// Button callbacks.
void finish(void *clientData);
void finish_r(void *clientData);
void skip(void *clientData);
void skip_move(void *clientData);
void skip_x(void *clientData);
