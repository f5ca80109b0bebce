// BMP files that come from outside the viewer: the preview pair of the parent program
// and the window icon. A file is read only when it is a regular file, and its header is
// checked against the file before anything of its declared size is allocated, so that
// a lying or cut header costs a few hundred bytes, never gigabytes.
#pragma once

#include <FreeImage.h>
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Largest width or height of a BMP the viewer reads: the selection edges lie in
// 0..16383.
const int kMaxBmpEdge = 16384;

// Bytes of the file start that hold every header the check reads (file header, the
// largest information header and the three colour masks that may follow it).
const size_t kBmpHeadBytes = 14 + 124 + 12;

// What the check found out about a file it accepts.
struct BmpLayout {
    int width = 0;
    int height = 0;            // number of rows, whatever their order in the file
    bool top_down = false;     // the first row in the file is the top one
    int bits = 0;              // per pixel
    uint32_t info_size = 0;    // bytes of the information header: 12 (OS/2), 40, 52, 56, 108, 124
    uint32_t compression = 0;  // 0: none; 3: colour masks
    uint64_t offset = 0;       // of the pixel data from the file start
    uint64_t pitch = 0;        // bytes per row, padded to 4
};

// Checks the first count bytes (head) of a BMP file of file_size bytes. Accepted: the
// Windows and OS/2 information headers; 1, 4, 8, 16, 24 or 32 bits per pixel
// (required_bits, when not 0, the only depth allowed); uncompressed pixels (or colour
// masks with 16 and 32 bits); width and height 1..kMaxBmpEdge; pixel data that begins
// after the headers and palette and that the file holds whole (offset + pitch x
// height bytes). Returns an empty text and fills layout when the file passes, else the
// reason, to follow the file's name ("declares 65535 x 65535 pixels, more than 16384").
std::string check_bmp_header(const unsigned char *head, size_t count, uint64_t file_size, int required_bits,
                             BmpLayout *layout);

// Loads a BMP after the file passed the checks above: through FreeImage (default flags),
// except uncompressed 24-bit pixels after an information header of 52, 56, 108 or 124
// bytes, which FreeImage does not read: those are read here, into the same bitmap that
// FreeImage makes of the same pixels after a 40-byte header (the colour masks, colour
// space and profile of those headers do not apply to uncompressed pixels and are
// ignored). Returns null and sets problem (to follow the file's name) when the file is
// not a regular file, cannot be opened, fails the header check or cannot be decoded.
FIBITMAP *load_checked_bmp(const char *path, int required_bits, std::string *problem);

// The window icon as an SDL surface; null, without a message, when the file is not a
// regular file, fails the header check or cannot be decoded.
SDL_Surface *load_checked_icon(const char *path);
