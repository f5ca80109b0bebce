// Numbers read from text the way "%d", "%u" and "%f" read them (leading blanks, an
// optional sign, the longest prefix that forms a number, anything after it ignored), but
// without their undefined behaviour: an integer beyond the range saturates instead of
// wrapping, and a float beyond the float range counts as no number.
// The command line and the settings and calibration files read their numbers through these.
#pragma once

#include <cstdint>

#include "num_bib/rounding.h"  // saturate_to_int: v brought into the int range

// The number at the start of text (after blanks); beyond the long long range it
// saturates. Returns false, out unchanged, when text is null or holds no number there.
bool parse_integer(const char *text, long long *out);
// "%d": out = the number brought into the int range. False, out unchanged, for no number.
bool read_int(const char *text, int *out);
// "%u": a leading minus sign wraps around as the unsigned conversion does; a value
// above the range saturates. False, out unchanged, for no number.
bool read_unsigned(const char *text, uint32_t *out);

// What a "0x" (or "0X") followed by neither a hexadecimal digit nor a point reads as:
// glibc's "%f" takes it for no number at all, strtof for the 0 in front of the x.
enum class BareHexPrefix { no_number, zero };
// "%f": decimal or hexadecimal, as strtof reads it, with a bare "0x" as bare_hex says.
// NaN, infinity and values beyond the float range count as no number. False, out
// unchanged, for null text or no number.
bool read_float(const char *text, float *out, BareHexPrefix bare_hex);
