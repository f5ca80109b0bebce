// What the panel layer needs from Dear ImGui that its public API does not offer, read
// from ImGui's internal state. tweak_imgui_internal.cpp is the only file of the panel
// layer that includes imgui_internal.h; each function says why the public API cannot
// do its job. The internals used here read the same in Dear ImGui 1.86, 1.90.1 and
// 1.92.2b (the versions the build is tested with).
#pragma once

#include <imgui.h>

namespace tweak {

// True while the user is dragging the window titled `title` (a press on its title bar
// that has not been released), with the window's position as the drag has made it.
// Called before the window's Begin: the bars are placed every frame, which would
// override the move.
bool user_moving_window(const char *title, ImVec2 &pos);

// Between Begin and End: true while the user holds one of the current window's resize
// corners, with the window's position and full size as the resize has made them.
bool user_resizing_current_window(ImVec2 &pos, ImVec2 &size);

// Between Begin and End: the left and right edges of the current window's inner
// rectangle (the window without its title bar and scrollbar).
void current_window_inner_x(float &left, float &right);

// Between Begin and End: draws the current window above every other window.
void bring_current_window_to_front();

// Whether the pointer is over the window titled `title` or one of its child windows,
// as the current frame found it; usable before that window's Begin.
bool pointer_over_window(const char *title);

// Whether a text field of the context holds the keyboard: an InputText being edited,
// or a drag turned into a text field by a double click.
bool text_field_active(ImGuiContext *ctx);

// Whether the window titled `title` will be collapsed or opened at the next frame (a
// click on its collapse arrow or a double click on its title bar in this frame).
bool collapse_toggle_pending(const char *title);

}  // namespace tweak
