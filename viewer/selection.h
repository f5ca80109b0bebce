// Ratio lock, per-frame selection upkeep and automatic cutting.
#pragma once

void selection_upkeep(void);  // once per batch
