// Tests that end their program without a verdict. Each must fail the run that it is part of.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Unfinished, Crashes) {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

TEST(Unfinished, Exits) { std::exit(0); }

}  // namespace
