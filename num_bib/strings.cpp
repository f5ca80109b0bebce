// String and path routines on zero-terminated 8-bit texts.
#include <cstring>

#include "num_bib.h"

char *to_lowerchar(char *s) {
    to_lowervoid(s);
    return s;
}

void to_lowervoid(char *s) {
    if (!s) return;
    // Only A..Z change, whatever the current locale: Windows-1252 letters stay as they are.
    for (; *s; s++)
        if (*s >= 'A' && *s <= 'Z') *s = static_cast<char>(*s - 'A' + 'a');
}

void to_slash(char *s) {
    if (!s) return;
    for (; *s; s++)
        if (*s == '\\') *s = '/';
}

char *strrstr(const char *s, const char *pattern) {
    // An empty pattern would match at every position up to and past the terminator.
    if (!s || !pattern || !*pattern) return nullptr;
    const char *last = nullptr;
    for (const char *p = std::strstr(s, pattern); p; p = std::strstr(p + 1, pattern)) last = p;
    return const_cast<char *>(last);
}

char *strrnchr(const char *s, int c, int n) {
    if (!s || n < 0) return nullptr;
    const char *p = s + std::strlen(s);
    if (n == 0) return const_cast<char *>(p);
    int count = 0;
    while (p > s) {
        p--;
        if (static_cast<signed char>(*p) == c && ++count == n) return const_cast<char *>(p);
    }
    return nullptr;
}

char *strrreplace(const char *src, const char *pattern, const char *replacement, char *dest) {
    if (!dest) return dest;
    if (!src) {
        *dest = '\0';
        return dest;
    }
    const char *hit = strrstr(src, pattern);
    if (!hit) {
        std::memmove(dest, src, std::strlen(src) + 1);
        return dest;
    }
    size_t k = static_cast<size_t>(hit - src);
    size_t plen = std::strlen(pattern);
    size_t rlen = replacement ? std::strlen(replacement) : 0;
    const char *rest = hit + plen;
    size_t restlen = std::strlen(rest);
    std::memcpy(dest, src, k);
    if (rlen) std::memcpy(dest + k, replacement, rlen);
    std::memcpy(dest + k + rlen, rest, restlen + 1);
    return dest;
}
