// The panel's font file: what is checked before Dear ImGui gets it, and the built-in
// font that the panel falls back to when the file cannot be used.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tweak/tweak.h"
#include "tweak/tweak_internal.h"

using namespace tweak;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string &path, const Bytes &b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

uint32_t be16(const Bytes &b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t be32(const Bytes &b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
void put16(Bytes &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put32(Bytes &b, size_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xffff);
}

// The offset of the table directory entry of `tag` (sfnt layout: 12-byte header, then
// 16-byte entries of tag, checksum, offset, length).
size_t entry_of(const Bytes &font, const char *tag) {
    for (size_t i = 0, n = be16(font, 4); i < n; ++i)
        if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0) return 12 + 16 * i;
    ADD_FAILURE() << "the real font has no " << tag << " table";
    return 0;
}

// The real font with one change.
using Change = void (*)(Bytes &);

void cff_outlines(Bytes &f) { std::memcpy(&f[0], "OTTO", 4); }
void apple_truetype(Bytes &f) { std::memcpy(&f[0], "true", 4); }
void directory_only(Bytes &f) { f.resize(12 + 16 * be16(f, 4)); }
void directory_cut(Bytes &f) { f.resize(12 + 16 * be16(f, 4) - 1); }
void last_byte_cut(Bytes &f) { f.pop_back(); }  // a table ends at the file's end
void no_cmap(Bytes &f) { std::memcpy(&f[entry_of(f, "cmap")], "cmaq", 4); }
void no_glyf(Bytes &f) { std::memcpy(&f[entry_of(f, "glyf")], "glyg", 4); }
void cmap_at_zero(Bytes &f) { put32(f, entry_of(f, "cmap") + 8, 0); }
void head_53(Bytes &f) { put32(f, entry_of(f, "head") + 12, 53); }
void hhea_35(Bytes &f) { put32(f, entry_of(f, "hhea") + 12, 35); }
void maxp_5(Bytes &f) { put32(f, entry_of(f, "maxp") + 12, 5); }
void maxp_6(Bytes &f) { put32(f, entry_of(f, "maxp") + 12, 6); }
// The character map's records: platform, encoding, sub-table offset (8 bytes each).
template <typename Each>
void cmap_records(Bytes &f, Each each) {
    const size_t cmap = be32(f, entry_of(f, "cmap") + 8);
    for (size_t i = 0, n = be16(f, cmap + 2); i < n; ++i) each(cmap, cmap + 4 + 8 * i);
}
void mac_roman_only(Bytes &f) {  // every record platform 1 (Macintosh), encoding 0 (Roman)
    cmap_records(f, [&](size_t, size_t r) {
        put16(f, r, 1);
        put16(f, r + 2, 0);
    });
}
void symbol_only(Bytes &f) {  // every record platform 3, encoding 0 (Windows symbol)
    cmap_records(f, [&](size_t, size_t r) {
        put16(f, r, 3);
        put16(f, r + 2, 0);
    });
}
void unicode_full(Bytes &f) {  // every record platform 3, encoding 10 (Windows full Unicode)
    cmap_records(f, [&](size_t, size_t r) {
        put16(f, r, 3);
        put16(f, r + 2, 10);
    });
}
void format_2(Bytes &f) {  // every Unicode sub-table of format 2, which the reader cannot use
    cmap_records(f, [&](size_t cmap, size_t r) { put16(f, cmap + be32(f, r + 4), 2); });
}

TEST(TweakFont, TheFileIsCheckedBeforeDearImGuiGetsIt) {
    const std::string dir = make_temp_folder("tweak-font");
    const Bytes real = read_all(kFontPath);
    ASSERT_GT(real.size(), 100000u) << kFontPath;

    Bytes garbage(4096);
    uint32_t x = 12345;
    for (unsigned char &c : garbage) c = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    write_all(dir + "/empty.ttf", {});
    write_all(dir + "/one.ttf", {0});
    write_all(dir + "/garbage.ttf", garbage);
    write_all(dir + "/real.ttf", real);
    ASSERT_EQ(mkdir((dir + "/folder.ttf").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.ttf").c_str(), 0644), 0);

    struct Case {
        const char *name;
        std::string path;
        FontFileCheck want;
    };
    // clang-format off
    const Case cases[] = {
        {"the real font",          kFontPath,                    FONT_OK},
        {"a copy of it",           dir + "/real.ttf",            FONT_OK},
        {"missing",                dir + "/none.ttf",            FONT_MISSING},
        {"below a file",           dir + "/real.ttf/x.ttf",      FONT_MISSING},
        {"a folder",               dir + "/folder.ttf",          FONT_NOT_REGULAR},
        {"a FIFO (never blocks)",  dir + "/fifo.ttf",            FONT_NOT_REGULAR},
        {"a device",               "/dev/zero",                  FONT_NOT_REGULAR},
        {"empty",                  dir + "/empty.ttf",           FONT_BAD_SIZE},
        {"one byte",               dir + "/one.ttf",             FONT_NOT_TRUETYPE},
        {"garbage",                dir + "/garbage.ttf",         FONT_NOT_TRUETYPE},
    };
    // clang-format on
    for (const Case &c : cases) {
        Bytes data = {1, 2, 3};
        EXPECT_EQ(read_font_file(c.path.c_str(), data), c.want) << c.name;
        if (c.want == FONT_OK)
            EXPECT_TRUE(data == real) << c.name << ": the bytes handed on are the file's";
        else
            EXPECT_TRUE(data.empty()) << c.name;
    }

    // The real font with one change: what the font reader needs, on both sides.
    struct Changed {
        const char *name;
        Change change;
        FontFileCheck want;
    };
    // clang-format off
    const Changed changed[] = {
        {"TrueType outlines, Apple's tag",      apple_truetype,  FONT_OK},
        {"CFF outlines",                        cff_outlines,    FONT_NOT_TRUETYPE},
        {"the table directory alone",           directory_only,  FONT_NOT_TRUETYPE},
        {"the table directory cut",             directory_cut,   FONT_NOT_TRUETYPE},
        {"the last table one byte short",       last_byte_cut,   FONT_NOT_TRUETYPE},
        {"no cmap table",                       no_cmap,         FONT_NOT_TRUETYPE},
        {"no glyf table",                       no_glyf,         FONT_NOT_TRUETYPE},
        {"the cmap table at offset 0",          cmap_at_zero,    FONT_NOT_TRUETYPE},
        {"head 53 bytes (54 needed)",           head_53,         FONT_NOT_TRUETYPE},
        {"hhea 35 bytes (36 needed)",           hhea_35,         FONT_NOT_TRUETYPE},
        {"maxp 5 bytes",                        maxp_5,          FONT_NOT_TRUETYPE},
        {"maxp 6 bytes",                        maxp_6,          FONT_OK},
        {"only a Macintosh character map",      mac_roman_only,  FONT_NOT_TRUETYPE},
        {"only a symbol character map",         symbol_only,     FONT_NOT_TRUETYPE},
        {"a full Unicode character map",        unicode_full,    FONT_OK},
        {"character maps of format 2",          format_2,        FONT_NOT_TRUETYPE},
    };
    // clang-format on
    for (const Changed &c : changed) {
        Bytes font = real;
        c.change(font);
        write_all(dir + "/changed.ttf", font);
        Bytes data;
        EXPECT_EQ(read_font_file((dir + "/changed.ttf").c_str(), data), c.want) << c.name;
    }
}

TEST(TweakFont, TheSizeLimitOnBothSides) {
    const std::string dir = make_temp_folder("tweak-font");
    const std::string path = dir + "/large.ttf";
    write_all(path, read_all(kFontPath));
    Bytes data;
    // The real font followed by zeros (a sparse file) up to the limit, and one byte more.
    ASSERT_EQ(truncate(path.c_str(), off_t(kMaxFontFileBytes)), 0);
    EXPECT_EQ(read_font_file(path.c_str(), data), FONT_OK);
    EXPECT_EQ(data.size(), kMaxFontFileBytes);
    ASSERT_EQ(truncate(path.c_str(), off_t(kMaxFontFileBytes) + 1), 0);
    EXPECT_EQ(read_font_file(path.c_str(), data), FONT_BAD_SIZE);
    EXPECT_TRUE(data.empty());
}

TEST(TweakFont, AnUnreadableFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = make_temp_folder("tweak-font") + "/locked.ttf";
    write_all(path, read_all(kFontPath));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    Bytes data;
    EXPECT_EQ(read_font_file(path.c_str(), data), FONT_UNREADABLE);
}

// A panel started with each font: the real one is used, any other gives Dear ImGui's
// built-in font, and the panel works (a widget pass runs) instead of ending the program.
TEST(TweakFont, AFontThatCannotBeUsedGivesTheBuiltInFont) {
    const std::string dir = make_temp_folder("tweak-font");
    Bytes garbage(4096, 0x5a);
    write_all(dir + "/garbage.ttf", garbage);
    Bytes cut = read_all(kFontPath);
    cut.pop_back();
    write_all(dir + "/cut.ttf", cut);
    ASSERT_EQ(mkdir((dir + "/folder.ttf").c_str(), 0755), 0);

    struct Case {
        std::string path;
        const char *font;  // the start of the font's name
    };
    const Case cases[] = {
        {kFontPath, "LiberationSans-Regular.ttf"}, {dir + "/none.ttf", "ProggyClean"},
        {dir + "/garbage.ttf", "ProggyClean"},     {dir + "/cut.ttf", "ProggyClean"},
        {dir + "/folder.ttf", "ProggyClean"},
    };
    for (const Case &c : cases) {
        font_path = c.path.c_str();
        ASSERT_EQ(TwInit(TW_OPENGL, nullptr), 1) << c.path;
        font_path = kFontPath;
        TwWindowSize(640, 480);
        ASSERT_NE(TwNewBar("Tweak Bar"), nullptr);
        const ImFontAtlas &atlas = *ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas.Fonts.Size, 1) << c.path;
        EXPECT_EQ(std::string(atlas.Fonts[0]->GetDebugName()).rfind(c.font, 0), 0u)
            << c.path << ": " << atlas.Fonts[0]->GetDebugName();
        // The first pass makes the bars, the second finds the pointer over one.
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_MOUSEMOTION;
        e.motion.x = e.motion.y = 30;
        TwEventSDL(&e, 2, 0);
        e.motion.x = e.motion.y = 31;
        EXPECT_EQ(TwEventSDL(&e, 2, 0), 1) << c.path << ": the pointer is over the bar";
        EXPECT_EQ(TwTerminate(), 1);
    }
}

}  // namespace
