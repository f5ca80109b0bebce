// Lists of shared globals, each global written once with the value the program starts
// with: the analysis's and the viewer's (so these helpers live in the lower of the two).
// A list is a macro with one parameter for each kind of entry:
//   VAR(type, name, start)            a variable and its start value
//   ARR(type, name, count, start...)  an array and the elements it starts with (the rest 0)
//   ZEROS(type, name, dims)           an array (dims such as [8] or [16][16]) or, with dims
//                                     left empty, a record, that starts as zero bytes
// DEFINE_GLOBALS(LIST) expands a list into the definitions; RESET_GLOBALS(LIST) into the
// statements that bring every global of it back to its start value.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace global_list {

template <typename T>
void to_zero(T &v) {
    static_assert(std::is_trivially_copyable<T>::value, "zero bytes are the start of a plain record");
    std::memset(&v, 0, sizeof v);
}
template <typename T>
void to_zero(std::atomic<T> &v) {
    v = T{};
}
template <typename T, size_t N>
void to_zero(T (&a)[N]) {
    for (T &e : a) to_zero(e);
}

}  // namespace global_list

#define GLOBAL_DEFINE_VAR(type, name, start) type name{start};
#define GLOBAL_DEFINE_ARR(type, name, count, ...) type name[count] = {__VA_ARGS__};
#define GLOBAL_DEFINE_ZEROS(type, name, dims) type name dims{};
#define DEFINE_GLOBALS(LIST) LIST(GLOBAL_DEFINE_VAR, GLOBAL_DEFINE_ARR, GLOBAL_DEFINE_ZEROS)

#define GLOBAL_RESET_VAR(type, name, start) name = start;
#define GLOBAL_RESET_ARR(type, name, count, ...)        \
    {                                                   \
        static const type start[count] = {__VA_ARGS__}; \
        std::copy(start, start + count, name);          \
    }
#define GLOBAL_RESET_ZEROS(type, name, dims) global_list::to_zero(name);
#define RESET_GLOBALS(LIST) LIST(GLOBAL_RESET_VAR, GLOBAL_RESET_ARR, GLOBAL_RESET_ZEROS)
