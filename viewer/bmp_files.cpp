#include "viewer/bmp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "num_bib/num_bib.h"

namespace {

uint32_t u16(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t u32(const unsigned char *p) { return u16(p) | u16(p + 2) << 16; }
int32_t s32(const unsigned char *p) { return static_cast<int32_t>(u32(p)); }

std::string text(const char *format, unsigned long long a = 0, unsigned long long b = 0,
                 unsigned long long c = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

const uint32_t kUncompressed = 0;  // BI_RGB
const uint32_t kColourMasks = 3;   // BI_BITFIELDS

// ---- An open, checked file as the decoders read it ----
//
// The decoders read the header again by themselves. They get the very bytes that were
// checked (kept in memory), so that a file changed between the check and the load
// cannot slip another header past the check; everything after them comes from the
// open descriptor.
struct CheckedSource {
    int fd = -1;
    unsigned char head[kBmpHeadBytes];
    size_t head_count = 0;
    uint64_t size = 0;
    uint64_t position = 0;

    size_t read(void *buffer, size_t bytes) {
        unsigned char *out = static_cast<unsigned char *>(buffer);
        size_t done = 0;
        while (done < bytes && position < head_count) {
            out[done++] = head[position++];
        }
        while (done < bytes) {
            ssize_t n = pread(fd, out + done, bytes - done, static_cast<off_t>(position));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
            position += static_cast<uint64_t>(n);
        }
        return done;
    }

    // origin as fseek's; false for a place before the file start.
    bool seek(long long offset, int origin) {
        long long base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<long long>(position)
                                              : static_cast<long long>(size);
        if (offset < -base) return false;
        position = static_cast<uint64_t>(base + offset);
        return true;
    }
};

// Opens path (a regular file only) and checks its header. Returns false with problem set.
bool open_checked(const char *path, int required_bits, CheckedSource *source, BmpLayout *layout,
                  std::string *problem) {
    source->fd = open_regular_file(path);
    if (source->fd < 0) {
        *problem = errno == ENOENT ? "is missing" : "is not a regular file or cannot be opened";
        return false;
    }
    struct stat st;
    if (fstat(source->fd, &st) != 0) {
        *problem = "cannot be read";
        return false;
    }
    source->size = static_cast<uint64_t>(st.st_size);
    source->head_count = source->read(source->head, sizeof source->head);
    source->position = 0;
    *problem = check_bmp_header(source->head, source->head_count, source->size, required_bits, layout);
    return problem->empty();
}

void close_source(CheckedSource *source) {
    if (source->fd >= 0) close(source->fd);
    source->fd = -1;
}

// ---- Newer information headers ----
//
// Versions 2 to 5 of the Windows information header (52, 56, 108 and 124 bytes, what
// common image tools write by default) extend the 40-byte one with colour masks, a colour
// space, gamma values and a colour profile. FreeImage refuses them. The masks count only
// for BI_BITFIELDS pixels, which have 16 or 32 bits, and the viewer does no colour
// management: uncompressed 24-bit pixels after such a header are laid out exactly as
// after a 40-byte one, and are read here into the bitmap FreeImage would make of them
// (rows bottom-up in memory, blue, green, red, the file's row padding kept).

bool read_here(const BmpLayout &layout) {
    return layout.info_size > 40 && layout.bits == 24 && layout.compression == kUncompressed;
}

// The pixel rows of a checked file; null when the bitmap cannot be allocated or the file
// no longer holds its rows.
FIBITMAP *read_rows_24(CheckedSource *source, const BmpLayout &layout) {
    FIBITMAP *bitmap = FreeImage_Allocate(layout.width, layout.height, 24, FI_RGBA_RED_MASK,
                                          FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return nullptr;
    bool whole = FreeImage_GetPitch(bitmap) == layout.pitch;
    source->position = layout.offset;
    for (int row = 0; whole && row < layout.height; row++) {
        const int line = layout.top_down ? layout.height - 1 - row : row;  // line 0: the bottom row
        whole = source->read(FreeImage_GetScanLine(bitmap, line), layout.pitch) == layout.pitch;
    }
    if (whole) return bitmap;
    FreeImage_Unload(bitmap);
    return nullptr;
}

unsigned DLL_CALLCONV fi_read(void *buffer, unsigned size, unsigned count, fi_handle handle) {
    if (size == 0) return 0;
    CheckedSource *s = static_cast<CheckedSource *>(handle);
    return static_cast<unsigned>(s->read(buffer, static_cast<size_t>(size) * count) / size);
}

unsigned DLL_CALLCONV fi_write(void *, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV fi_seek(fi_handle handle, long offset, int origin) {
    return static_cast<CheckedSource *>(handle)->seek(offset, origin) ? 0 : -1;
}

long DLL_CALLCONV fi_tell(fi_handle handle) {
    return static_cast<long>(static_cast<CheckedSource *>(handle)->position);
}

Sint64 SDLCALL rw_size(SDL_RWops *rw) {
    return static_cast<Sint64>(static_cast<CheckedSource *>(rw->hidden.unknown.data1)->size);
}

Sint64 SDLCALL rw_seek(SDL_RWops *rw, Sint64 offset, int whence) {
    CheckedSource *s = static_cast<CheckedSource *>(rw->hidden.unknown.data1);
    int origin = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
    if (!s->seek(offset, origin)) return SDL_SetError("seek before the file start");
    return static_cast<Sint64>(s->position);
}

size_t SDLCALL rw_read(SDL_RWops *rw, void *buffer, size_t size, size_t count) {
    if (size == 0) return 0;
    CheckedSource *s = static_cast<CheckedSource *>(rw->hidden.unknown.data1);
    return s->read(buffer, size * count) / size;
}

size_t SDLCALL rw_write(SDL_RWops *, const void *, size_t, size_t) { return 0; }

int SDLCALL rw_close(SDL_RWops *rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

std::string check_bmp_header(const unsigned char *head, size_t count, uint64_t file_size, int required_bits,
                             BmpLayout *layout) {
    if (count > file_size) count = static_cast<size_t>(file_size);
    if (count < 2 || head[0] != 'B' || head[1] != 'M') return "is not a BMP file";
    if (count < 18) return "is cut short inside its header";
    const uint32_t header_size = u32(head + 14);
    const bool os2 = header_size == 12;
    if (!os2 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 &&
        header_size != 124)
        return text("has a header of a kind the viewer does not read (%llu bytes)", header_size);
    if (count < 14 + header_size) return "is cut short inside its header";

    long long width, height;
    uint32_t bits, compression = kUncompressed, colours_used = 0;
    if (os2) {
        width = u16(head + 18);
        height = u16(head + 20);
        bits = u16(head + 24);
    } else {
        width = s32(head + 18);
        height = s32(head + 22);
        bits = u16(head + 28);
        compression = u32(head + 30);
        colours_used = u32(head + 46);
    }
    const bool top_down = height < 0;
    if (top_down) height = -height;
    if (width < 1 || height < 1 || width > kMaxBmpEdge || height > kMaxBmpEdge) {
        char reason[120];
        std::snprintf(reason, sizeof reason, "declares %lld x %lld pixels (1 to %d on each side allowed)",
                      width, height, kMaxBmpEdge);
        return reason;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return text("declares %llu bits per pixel", bits);
    if (required_bits != 0 && bits != static_cast<uint32_t>(required_bits))
        return text("has %llu bits per pixel, not %llu", bits,
                    static_cast<unsigned long long>(required_bits));
    if (!(compression == kUncompressed || (compression == kColourMasks && (bits == 16 || bits == 32))))
        return text("has its pixels compressed (method %llu)", compression);

    // The headers, the colour masks after a 40-byte header and the palette come before
    // the pixel data.
    uint64_t least_offset = 14 + header_size;
    if (compression == kColourMasks && header_size == 40) least_offset += 12;
    if (bits <= 8) {
        uint64_t entries = 1ull << bits;
        if (colours_used > 0 && colours_used < entries) entries = colours_used;
        least_offset += entries * (os2 ? 3 : 4);
    }
    const uint64_t offset = u32(head + 10);
    if (offset < least_offset) return "has its pixel data begin inside its header";
    if (offset > file_size) return "has its pixel data begin past the end of the file";
    const uint64_t pitch = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t needed = offset + pitch * static_cast<uint64_t>(height);
    if (needed > file_size) return text("holds %llu bytes where its header declares %llu", file_size, needed);

    layout->width = static_cast<int>(width);
    layout->height = static_cast<int>(height);
    layout->top_down = top_down;
    layout->bits = static_cast<int>(bits);
    layout->info_size = header_size;
    layout->compression = compression;
    layout->offset = offset;
    layout->pitch = pitch;
    return "";
}

FIBITMAP *load_checked_bmp(const char *path, int required_bits, std::string *problem) {
    CheckedSource source;
    BmpLayout layout;
    FIBITMAP *bitmap = nullptr;
    if (open_checked(path, required_bits, &source, &layout, problem)) {
        if (read_here(layout)) {
            bitmap = read_rows_24(&source, layout);
        } else {
            FreeImageIO io = {fi_read, fi_write, fi_seek, fi_tell};
            bitmap = FreeImage_LoadFromHandle(FIF_BMP, &io, &source, 0);
        }
        if (!bitmap) *problem = "cannot be read";
    }
    close_source(&source);
    return bitmap;
}

SDL_Surface *load_checked_icon(const char *path) {
    CheckedSource source;
    BmpLayout layout;
    std::string problem;
    SDL_Surface *surface = nullptr;
    if (open_checked(path, 0, &source, &layout, &problem)) {
        if (SDL_RWops *rw = SDL_AllocRW()) {
            rw->size = rw_size;
            rw->seek = rw_seek;
            rw->read = rw_read;
            rw->write = rw_write;
            rw->close = rw_close;
            rw->type = SDL_RWOPS_UNKNOWN;
            rw->hidden.unknown.data1 = &source;
            surface = SDL_LoadBMP_RW(rw, 1);
        }
    }
    close_source(&source);
    return surface;
}
