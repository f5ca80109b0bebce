/*
 * Handles the viewer's keyboard and window events from the shared event record. handle_key acts
 * once per key press: it flips toggles, ends the main loop, changes the ratio lock and makes a
 * single calibration step. held_key_step repeats scrolling, the corrections, the scaling and the
 * calibration steps while keys stay down, but only after more than 600 clock ticks have passed
 * since the last up or down press stamped UpDownTick. Every calibration change goes through
 * step_calibration_limit, which keeps ColLimits 1 to 4 in 0..255 and derives the four colour
 * values from them.
 */
#include "viewer/keys.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/clock.h"
#include "platform/platform.h"
#include "tweak/tweak.h"
#include "viewer/globals.h"
#include "viewer/panel.h"
#include "viewer/selection.h"
#include "viewer/window.h"

namespace {

const int kShift = KMOD_LSHIFT | KMOD_RSHIFT;  // 0x0003
const int kCtrl = KMOD_LCTRL | KMOD_RCTRL;     // 0x00C0
const int kAlt = KMOD_LALT | KMOD_RALT;        // 0x0300

// 1 to 4 for the modifiers held alone (none, SHIFT, CTRL, ALT), 0 for any other mix.
int chosen_limit(int mods) {
    // Each flag is 0 or 1 and counts the left and right key alike, so LSHIFT with RCTRL gives
    // shift 1 and ctrl 1 and falls through to 0.
    int shift = (mods & kShift) != 0, ctrl = (mods & kCtrl) != 0, alt = (mods & kAlt) != 0;
    if (!shift && !ctrl && !alt) return 1;
    if (shift && !ctrl && !alt) return 2;
    if (ctrl && !shift && !alt) return 3;
    if (alt && !shift && !ctrl) return 4;
    return 0;
}

// A correction stepped by a held key: up to 1.5, or with CTRL down to -1.5.
void step_correction(float *value, bool ctrl) {
    // The clamp applies only on the side being stepped: a stored 2.0 becomes 1.5 after one step
    // without CTRL, but 1.95 after one step with CTRL.
    double v = *value;
    *value = static_cast<float>(ctrl ? std::max(v - 0.05, -1.5) : std::min(v + 0.05, 1.5));
}

}  // namespace

void step_calibration_limit(int delta, SDL_Keymod mods) {
    int element = chosen_limit(mods);
    // Element 0 leaves the limits unchanged, but they are still clamped and the colour values are
    // still recomputed.
    if (element) ColLimits[element] += delta;
    // All four limits are clamped, not only the stepped one, so out-of-range stored values are
    // pulled in as well; 255 stepped up gives 256, which is clamped back to 255.
    for (int i = 1; i <= 4; i++) ColLimits[i] = std::min(255, std::max(0, ColLimits[i]));
    // The white values fall as their limits rise (limit 0 gives 1.0, 255 gives 0.0), while the
    // black values are plain fractions (51 gives 0.2).
    white_red = 1.0f - ColLimits[1] / 255.0f;
    white_cya = 1.0f - ColLimits[2] / 255.0f;
    black_cya = ColLimits[3] / 255.0f;
    black_red = ColLimits[4] / 255.0f;
}

void window_resized(int width, int height) {
    WO = width;
    HO = height;
    // The client area never counts as smaller than the preview; DW and DH centre the preview in
    // it, so WO 1000 and WP 800 give DW 100.
    if (WO < WP) {
        WO = WP;
        DW = 0;
    } else {
        DW = (WO - WP) / 2;
    }
    if (HO < HP) {
        HO = HP;
        DH = 0;
    } else {
        DH = (HO - HP) / 2;
    }
    // Runs only after WO, HO, DW and DH hold their new values, because the view and the panel are
    // rebuilt from them.
    gl_InitView();
    panel_window_resized();        // TwWindowSize(WO, HO), TwRefreshBar(bar)
    get_window_rect(hwnd, &rect);  // keeps rect when there is no window
    // Parity of the preview's top row counted from the window rectangle's top: DH 101 with
    // rect.top 0 gives 1.
    Status_W = (DH + rect.top) & 1;
}

