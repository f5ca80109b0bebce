// Integers from text: the prefix rules of "%d" and "%u", saturating where C's
// conversions are undefined (glibc wraps: "4294967936" read by "%d" gives 640).
#include <gtest/gtest.h>

#include <cstdint>

#include "viewer/integer_text.h"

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
