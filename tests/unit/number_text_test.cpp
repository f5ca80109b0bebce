// Numbers from text: the prefix rules of "%d", "%u" and "%f", saturating where C's
// integer conversions are undefined (glibc wraps: "4294967936" read by "%d" gives 640).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "viewer/number_text.h"

TEST(IntegerText, SignedValuesTakeTheirPrefixAndSaturate) {
    struct Case {
        const char *text;
        bool read;
        int value;  // when read
    };
    // clang-format off
    const Case cases[] = {
        {"640", true, 640},
        {"  -12abc", true, -12},
        {"+7", true, 7},
        {"\t\n 3", true, 3},
        {"0x1F", true, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"-2147483649", true, -2147483647 - 1},
        {"4294967936", true, 2147483647},        // wraps to 640 under glibc's "%d"
        {"-4294966656", true, -2147483647 - 1},  // wraps to 640 as well
        {"99999999999999999999999999", true, 2147483647},
        {"-99999999999999999999999999", true, -2147483647 - 1},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"- 5", false, 0},
        {"+", false, 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int v = 4711;
        EXPECT_EQ(read_int(c.text, &v), c.read);
        EXPECT_EQ(v, c.read ? c.value : 4711);
    }
    int v = 4711;
    EXPECT_FALSE(read_int(nullptr, &v));
    EXPECT_EQ(v, 4711);
}

TEST(IntegerText, UnsignedValuesWrapASignAndSaturateAboveTheRange) {
    struct Case {
        const char *text;
        bool read;
        uint32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"3", true, 3u},
        {"4294967295", true, 4294967295u},
        {"4294967296", true, 4294967295u},  // 0 under glibc's "%u"
        {"4294967297", true, 4294967295u},
        {"-1", true, 4294967295u},
        {"-2", true, 4294967294u},
        {"12x", true, 12u},
        {"x12", false, 0u},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t v = 4711;
        EXPECT_EQ(read_unsigned(c.text, &v), c.read);
        EXPECT_EQ(v, c.read ? c.value : 4711u);
    }
}

TEST(FloatText, ValuesTakeTheirPrefixAndOnlyABareHexPrefixDependsOnTheCaller) {
    struct Case {
        const char *text;
        bool read;
        float value;  // when read
        bool read_bare_as_zero;
    };
    // clang-format off
    const Case cases[] = {
        {"0.25", true, 0.25f, true},
        {"  \t-1.5e1x", true, -15.0f, true},
        {"1e", true, 1.0f, true},
        {"1e+", true, 1.0f, true},
        {".5", true, 0.5f, true},
        {"0x1p-2", true, 0.25f, true},
        {"0x.8", true, 0.5f, true},
        {"0x.", true, 0.0f, true},       // a point after the prefix: 0 in both
        {"10x", true, 10.0f, true},
        {"1e-50", true, 0.0f, true},     // below the float range: 0
        {"0x", false, 0.0f, true},       // "%f" reads nothing, strtof reads 0
        {" -0X", false, -0.0f, true},
        {"0xg", false, 0.0f, true},
        {"+0xp1", false, 0.0f, true},
        {"nan", false, 0.0f, false},
        {"-inf", false, 0.0f, false},
        {"1e39", false, 0.0f, false},    // beyond the float range
        {"", false, 0.0f, false},
        {"   ", false, 0.0f, false},
        {"x1", false, 0.0f, false},
        {"- 1", false, 0.0f, false},
        {".", false, 0.0f, false},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        float v = 47.11f;
        EXPECT_EQ(read_float(c.text, &v, BareHexPrefix::no_number), c.read);
        EXPECT_EQ(v, c.read ? c.value : 47.11f);
        float z = 47.11f;
        EXPECT_EQ(read_float(c.text, &z, BareHexPrefix::zero), c.read_bare_as_zero);
        EXPECT_EQ(z, c.read_bare_as_zero ? c.value : 47.11f);
        EXPECT_EQ(std::signbit(z), c.read_bare_as_zero && std::signbit(c.value));  // " -0X": -0
    }
    float v = 47.11f;
    EXPECT_FALSE(read_float(nullptr, &v, BareHexPrefix::no_number));
    EXPECT_EQ(v, 47.11f);
}

// Every text of up to five characters from the pieces of a float, read as glibc's
// "%f" reads it (where its value is finite).
TEST(FloatText, NoNumberForABareHexPrefixReadsAsScanf) {
    const char pieces[] = "01x.ep-+ n";
    const size_t count = sizeof pieces - 1;
    char text[6];
    size_t mismatches = 0;
    for (size_t length = 0; length <= 5; length++) {
        size_t total = 1;
        for (size_t k = 0; k < length; k++) total *= count;
        for (size_t n = 0; n < total; n++) {
            size_t rest = n;
            for (size_t k = 0; k < length; k++, rest /= count) text[k] = pieces[rest % count];
            text[length] = '\0';
            float want = 47.11f, got = 47.11f;
            const bool scanned = std::sscanf(text, "%f", &want) == 1 && std::isfinite(want);
            if (!scanned) want = 47.11f;
            const bool read = read_float(text, &got, BareHexPrefix::no_number);
            if (read != scanned || std::memcmp(&want, &got, sizeof want) != 0) {
                if (++mismatches <= 10) ADD_FAILURE() << "\"" << text << "\"";
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}
