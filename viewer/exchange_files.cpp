#include "viewer/exchange_files.h"

#include "tweak/tweak.h"
#include "viewer/globals.h"

void read_settings(void) {}
void read_calibration(void) {}

void My_Quit(void) {
    TwTerminate();
    if (glcontext) SDL_GL_DeleteContext(glcontext);
    glcontext = nullptr;
    SDL_Quit();
}
