// The stereo deviation analysis: shared tables and flags, and the two steps the
// viewer's main loop calls.
#pragma once

#include <atomic>

extern int Dev_All_Pro;       // deviation in per mille; -999 running, -998 too small
extern char dev_all_str[8];   // the deviation as text for the panel

// Start step: returns 1 when the collection step runs in this iteration.
int analysis_start_step(void);
// Collection step: collects a finished run.
void analysis_collect_step(void);
// Sets dev_all_str from Dev_All_Pro.
void deviation_text_step(void);
