// The parameter-panel layer: bars of variables bound by pointer, drawn over the
// OpenGL window with Dear ImGui. The viewer talks to it only through these
// functions, definition strings and SDL events.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TwBarRecord TwBar;

typedef enum {
    TW_TYPE_UNDEF = 0,
    TW_TYPE_BOOLCPP = 1,  // one-byte bool: read as non-zero, written as 0 or 1
    TW_TYPE_INT32 = 2,
    TW_TYPE_FLOAT = 3,
    TW_TYPE_BOOL32 = 4,  // an int used as a flag: read as non-zero, written as 0 or 1 over the whole int
} TwTypeBase;

typedef int TwType;

// A fixed-size C string buffer of n bytes.
#define TW_CSSTRING_BASE 0x30000000
#define TW_TYPE_CSSTRING(n) ((TwType)(TW_CSSTRING_BASE + ((n)&0x0fffffff)))

typedef enum {
    TW_PARAM_INT32 = 0,
    TW_PARAM_FLOAT = 1,
    TW_PARAM_DOUBLE = 2,
    TW_PARAM_CSTRING = 3,
} TwParamValueType;

typedef enum {
    TW_OPENGL = 1,
} TwGraphAPI;

typedef void (*TwButtonCallback)(void *clientData);

int TwInit(TwGraphAPI graphAPI, void *device);
int TwTerminate(void);
int TwWindowSize(int width, int height);

TwBar *TwNewBar(const char *barName);
TwBar *TwGetBarByName(const char *barName);
int TwRefreshBar(TwBar *bar);

int TwDefine(const char *def);
int TwSetParam(TwBar *bar, const char *varName, const char *paramName, TwParamValueType paramValueType,
               unsigned int inValueCount, const void *inValues);
int TwGetParam(TwBar *bar, const char *varName, const char *paramName, TwParamValueType paramValueType,
               unsigned int outValueMaxCount, void *outValues);

int TwAddVarRO(TwBar *bar, const char *name, TwType type, const void *var, const char *def);
int TwAddVarRW(TwBar *bar, const char *name, TwType type, void *var, const char *def);
int TwAddSeparator(TwBar *bar, const char *name, const char *def);
int TwAddButton(TwBar *bar, const char *name, TwButtonCallback callback, void *clientData, const char *def);

// Hands one SDL_Event to the panel; returns non-zero when the panel consumed it.
// Everything the event causes (shortcut steps, button callbacks, drags on values)
// has happened when it returns. Consumed: a key-down that is the key, keyincr or
// keydecr of a visible entry (modifiers SHIFT, CTRL, ALT matched exactly as a set),
// mouse events over a bar or belonging to a press made on a bar, and keys and
// text while a field of the panel is being edited (SDL text input is on only
// then). Never consumed: SDL_QUIT and window events.
int TwEventSDL(const void *sdlEvent, unsigned char sdlMajorVersion, unsigned char sdlMinorVersion);
// Draws the bars over the current OpenGL context; the OpenGL state is left as it was.
int TwDraw(void);

#ifdef __cplusplus
}
#endif
