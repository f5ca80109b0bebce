// Figures the panel shows: percentages, ratio, approximate output size, short names.
#pragma once

void figures_startup_size(void);  // start-up output size SelWidth x SelHeight
void figures_percent(void);       // once per batch
void figures_output(void);        // after drawing: ratio, output size, shortened names
