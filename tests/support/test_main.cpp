/*
 * Builds the engine's shared state once, before any test runs.
 */
#include <gtest/gtest.h>

#include "support/engine.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  SetUpEngineForTests();
  return RUN_ALL_TESTS();
}
