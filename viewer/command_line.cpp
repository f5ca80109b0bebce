#include "viewer/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "num_bib/rounding.h"
#include "platform/platform.h"
#include "viewer/bmp_files.h"
#include "viewer/globals.h"
#include "viewer/number_text.h"

namespace {

// An argument read as sscanf's "%f" reads it, a bare "0x" included: the default stays
// when nothing parses or the value is not finite.
void read_float_argument(const char *text, float *out) { read_float(text, out, BareHexPrefix::no_number); }

// The same into a double: it holds the float that "%f" read.
void read_double(const char *text, double *out) {
    float v;
    if (read_float(text, &v, BareHexPrefix::no_number)) *out = v;
}

}  // namespace

bool argument_count_ok(int count) { return count == 0 || count == 3 || count == 23; }

void read_arguments(int argc, char **argv) {
    int count = argc - 1;
    for (double &f : ArgFraction) f = 0.0;
    unsigned int flags = 0;
    if (count == 0) {
        StartasViewer = 0;
        Toggle_K = 1;
    }
    if (count >= 3) {
        copy_text(imagepath, sizeof imagepath, argv[1]);
        copy_text(LeftName, sizeof LeftName, argv[2]);
        copy_text(RightName, sizeof RightName, argv[3]);
    }
    if (count == 3) {
        CroppOutput = 2;
        ReqWidth = ReqHeight = 0;
        scroll_init = 0;
        phantogram = edgewarp = verticalax = commontrapez = symtrapez = scalingx = 0;
    }
    if (count == 23) {
        read_int(argv[4], &CroppOutput);
        read_int(argv[5], &ReqWidth);
        read_int(argv[6], &ReqHeight);
        read_float_argument(argv[7], &FullSize);
        read_float_argument(argv[8], &PreviewScale);
        for (int a = 9; a <= 12; a++) read_double(argv[a], &ArgFraction[a]);
        read_float_argument(argv[13], &scroll_init);
        read_double(argv[14], &ArgFraction[14]);
        read_double(argv[15], &ArgFraction[15]);
        double ignored = 0;
        read_double(argv[16], &ignored);
        read_float_argument(argv[17], &phantogram);
        read_float_argument(argv[18], &edgewarp);
        read_float_argument(argv[19], &verticalax);
        read_float_argument(argv[20], &commontrapez);
        read_float_argument(argv[21], &symtrapez);
        read_float_argument(argv[22], &scalingx);
        uint32_t v;
        if (read_unsigned(argv[23], &v)) flags = v;
    }
    // The panel figures divide by the preview scale.
    if (!(PreviewScale > 0)) PreviewScale = 1.0f;

    if (ReqWidth > 0 && ReqHeight > 0 && CroppOutput != 3) {
        RatioLocked_ini = 1;
        LockedRatio = static_cast<float>(static_cast<double>(ReqWidth) / static_cast<double>(ReqHeight));
        Toggle_M = 0;
    } else {
        RatioLocked_ini = 0;
        LockedRatio = 1.0f;
    }
    Language = flags & 1u;
}

namespace {

// A folder name longer than this would be cut by the text buffers, and the cut name can
// name another folder (its parent, say).
const size_t kFolderLimit = sizeof imagepath - 1;

bool refuse_start(const char *why) {
    std::printf("Quelta viewer: %s\n", why);
    std::fflush(stdout);
    return false;
}

// A folder of the start (which: "current folder", "program folder") that fits the text
// buffers; refused with a message otherwise.
bool folder_fits(const std::string &dir, const char *which) {
    if (dir.size() <= kFolderLimit) return true;
    char why[160];
    std::snprintf(why, sizeof why, "the %s's name is longer than %zu characters; nothing was read or written",
                  which, kFolderLimit);
    return refuse_start(why);
}

}  // namespace

bool image_folder_ok(int argc, char **argv) {
    if (argc - 1 < 3) return true;
    const size_t n = std::strlen(argv[1]);
    if (n == 0) return refuse_start("the image folder argument is empty; nothing was read or written");
    if (n > kFolderLimit) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "the image folder name has %zu characters, more than %zu; nothing was read or written",
                      n, kFolderLimit);
        return refuse_start(why);
    }
    return true;
}

