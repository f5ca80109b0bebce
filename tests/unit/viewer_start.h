// A suite base whose tests start from every viewer global at its start value; a suite
// sets only what it needs on top.
#pragma once

#include <gtest/gtest.h>

#include "viewer/globals.h"

class ViewerStart : public ::testing::Test {
  protected:
    void SetUp() override { reset_viewer_globals(); }
};
