/*
 * Reads numbers from text: integers go through strtoll and are then saturated to the target type,
 * and floats go through strtof, which rejects non-finite results and, on request, a bare
 * hexadecimal prefix.
 */
#include "viewer/number_text.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

bool parse_integer(const char *text, long long *out) {
    if (!text) return false;
    while (*text && std::isspace(static_cast<unsigned char>(*text))) text++;
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);  // saturates at the long long range
    // Text with no digits after the blanks and sign leaves end at text, so false is returned and
    // out is never touched.
    if (end == text) return false;
    *out = v;
    return true;
}

bool read_int(const char *text, int *out) {
    long long v;
    if (!parse_integer(text, &v)) return false;
    *out = saturate_to_int(v);
    return true;
}

bool read_unsigned(const char *text, uint32_t *out) {
    long long v;
    if (!parse_integer(text, &v)) return false;
    if (v > static_cast<long long>(UINT32_MAX)) v = UINT32_MAX;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool read_float(const char *text, float *out, BareHexPrefix bare_hex) {
    if (!text) return false;
    while (*text && std::isspace(static_cast<unsigned char>(*text))) text++;
    char *end = nullptr;
    float v = std::strtof(text, &end);
    // strtof returns an infinity on overflow and also reads "inf" and "nan", so this single test
    // rejects all three.
    if (end == text || !std::isfinite(v)) return false;
    // For "0xg", strtof stops at the x after a lone 0, so the text is refused; for "10x" two
    // digits precede the x and 10 is accepted.
    if (bare_hex == BareHexPrefix::no_number && (*end == 'x' || *end == 'X') && end[1] != '.') {
        // strtof took the 0 of "0x" alone: neither a hexadecimal digit nor a point
        // follows the prefix.
        const char *digits = *text == '+' || *text == '-' ? text + 1 : text;
        if (end - digits == 1 && *digits == '0') return false;
    }
    *out = v;
    return true;
}
