// make_samples FOLDER: puts the sample transitions, pictures and sounds into a player's folder.
#include <cstdio>

#include "tools/samples/samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_samples FOLDER\n", stderr);
    return 2;
  }
  if (loomcast::samples::WriteSamples(argv[1])) return 0;
  std::fprintf(stderr, "make_samples: cannot write to %s\n", argv[1]);
  return 1;
}
