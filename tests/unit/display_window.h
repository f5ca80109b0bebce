// A real window with an OpenGL context on the test's X display, and pixel read-back
// from the back buffer (before any swap).
#pragma once

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "viewer/globals.h"
#include "viewer/window.h"

class DisplayWindow {
  public:
    SDL_Window *win = nullptr;
    SDL_GLContext ctx = nullptr;
    std::vector<unsigned char> pixels;  // read-back, rows top-down, RGB

    // Opens a wo x ho window; returns false (with the reason in why) when impossible.
    bool open(int wo, int ho, std::string *why) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
            *why = SDL_GetError();
            return false;
        }
        const char *driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::strcmp(driver, "x11") != 0) {
            *why = std::string("video driver is ") + (driver ? driver : "none") + ", not x11";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        win = SDL_CreateWindow("display test", 0, 0, wo, ho, SDL_WINDOW_OPENGL);
        if (!win) {
            *why = SDL_GetError();
            return false;
        }
        ctx = SDL_GL_CreateContext(win);
        if (!ctx) {
            *why = SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(win, ctx);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(win, &w, &h);
        if (w != wo || h != ho) {
            *why = "drawable is " + std::to_string(w) + "x" + std::to_string(h);
            return false;
        }
        WO = wo;
        HO = ho;
        gl_InitView();
        return true;
    }

    // Fills the back buffer with one colour (to see what a draw leaves untouched).
    void clear(float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void read() {
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<unsigned char> up(static_cast<size_t>(WO) * HO * 3);
        glReadPixels(0, 0, WO, HO, GL_RGB, GL_UNSIGNED_BYTE, up.data());
        pixels.resize(up.size());
        for (int y = 0; y < HO; y++)
            std::memcpy(&pixels[static_cast<size_t>(y) * WO * 3],
                        &up[static_cast<size_t>(HO - 1 - y) * WO * 3], static_cast<size_t>(WO) * 3);
    }
    // Window pixel (x, y), y counted from the top.
    const unsigned char *at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * WO + x) * 3]; }

    ~DisplayWindow() {
        if (ctx) SDL_GL_DeleteContext(ctx);
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    }
};

#define OPEN_OR_FAIL(dw, wo, ho)                           \
    do {                                                   \
        std::string why_;                                  \
        ASSERT_TRUE((dw).open((wo), (ho), &why_)) << why_; \
    } while (0)
