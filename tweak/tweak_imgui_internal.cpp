// The panel layer's only uses of Dear ImGui's internals (see tweak_imgui_internal.h).
// Every field and function used here has the same name and meaning in Dear ImGui 1.86,
// 1.90.1 and 1.92.2b, so there are no version checks; a version where one of them
// changes gets its check here. (What changed around them: 1.92 lets SetNextWindowCollapsed
// cancel a pending collapse, which draw_bar in tweak.cpp allows for.)
#include "tweak/tweak_imgui_internal.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace tweak {

bool user_moving_window(const char *title, ImVec2 &pos) {
    // Public: none. ImGui moves a window in NewFrame and names the window being moved
    // only in its context; after Begin the position the panel sets has replaced it.
    const ImGuiContext &g = *GImGui;
    ImGuiWindow *w = ImGui::FindWindowByName(title);
    if (!w || !g.MovingWindow || g.MovingWindow->RootWindow != w) return false;
    pos = w->Pos;
    return true;
}

bool user_resizing_current_window(ImVec2 &pos, ImVec2 &size) {
    // Public: GetWindowSize() after Begin, but it cannot tell a size the user made from
    // one ImGui made itself (the minimum window size), which must not be stored; only
    // the active item (a resize corner) says that the user is resizing.
    const ImGuiContext &g = *GImGui;
    ImGuiWindow *w = ImGui::GetCurrentWindow();
    if (g.ActiveId == 0) return false;
    for (int n = 0; n < 4; ++n) {
        if (g.ActiveId != ImGui::GetWindowResizeCornerID(w, n)) continue;
        pos = w->Pos;
        size = w->SizeFull;
        return true;
    }
    return false;
}

void current_window_inner_x(float &left, float &right) {
    // Public: the window's outer rectangle and its content region (inside the padding);
    // whether a scrollbar takes part of the width, and how much, is not public.
    const ImGuiWindow *w = ImGui::GetCurrentWindow();
    left = w->InnerRect.Min.x;
    right = w->InnerRect.Max.x;
}

void bring_current_window_to_front() {
    // Public: SetWindowFocus() raises a window too, but it also takes the keyboard focus,
    // which would end the editing of a field in a bar.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

bool pointer_over_window(const char *title) {
    // Public: IsWindowHovered(), only for the current window between its Begin and End,
    // where it is too late for what is drawn before it.
    const ImGuiContext &g = *GImGui;
    if (!g.HoveredWindow) return false;
    const ImGuiWindow *w = ImGui::FindWindowByName(title);
    return w && g.HoveredWindow->RootWindow == w;
}

bool text_field_active(ImGuiContext *ctx) {
    // Public: io.WantTextInput, but it follows a frame late, and IsItemActive(), which is
    // also true while a drag is being dragged; only the text field's state tells.
    const ImGuiContext &g = *ctx;
    return g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
}

bool collapse_toggle_pending(const char *title) {
    // Public: IsWindowCollapsed(), which changes only at the next frame's Begin; the
    // request made in this frame is kept in the window.
    const ImGuiWindow *w = ImGui::FindWindowByName(title);
    return w && w->WantCollapseToggle;
}

}  // namespace tweak