bool take_program_directory(void) {
    if (ArgCount == 0) {
        // The calibration tool works in the current folder.
        char *cwd = getcwd(nullptr, 0);
        if (!cwd) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "cannot determine the current folder (%s); nothing was read or written",
                          std::strerror(errno));
            return refuse_start(why);
        }
        const std::string dir(cwd);
        std::free(cwd);
        if (!folder_fits(dir, "current folder")) return false;
        copy_text(imagepath, sizeof imagepath, dir.c_str());
        copy_text(exepath, sizeof exepath, dir.c_str());
        return true;
    }
    const std::string dir = program_folder();
    if (dir.empty()) return refuse_start("cannot determine the program folder; nothing was read or written");
    if (!folder_fits(dir, "program folder")) return false;
    copy_text(exepath, sizeof exepath, dir.c_str());
    return true;
}

bool load_preview_pair(void) {
    if (ArgCount == 0) {
        // imagepath and exepath are the current folder (take_program_directory).
        WP = 820;
        HP = 600;
        return true;
    }
    // Each file goes right after its load was tried, whatever came of it. Only regular
    // files are read, and a header is checked against its file before anything of its
    // declared size is allocated (bmp_files). A folder of that name is left alone.
    std::string left = path_join(imagepath, "quelta_pl.bmp");
    std::string left_problem, right_problem;
    finput_l = load_checked_bmp(left.c_str(), 24, &left_problem);
    unlink(left.c_str());
    std::string right = path_join(imagepath, "quelta_pr.bmp");
    finput_r = load_checked_bmp(right.c_str(), 24, &right_problem);
    unlink(right.c_str());

    std::string problem;
    if (!finput_l)
        problem = "the left preview quelta_pl.bmp " + left_problem;
    else if (!finput_r)
        problem = "the right preview quelta_pr.bmp " + right_problem;
    else if (FreeImage_GetWidth(finput_r) != FreeImage_GetWidth(finput_l) ||
             FreeImage_GetHeight(finput_r) != FreeImage_GetHeight(finput_l) ||
             FreeImage_GetPitch(finput_r) != FreeImage_GetPitch(finput_l))
        problem = "the right preview differs from the left one in width, height or pitch";
    if (!problem.empty()) {
        std::printf("Quelta viewer: unusable preview pair in %s: %s\n", imagepath, problem.c_str());
        std::fflush(stdout);
        return false;
    }
    bits_l = FreeImage_GetBits(finput_l);
    bits_r = FreeImage_GetBits(finput_r);
    MyPitch = static_cast<int>(FreeImage_GetPitch(finput_l));
    HP = static_cast<int>(FreeImage_GetHeight(finput_l));
    WP = static_cast<int>(FreeImage_GetWidth(finput_l));
    return true;
}

void place_selection(void) {
    const double *a = ArgFraction;
    long x = round_int((WP - 1) * a[9]);
    long y = round_int((HP - 1) * a[10]);
    long w = static_cast<long>(round_int((WP - 1) * a[11])) + 1;
    long h = static_cast<long>(round_int((HP - 1) * a[12])) + 1;
    // Fractions outside the preview are brought inside it.
    x = clamp_ll(x, 0, WP - 1);
    y = clamp_ll(y, 0, HP - 1);
    w = clamp_ll(w, 1, WP - x);
    h = clamp_ll(h, 1, HP - y);
    Selection[0] = static_cast<int>(x);
    Selection[1] = static_cast<int>(y);
    Selection[2] = static_cast<int>(w);
    Selection[3] = static_cast<int>(h);
    Curt_L = static_cast<int>(clamp_ll(round_int((Selection[2] - 1) * a[14]), 0, Selection[2] - 1));
    Curt_R = static_cast<int>(clamp_ll(round_int((Selection[2] - 1) * a[15]), 0, Selection[2] - 1));
}

void full_size_limits(void) {
    int L = round_int(16000.0 * FullSize);
    if (!RatioLocked_ini) {
        FullWidth = FullHeight = L;
        return;
    }
    double X = static_cast<double>(SelWidth) * WP * ReqHeight;
    double Y = static_cast<double>(SelHeight) * HP * ReqWidth;
    if (X > Y) {
        FullWidth = L;
        FullHeight = round_int(L * Y / X);
    } else if (Y != 0) {
        FullHeight = L;
        FullWidth = round_int(L * X / Y);
    } else {
        FullWidth = FullHeight = L;
    }
}
