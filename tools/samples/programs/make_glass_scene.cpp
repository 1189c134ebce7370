// make_glass_scene FILE SURROUNDINGS: writes a scene of a glass ball and a glass box before a dark
// wall, for the software renderer's ray tracer. The glass sees the picture file SURROUNDINGS
// around it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/file.h"
#include "tools/samples/samples.h"
#include "tools/scene_writer/scene_writer.h"

int main(int argc, char** argv) {
  using namespace loomcast;
  using namespace loomcast::scene_writer;
  if (argc != 3) {
    std::fputs("usage: make_glass_scene FILE SURROUNDINGS\n", stderr);
    return 2;
  }

  Scene scene;
  const PictureNumber surroundings = scene.AddPictureFile(samples::EnginePath(argv[2]));
  scene.settings.ambient = {60, 60, 60};
  scene.AddBulb("Lamp", {-150, 160, 300}).Paint({255, 250, 240});

  scene.AddMesh("Wall", Quad(kSlideWidth * 1.6f, kSlideHeight * 1.6f))
      .Paint({40, 56, 96})
      .At({0, 0, -120});
  // Glass: clear, bent by an index of 1.5, and seeing its surroundings where the rays leave it.
  const Material glass{
      .picture = surroundings, .reflection = Reflection::SphereMap, .refractionIndex = 1.5f};
  const auto addGlass = [&](std::string name, Mesh mesh) -> Node& {
    return scene.AddMesh(std::move(name), std::move(mesh))
        .Layer(glass)
        .Paint({225, 235, 255})
        .Transparency(235)
        .Shade(Shading::PerPixel)
        .Highlight(0.6f, 0.3f);
  };
  addGlass("Ball", Sphere(36, 48, 24)).At({-48, 0, 0});
  addGlass("Box", Box(48, 48, 48)).TurnY(35).TurnX(25).At({50, 0, 0});

  File file;
  if (!file.Open(samples::EnginePath(argv[1]), FileAccess::Create) || !file.Write(Encode(scene))) {
    std::fprintf(stderr, "make_glass_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
