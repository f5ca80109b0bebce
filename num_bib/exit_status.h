// The process's exit statuses: what the parent program reads from the way the viewer
// ended. The viewer's exit buttons choose one of the first five (an argument count that
// the viewer does not take ends with the first, too); every layer that ends the process
// on a failure uses the last.
#pragma once

constexpr int kExitUseSettings = 0;        // "finish": use the settings (result file)
constexpr int kExitStoreReopen = 97;       // store the image and open it again
constexpr int kExitSkip = 98;              // skip the image
constexpr int kExitSkipMove = 99;          // skip it and move it away
constexpr int kExitRepeatExchanged = 100;  // repeat it with the inputs exchanged
constexpr int kExitFailed = 1;             // the viewer failed
