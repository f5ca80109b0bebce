// The panel font's file, read and checked before Dear ImGui sees it: ImGui ends the
// program (an assertion) on a font file it cannot load or read as TrueType. No ImGui,
// no window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "tweak/tweak_internal.h"

namespace tweak {

namespace {

// A TrueType file as Dear ImGui's font reader (stb_truetype, built into ImGui) opens it:
// the tables it requires are there, and what it reads when it opens the font, which it
// does not check, lies inside the file. Big-endian throughout.
class TrueType {
  public:
    TrueType(const unsigned char *d, size_t n) : d_(d), n_(n) {}

    bool usable() const {
        if (n_ < 12) return false;
        const uint32_t version = u32(0);
        if (version != 0x00010000 && version != tag("true")) return false;  // outlines other than TrueType
        const size_t count = u16(4);
        if (12 + 16 * count > n_) return false;
        for (size_t i = 0; i < count; ++i) {  // every table listed lies inside the file
            const size_t off = u32(12 + 16 * i + 8), len = u32(12 + 16 * i + 12);
            if (off > n_ || len > n_ - off) return false;
        }
        size_t off, len;
        if (!table("head", off, len) || len < 54) return false;  // up to the loca format at 50
        if (!table("hhea", off, len) || len < 36) return false;  // up to the metrics count at 34
        if (!table("hmtx", off, len) || !table("loca", off, len) || !table("glyf", off, len)) return false;
        if (table("maxp", off, len) && len < 6) return false;  // the glyph count at 4
        return table("cmap", off, len) && unicode_map(off, len);
    }

  private:
    static uint32_t tag(const char *t) {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
               uint32_t(uint8_t(t[3]));
    }
    uint32_t u16(size_t at) const { return uint32_t(d_[at]) << 8 | d_[at + 1]; }
    uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }

    // The first directory entry named `name`, as the library finds it (offset 0: none).
    bool table(const char *name, size_t &off, size_t &len) const {
        for (size_t i = 0, count = u16(4); i < count; ++i) {
            const size_t entry = 12 + 16 * i;
            if (u32(entry) != tag(name)) continue;
            off = u32(entry + 8);
            len = u32(entry + 12);
            return off != 0;
        }
        return false;
    }
    // The character map: the library takes the last Unicode record (platform 0, or
    // platform 3 with encoding 1 or 10) and can look characters up in sub-tables of
    // formats 0, 4, 6, 12 and 13 only.
    bool unicode_map(size_t cmap, size_t len) const {
        if (len < 4) return false;
        const size_t records = u16(cmap + 2);
        if (4 + 8 * records > len) return false;
        size_t sub = 0;  // offset of the sub-table inside the cmap table; 0: none
        for (size_t i = 0; i < records; ++i) {
            const size_t r = cmap + 4 + 8 * i;
            const uint32_t platform = u16(r), encoding = u16(r + 2);
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) sub = u32(r + 4);
        }
        if (sub == 0 || sub > len - 2) return false;
        const uint32_t format = u16(cmap + sub);
        return format == 0 || format == 4 || format == 6 || format == 12 || format == 13;
    }

    const unsigned char *d_;
    size_t n_;
};

}  // namespace

FontFileCheck read_font_file(const char *path, std::vector<unsigned char> &data) {
    data.clear();
    struct stat st;
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FONT_MISSING : FONT_UNREADABLE;
    if (!S_ISREG(st.st_mode)) return FONT_NOT_REGULAR;  // never opened: a FIFO or device could block
    if (st.st_size <= 0 || uint64_t(st.st_size) > kMaxFontFileBytes) return FONT_BAD_SIZE;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FONT_UNREADABLE;
    FontFileCheck result = FONT_OK;
    // The file read is the file checked (it may have been replaced since the stat).
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = FONT_NOT_REGULAR;
    } else if (st.st_size <= 0 || uint64_t(st.st_size) > kMaxFontFileBytes) {
        result = FONT_BAD_SIZE;
    } else {
        try {
            data.resize(size_t(st.st_size));
        } catch (const std::bad_alloc &) {
            result = FONT_UNREADABLE;
        }
        size_t got = 0;
        while (result == FONT_OK && got < data.size()) {
            const ssize_t r = read(fd, data.data() + got, data.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) result = FONT_UNREADABLE;  // an error, or the file shrank
            if (r > 0) got += size_t(r);
        }
        if (result == FONT_OK && !TrueType(data.data(), data.size()).usable()) result = FONT_NOT_TRUETYPE;
    }
    close(fd);
    if (result != FONT_OK) std::vector<unsigned char>().swap(data);
    return result;
}

}  // namespace tweak
