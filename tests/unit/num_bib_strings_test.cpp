/*
 * Table-driven checks of the in-place string helpers from num_bib: lower-casing, turning
 * backslashes into slashes, searching from the end and replacing the last match. Each case copies
 * its input into a writable std::string or stack buffer, because the helpers write through a char
 * pointer. The result is then compared byte for byte, and the input is printed on failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "num_bib/num_bib.h"

namespace {

TEST(LowerCase, OnlyAsciiCapitalsChangeAndTheTextIsReturned) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"ABC_Def", "abc_def"},
        {"", ""},
        {"Z@[`az09", "z@[`az09"},
        // Windows-1252 capitals (Ä, Ö, Ü) and other high bytes stay.
        {"\xC4\xD6\xDC-\xE4\xF6\xFCX", "\xC4\xD6\xDC-\xE4\xF6\xFCx"},
    };
    for (const Case &c : cases) {
        // Two copies of the input, so that to_lowervoid works on untouched text rather than on
        // text that to_lowerchar has already lowered.
        std::string a(c.in), b(c.in);
        // The returned pointer must be the buffer's own start, so the conversion happens in place.
        EXPECT_EQ(to_lowerchar(&a[0]), &a[0]);
        EXPECT_EQ(a, c.out) << c.in;
        to_lowervoid(&b[0]);
        EXPECT_EQ(b, c.out) << c.in;
    }
}

TEST(ToSlash, EveryBackslashBecomesASlash) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"c:\\a\\b\\\\c.jpg", "c:/a/b//c.jpg"},
        {"plain/path.txt", "plain/path.txt"},
        {"", ""},
        {"\\", "/"},
    };
    for (const Case &c : cases) {
        std::string s(c.in);
        to_slash(&s[0]);
        EXPECT_EQ(s, c.out);
    }
}

TEST(Strrstr, FindsTheLastOccurrenceCountingOverlaps) {
    struct Case {
        const char *text;
        const char *pattern;
        long offset;  // -1: null
    } cases[] = {
        {"aaa", "aa", 1},
        {"abcabc", "abc", 3},
        {"abcabc", "c", 5},
        {"abcabc", "x", -1},
        {"", "a", -1},
        {"ab", "abc", -1},
        {"abc", "", -1},  // an empty pattern finds nothing
        {"image.jpg.jpg", ".jpg", 9},
    };
    for (const Case &c : cases) {
        // The case "aaa"/"aa" expects offset 1, so a match may start inside the previous one
        // instead of the search skipping past it.
        char *p = strrstr(c.text, c.pattern);
        if (c.offset < 0)
            EXPECT_EQ(p, nullptr) << c.text << " / " << c.pattern;
        else
            EXPECT_EQ(p, c.text + c.offset) << c.text << " / " << c.pattern;
    }
}

TEST(Strrnchr, CountsOccurrencesFromTheEnd) {
    const char *path = "/a/bb/ccc/d.jpg";
    struct Case {
        const char *text;
        int ch;
        int n;
        long offset;  // -1: null
    } cases[] = {
        {path, '/', 1, 9},
        {path, '/', 2, 5},
        {path, '/', 4, 0},
        {path, '/', 5, -1},
        {path, '/', 0, 15},  // the terminator
        {path, 'x', 1, -1},
        {path, '/', -1, -1},
        {"", 'a', 0, 0},
        {"", 'a', 1, -1},
        // Bytes above 127 compare as signed 8-bit values.
        {"a\xE9"
         "b\xE9",
         static_cast<signed char>('\xE9'), 1, 3},
        {"a\xE9"
         "b\xE9",
         static_cast<signed char>('\xE9'), 2, 1},
        {"a\xE9"
         "b\xE9",
         0xE9, 1, -1},
    };
    for (const Case &c : cases) {
        // n counts matches from the end. The slashes of the path sit at 0, 2, 5 and 9, so n 1
        // gives 9, n 4 gives 0 and n 5 finds none. n 0 gives the terminator, and a negative n
        // gives null.
        char *p = strrnchr(c.text, c.ch, c.n);
        if (c.offset < 0)
            EXPECT_EQ(p, nullptr) << c.text << " ch " << c.ch << " n " << c.n;
        else
            EXPECT_EQ(p, c.text + c.offset) << c.text << " ch " << c.ch << " n " << c.n;
    }
}

TEST(Strrreplace, ReplacesOnlyTheLastOccurrence) {
    struct Case {
        const char *src;
        const char *pattern;
        const char *replacement;
        const char *out;
    } cases[] = {
        {"abcab", "ab", "XYZ", "abcXYZ"},
        {"abcab", "zz", "XYZ", "abcab"},
        {"abcab", "ab", "", "abc"},
        {"aaa", "aa", "b", "ab"},
        {"left.bmp", "left", "right", "right.bmp"},
        {"", "a", "b", ""},
        {"abc", "", "X", "abc"},  // an empty pattern replaces nothing
    };
    for (const Case &c : cases) {
        char dest[64];
        // Filling the buffer with '#' makes any byte written past the result's terminator show up
        // in the check below.
        std::memset(dest, '#', sizeof dest);
        EXPECT_EQ(strrreplace(c.src, c.pattern, c.replacement, dest), dest);
        EXPECT_STREQ(dest, c.out) << c.src << " / " << c.pattern << " / " << c.replacement;
        // Nothing is written behind the result's terminator.
        EXPECT_EQ(dest[std::strlen(c.out) + 1], '#');
    }
}

TEST(Strrreplace, LongTextsKeepTheirPrefixAndRest) {
    std::string src(3000, 'a');
    src += "needle";
    src += std::string(2000, 'b');
    src += "needle";
    src += std::string(700, 'c');
    // 3000 a's, "needle" and 2000 b's make 5006 bytes before the last "needle", and only that last
    // one becomes "N".
    std::string expected = src.substr(0, 5006) + "N" + std::string(700, 'c');
    // Zero-filled and longer than the source, so c_str() stops at the terminator strrreplace
    // writes.
    std::string dest(src.size() + 16, '\0');
    strrreplace(src.c_str(), "needle", "N", &dest[0]);
    EXPECT_EQ(std::string(dest.c_str()), expected);
}

}  // namespace
