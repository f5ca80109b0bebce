#include "tweak/tweak.h"

int TwInit(TwGraphAPI, void *) { return 1; }
int TwTerminate(void) { return 1; }
int TwWindowSize(int, int) { return 1; }
TwBar *TwNewBar(const char *) { return nullptr; }
TwBar *TwGetBarByName(const char *) { return nullptr; }
int TwRefreshBar(TwBar *) { return 1; }
int TwDefine(const char *) { return 1; }
int TwSetParam(TwBar *, const char *, const char *, TwParamValueType, unsigned int, const void *) { return 1; }
int TwGetParam(TwBar *, const char *, const char *, TwParamValueType, unsigned int, void *) { return 0; }
int TwAddVarRO(TwBar *, const char *, TwType, const void *, const char *) { return 1; }
int TwAddVarRW(TwBar *, const char *, TwType, void *, const char *) { return 1; }
int TwAddSeparator(TwBar *, const char *, const char *) { return 1; }
int TwAddButton(TwBar *, const char *, TwButtonCallback, void *, const char *) { return 1; }
int TwEventSDL(const void *, unsigned char, unsigned char) { return 0; }
int TwDraw(void) { return 1; }