void handle_window_event(void) {
    if (event.type != SDL_WINDOWEVENT) return;
    // Both event kinds lead to the same call; a repeated call with the same size recomputes the
    // same values.
    if (event.window.event == SDL_WINDOWEVENT_RESIZED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        window_resized(event.window.data1, event.window.data2);
}

void handle_key(void) {
    if (event.type != SDL_KEYDOWN) return;
    const SDL_Keycode key = event.key.keysym.sym;
    const int mods = SDL_GetModState();
    switch (key) {
        case SDLK_TAB: Toggle_T = Toggle_T == 0 ? 1 : 0; break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: running = 0; break;
        case SDLK_ESCAPE: ratio_key_restore(); break;
        case SDLK_0: ratio_key_unlock(); break;
        case SDLK_1:
        case SDLK_2:
        case SDLK_3:
        case SDLK_4:
        case SDLK_5:
        case SDLK_6:
            // SDL's keycodes for digits are consecutive, so the subtraction yields 1 to 6; outside
            // crop modes 4 and 5 these keys do nothing.
            if (CroppOutput == 4 || CroppOutput == 5) ratio_key_lock(static_cast<int>(key - SDLK_0));
            break;
        case SDLK_i: Toggle_I = Toggle_I == 0 ? 1 : 0; break;
        case SDLK_m:
            if (mods & kCtrl) Toggle_Max = 1;
            // With CTRL and ALT both held the ALT test runs second, so the result is 2; M alone
            // changes nothing.
            if (mods & kAlt) Toggle_Max = 2;
            break;
        case SDLK_z:
            // Formed wide: a value read from the settings file may be the largest int.
            Toggle_Z = static_cast<int>((static_cast<long long>(Toggle_Z) + 1) % 3);
            break;
        case SDLK_UP:
        case SDLK_DOWN:
            // The new stamp holds back held_key_step's repeats for 600 ticks after each press, so
            // a single press makes exactly one step.
            UpDownTick = clock_ticks();
            step_calibration_limit(key == SDLK_UP ? 1 : -1, static_cast<SDL_Keymod>(mods));
            break;
        default: break;
    }
}

void held_key_step(void) {
    if (event.type != SDL_KEYDOWN) return;
    if (!(clock_ticks() > static_cast<Uint32>(UpDownTick + 600u))) return;
    // Indexed by scancode; the stored KeyState array is used when set, and SDL's own array
    // otherwise.
    const Uint8 *keys = KeyState ? KeyState : SDL_GetKeyboardState(nullptr);
    const int mods = SDL_GetModState();
    const bool ctrl = (mods & kCtrl) != 0;

    if (keys[SDL_SCANCODE_LEFT]) scrollx = scrollx - 1;
    if (keys[SDL_SCANCODE_RIGHT]) scrollx = scrollx + 1;
    // Runs on every repeat pass even when no arrow is held; holding left and right together leaves
    // scrollx unchanged.
    shift_per_mille_from_pixels();

    // CTRL reverses the direction of all five corrections and of the horizontal scaling below.
    if (keys[SDL_SCANCODE_T]) step_correction(&commontrapez, ctrl);
    if (keys[SDL_SCANCODE_S]) step_correction(&symtrapez, ctrl);
    if (keys[SDL_SCANCODE_P]) step_correction(&phantogram, ctrl);
    if (keys[SDL_SCANCODE_O]) step_correction(&verticalax, ctrl);
    if (keys[SDL_SCANCODE_W]) step_correction(&edgewarp, ctrl);

    if (keys[SDL_SCANCODE_C]) {
        double s = scalingx;
        if (!ctrl) {
            s += 0.01;
            if (s >= 1.1) s = 1.1;
        } else {
            s -= 0.01;
            if (s <= 0.9) s = 0.9;
        }
        scalingx = static_cast<float>(s);
    }

    const bool up = keys[SDL_SCANCODE_UP] != 0, down = keys[SDL_SCANCODE_DOWN] != 0;
    // Holding up and down together gives a delta of 0, which still clamps the limits and refreshes
    // the colour values.
    if (up || down) step_calibration_limit((up ? 1 : 0) - (down ? 1 : 0), static_cast<SDL_Keymod>(mods));
}

void PrintEvent(const SDL_Event *e) {
    // A null pointer or any event other than a window event logs nothing.
    if (!e || e->type != SDL_WINDOWEVENT) return;
    const SDL_WindowEvent &w = e->window;
    const int id = static_cast<int>(w.windowID);
    switch (w.event) {
        case SDL_WINDOWEVENT_SHOWN: SDL_Log("Window %d shown", id); break;
        case SDL_WINDOWEVENT_HIDDEN: SDL_Log("Window %d hidden", id); break;
        case SDL_WINDOWEVENT_EXPOSED: SDL_Log("Window %d exposed", id); break;
        case SDL_WINDOWEVENT_MOVED: SDL_Log("Window %d moved to %d,%d", id, w.data1, w.data2); break;
        case SDL_WINDOWEVENT_RESIZED: SDL_Log("Window %d resized to %dx%d", id, w.data1, w.data2); break;
        case SDL_WINDOWEVENT_MINIMIZED: SDL_Log("Window %d minimized", id); break;
        case SDL_WINDOWEVENT_MAXIMIZED: SDL_Log("Window %d maximized", id); break;
        case SDL_WINDOWEVENT_RESTORED: SDL_Log("Window %d restored", id); break;
        case SDL_WINDOWEVENT_ENTER: SDL_Log("Mouse entered window %d", id); break;
        case SDL_WINDOWEVENT_LEAVE: SDL_Log("Mouse left window %d", id); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: SDL_Log("Window %d gained keyboard focus", id); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SDL_Log("Window %d lost keyboard focus", id); break;
        case SDL_WINDOWEVENT_CLOSE: SDL_Log("Window %d closed", id); break;
        default: SDL_Log("Window %d got unknown event %d", id, static_cast<int>(w.event)); break;
    }
}
