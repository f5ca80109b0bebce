// Compiles the functions between QV_VECTOR_BEGIN("features") and QV_VECTOR_END for the
// named processor features, with GCC and with clang; callers choose them at run time.
#pragma once

#define QV_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define QV_VECTOR_BEGIN(features) \
    QV_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QV_VECTOR_END QV_PRAGMA(clang attribute pop)
#else
#define QV_VECTOR_BEGIN(features) QV_PRAGMA(GCC push_options) QV_PRAGMA(GCC target(features))
#define QV_VECTOR_END QV_PRAGMA(GCC pop_options)
#endif
