// Writes a synthetic stereo pair as the parent program would: quelta_pl.bmp and
// quelta_pr.bmp in a folder. The scene is a textured background plane with three
// textured objects in front of it, each at its own disparity.
//   make_sample_pair DIR [WIDTH HEIGHT]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bmp_writer.h"

namespace {

// A deterministic texture: smooth blobs plus fine noise, distinct per layer.
uint8_t texture(int layer, double x, double y, int channel) {
    double v = 128 + 60 * std::sin(x * 0.11 + layer * 1.3 + channel) * std::cos(y * 0.07 - layer) +
               40 * std::sin((x + 2 * y) * 0.31 + channel * 0.5 + layer);
    unsigned h =
        static_cast<unsigned>(static_cast<int>(x * 3) * 73856093u ^ static_cast<int>(y * 3) * 19349663u ^
                              (layer * 7 + channel) * 83492791u);
    v += static_cast<int>(h % 41) - 20;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

struct Object {
    double cx, cy, rx, ry;  // ellipse or box in fractions of the size
    bool box;
    double disparity;  // pixels; the right image sees the object this far left
};

void render(int w, int h, double eye, std::vector<uint8_t> &rgb) {
    const double background = 6.0;
    const Object objects[] = {{0.30, 0.40, 0.14, 0.20, false, -4.0},
                              {0.68, 0.55, 0.16, 0.16, true, -12.0},
                              {0.50, 0.80, 0.10, 0.08, false, -20.0}};
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int layer = 0;
            double shift = eye * background / 2;
            for (int i = 0; i < 3; i++) {
                const Object &o = objects[i];
                double s = eye * o.disparity / 2;
                double dx = (x + s) / w - o.cx, dy = static_cast<double>(y) / h - o.cy;
                bool inside = o.box ? (std::fabs(dx) < o.rx && std::fabs(dy) < o.ry)
                                    : (dx * dx / (o.rx * o.rx) + dy * dy / (o.ry * o.ry) < 1);
                if (inside) {
                    layer = i + 1;
                    shift = s;
                }
            }
            uint8_t *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            for (int c = 0; c < 3; c++) p[c] = texture(layer, x + shift, y, c);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_sample_pair DIR [WIDTH HEIGHT]\n");
        return 2;
    }
    int w = argc == 4 ? std::atoi(argv[2]) : 800;
    int h = argc == 4 ? std::atoi(argv[3]) : 560;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "make_sample_pair: size out of range\n");
        return 2;
    }
    std::vector<uint8_t> left(static_cast<size_t>(w) * h * 3), right(left.size());
    render(w, h, -1.0, left);
    render(w, h, +1.0, right);
    std::string dir = argv[1];
    bool ok = write_bmp24((dir + "/quelta_pl.bmp").c_str(), w, h, left) &&
              write_bmp24((dir + "/quelta_pr.bmp").c_str(), w, h, right);
    if (!ok) std::fprintf(stderr, "make_sample_pair: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
