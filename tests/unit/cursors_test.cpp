/*
 * Checks every entry of cursor_bitmaps against the character pictures above. The first test
 * compares each bitmap's width, height and hot spot with kExpected, then decodes the data and mask
 * bits row by row back into 'X', 'o' and '.' and compares each row with the picture. The second
 * test checks that the separately named data and mask arrays are the very arrays the table points
 * at, in table order. Both depend on kPictures, kExpected and the name lists following the order
 * of cursor_bitmaps, index for index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/window.h"

namespace {

// The cursor pictures, top row first: X black, o white, . transparent.
// clang-format off
const std::vector<std::vector<std::string>> kPictures = {
    {
        "X...............",
        "XX..............",
        "XoX.............",
        "XooX............",
        "XoooX...........",
        "XooooX..........",
        "XoooooX.........",
        "XooooooX........",
        "XoooooooX.......",
        "XooooooooX......",
        "XoooooooooX.....",
        "XooooooXXXXX....",
        "XoooXooX........",
        "XooXXooX........",
        "XoX..XooX.......",
        "XX...XooX.......",
        "X.....XooX......",
        "......XooX......",
        ".......XooX.....",
        ".......XooX.....",
        ".......XXX......",
    },
    {
        "....oo...........oo.....",
        "...oXo...........oXo....",
        "..oXXo...........oXXo...",
        ".oXXXoooooooooooooXXXo..",
        "oXXXXXXXXXXXXXXXXXXXXXo.",
        ".oXXXoooooooooooooXXXo..",
        "..oXXo...........oXXo...",
        "...oXo...........oXo....",
        "....oo...........oo.....",
    },
    {
        "....o...........",
        "...oXo..........",
        "..oXXXo.........",
        ".oXXXXXo........",
        "oXXXXXXXo.......",
        "ooooXoooo.......",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "...oXo..........",
        "ooooXoooo.......",
        "oXXXXXXXo.......",
        ".oXXXXXo........",
        "..oXXXo.........",
        "...oXo..........",
        "....o...........",
    },
    {
        "............o...................",
        "...........oXo..................",
        "..........oXXXo.................",
        ".........oXXXXXo................",
        "........oXXXXXXXo...............",
        "........ooooXoooo...............",
        "...........oXo..................",
        "...........oXo..................",
        "....oo.....oXo.....oo...........",
        "...oXo.....oXo.....oXo..........",
        "..oXXo.....oXo.....oXXo.........",
        ".oXXXoooooooooooooooXXXo........",
        "oXXXXXXXXXXXXXXXXXXXXXXXo.......",
        ".oXXXoooooooooooooooXXXo........",
        "..oXXo.....oXo.....oXXo.........",
        "...oXo.....oXo.....oXo..........",
        "....oo.....oXo.....oo...........",
        "...........oXo..................",
        "...........oXo..................",
        "........ooooXoooo...............",
        "........oXXXXXXXo...............",
        ".........oXXXXXo................",
        "..........oXXXo.................",
        "...........oXo..................",
        "............o...................",
    },
    {
        ".....ooo.............ooo........",
        "...ooXXXoo.........ooXXXoo......",
        "..oXoXXXXXo.......oXoXXXXXo.....",
        ".oXooXXXXXXo.....oXooXXXXXXo....",
        ".oXooXXXXXXoooooooXooXXXXXXo....",
        "oXXXXXXXXXXXoooooXXXXXXXXXXXo...",
        "oXXXXXXXXXXXo...oXXXXXXXXXXXo...",
        "oXXXXXXXXXXXo...oXXXXXXXXXXXo...",
        ".oXXXXXXXXXo.....oXXXXXXXXXo....",
        ".oXXXXXXXXXo.....oXXXXXXXXXo....",
        "..oXXXXXXXo.......oXXXXXXXo.....",
        "...ooXXXoo.........ooXXXoo......",
        ".....ooo.............ooo........",
    },
    {
        "ooooooo.........",
        "oXXXXXo.........",
        "oXXXXo..........",
        "oXXXo...........",
        "oXXoXo..........",
        "oXo.oXo.........",
        "oo...oXo........",
        "......oXo.......",
        ".......oXo......",
        "........oXo...oo",
        ".........oXo.oXo",
        "..........oXoXXo",
        "...........oXXXo",
        "..........oXXXXo",
        ".........oXXXXXo",
        ".........ooooooo",
    },
    {
        ".........ooooooo",
        ".........oXXXXXo",
        "..........oXXXXo",
        "...........oXXXo",
        "..........oXoXXo",
        ".........oXo.oXo",
        "........oXo...oo",
        ".......oXo......",
        "......oXo.......",
        "oo...oXo........",
        "oXo.oXo.........",
        "oXXoXo..........",
        "oXXXo...........",
        "oXXXXo..........",
        "oXXXXXo.........",
        "ooooooo.........",
    },
};
// clang-format on

struct Expected {
    // Width and height in pixels and the hot spot, compared field by field with the CursorBitmap
    // of the same index.
    int w, h, hot_x, hot_y;
};
// One entry per cursor in table order. Every width here (16, 24 or 32) is a multiple of 8, which
// the decoding below relies on: it reads exactly w/8 bytes per row.
const Expected kExpected[CURSOR_COUNT] = {{16, 21, 0, 0},  {24, 9, 11, 4}, {16, 23, 4, 11}, {32, 25, 12, 12},
                                          {32, 13, 14, 6}, {16, 16, 8, 8}, {16, 16, 8, 8}};

}  // namespace

// The size checks are ASSERTs, so a cursor whose width or height is wrong ends the test before its
// bits are read with a wrong row stride. SCOPED_TRACE tags every failure with the cursor index.
TEST(Cursors, BitmapsDecodeBackIntoTheirPictures) {
    for (int i = 0; i < CURSOR_COUNT; i++) {
        const CursorBitmap &c = cursor_bitmaps[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(c.w, kExpected[i].w);
        ASSERT_EQ(c.h, kExpected[i].h);
        EXPECT_EQ(c.hot_x, kExpected[i].hot_x);
        EXPECT_EQ(c.hot_y, kExpected[i].hot_y);
        // Must hold before kPictures[i][y] is indexed for each y below h; otherwise the loop would
        // read past the picture.
        ASSERT_EQ(static_cast<int>(kPictures[i].size()), c.h);
        // Rows are packed with no padding: row y starts at byte y * (w/8). A width that is not a
        // multiple of 8 would lose its last columns here.
        int bytes = c.w / 8;
        for (int y = 0; y < c.h; y++) {
            std::string row;
            for (int x = 0; x < c.w; x++) {
                // The leftmost pixel is the top bit of each byte: x = 0 is bit 7 of byte 0, x = 9
                // is bit 6 of byte 1.
                int bit = 7 - x % 8;
                int d = (c.data[y * bytes + x / 8] >> bit) & 1;
                int m = (c.mask[y * bytes + x / 8] >> bit) & 1;
                // A pixel with its data bit set and its mask bit clear has no picture character,
                // so it is rejected rather than decoded.
                ASSERT_FALSE(d == 1 && m == 0) << "data without mask at " << x << "," << y;
                // Data set gives 'X' whatever the mask is; mask alone gives 'o'; neither gives
                // '.'.
                row += d ? 'X' : (m ? 'o' : '.');
            }
            EXPECT_EQ(row, kPictures[i][y]) << "row " << y;
        }
    }
}

// Compares pointers, not contents, so a name that points at an equal copy of the bytes still
// fails.
TEST(Cursors, NamedBitmapsAreTheOnesInTheTable) {
    // The order of these two lists has to match the index order of cursor_bitmaps.
    const Uint8 *data[] = {ar1_data, lr_data, up_data, cr_data, gl_data, lt_data, rb_data};
    const Uint8 *mask[] = {ar1_mask, lr_mask, up_mask, cr_mask, gl_mask, lt_mask, rb_mask};
    for (int i = 0; i < CURSOR_COUNT; i++) {
        EXPECT_EQ(cursor_bitmaps[i].data, data[i]);
        EXPECT_EQ(cursor_bitmaps[i].mask, mask[i]);
    }
}
