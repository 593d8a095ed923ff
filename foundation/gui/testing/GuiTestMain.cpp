// The main of every windowed test program: the application object first (without a
// display unless one is asked for), then GoogleTest.
#include <cstdlib>

#include <gtest/gtest.h>

#include "CorvantaApplication.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  corvanta::TCorvantaApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
