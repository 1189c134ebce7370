// render_scene: see tools/render_scene/render_scene.h for what it does and its command line.
#include "tools/render_scene/render_scene.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const loomcast::RenderSceneRun run = loomcast::RunRenderScene(arguments);
  std::fputs(run.output.c_str(), stdout);
  std::fputs(run.errors.c_str(), stderr);
  return run.exitCode;
}
