#include "viewer/selection.h"

#include "viewer/globals.h"
#include "viewer/keys.h"

void selection_upkeep(void) { held_key_step(); }
