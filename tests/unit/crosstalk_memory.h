// The two crosstalk tables of the viewer, allocated for one test and released after it.
#pragma once

#include "num_bib/num_bib.h"
#include "viewer/globals.h"

struct CrosstalkMemory {
    CrosstalkMemory() : hr(New_cMatrix(256, 256, "test h_r_inv")), hc(New_cMatrix(256, 256, "test h_c_inv")) {
        bind();
    }
    ~CrosstalkMemory() {
        Delete_cMatrix(256, hr);
        Delete_cMatrix(256, hc);
        h_r_inv = h_c_inv = nullptr;
    }
    // Points h_r_inv and h_c_inv at these tables again (after a reset of the globals).
    void bind() {
        h_r_inv = hr;
        h_c_inv = hc;
    }
    CrosstalkMemory(const CrosstalkMemory &) = delete;
    CrosstalkMemory &operator=(const CrosstalkMemory &) = delete;

  private:
    unsigned char **hr, **hc;
};
