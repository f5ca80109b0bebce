// Mouse motion with a button held: drags of the selection, curtains, lines and shift.
#pragma once

void mouse_drag_motion(void);  // SDL_MOUSEMOTION with a button held
