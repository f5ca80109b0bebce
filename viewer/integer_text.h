// Integers read from text the way "%d" and "%u" read them (leading blanks, an optional
// sign, the longest run of decimal digits, anything after it ignored), but without
// their undefined behaviour: a value beyond the range saturates instead of wrapping.
// The command line and the settings file both read their integers through these.
#pragma once

#include <cstdint>

// The number at the start of text (after blanks); beyond the long long range it
// saturates. Returns false, out unchanged, when text is null or holds no number there.
bool parse_integer(const char *text, long long *out);
// v brought into the int range.
int saturate_to_int(long long v);
// "%d": out = the number brought into the int range. False, out unchanged, for no number.
bool read_int(const char *text, int *out);
// "%u": a leading minus sign wraps around as the unsigned conversion does; a value
// above the range saturates. False, out unchanged, for no number.
bool read_unsigned(const char *text, uint32_t *out);
