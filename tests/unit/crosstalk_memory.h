// The two crosstalk tables of the viewer, allocated for one test and released after it.
#pragma once

#include "num_bib/num_bib.h"
#include "viewer/globals.h"

struct CrosstalkMemory {
    CrosstalkMemory() {
        h_r_inv = New_cMatrix(256, 256, "test h_r_inv");
        h_c_inv = New_cMatrix(256, 256, "test h_c_inv");
    }
    ~CrosstalkMemory() {
        Delete_cMatrix(256, h_r_inv);
        Delete_cMatrix(256, h_c_inv);
        h_r_inv = h_c_inv = nullptr;
    }
    CrosstalkMemory(const CrosstalkMemory &) = delete;
    CrosstalkMemory &operator=(const CrosstalkMemory &) = delete;
};
