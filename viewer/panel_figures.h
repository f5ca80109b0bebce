// Figures the panel shows: percentages, ratio, approximate output size, short names.
#pragma once

void figures_startup_size(void);  // start-up output size SelWidth x SelHeight
void figures_percent(void);       // once per batch
void figures_output(void);        // after drawing: ratio, output size, shortened names

struct OutputSize {
    int width;
    int height;
};
// The approximate output size of a selection of w x h preview pixels under the
// command-line request (CroppOutput, ReqWidth, ReqHeight, PreviewScale) and the given lock.
OutputSize figures_output_size(int w, int h, int ratio_locked, int user_ratio);
// A name longer than 24 characters becomes "~" and its last 24 characters, in its buffer.
void figures_shorten_name(char *name);
