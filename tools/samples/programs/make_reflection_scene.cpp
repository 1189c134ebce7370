// make_reflection_scene FILE: writes a scene of a room whose back wall is a mirror, with a shiny
// ball that reflects a panorama of the room and a box, for the software renderer's reflections.
// The mirror's and the panorama's pictures are blanks that a full-quality frame renders.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/file.h"
#include "tools/samples/samples.h"
#include "tools/scene_writer/scene_writer.h"

int main(int argc, char** argv) {
  using namespace loomcast;
  using namespace loomcast::scene_writer;
  if (argc != 2) {
    std::fputs("usage: make_reflection_scene FILE\n", stderr);
    return 2;
  }
  const std::string path = samples::EnginePath(argv[1]);

  Scene scene;
  const PictureNumber mirror = scene.AddPlaceholderPicture();
  const PictureNumber panorama = scene.AddPlaceholderPicture();
  scene.settings.ambient = {70, 70, 70};
  scene.AddBulb("Lamp", {-100, 200, 300}).Paint({255, 255, 255});

  // The room: a mirror behind, coloured walls left and right, a floor; open towards the eye. The
  // side walls stand just outside the camera's view: a frame shows them only in the mirror and on
  // the ball, so a shaded frame, which draws no reflections, shows neither.
  // Black and unlit, the mirror shows its reflection as it is.
  scene.AddMesh("Mirror", Quad(600, 400))
      .Paint({0, 0, 0})
      .Unlit()
      .Layer({.picture = mirror, .reflection = Reflection::Mirror})
      .At({0, 0, -150});
  scene.AddMesh("Left", Quad(600, 400)).Paint({200, 60, 60}).TurnY(90).At({-300, 0, 0});
  scene.AddMesh("Right", Quad(600, 400)).Paint({60, 180, 60}).TurnY(-90).At({300, 0, 0});
  scene.AddMesh("Floor", Quad(600, 300)).Paint({90, 90, 200}).TurnX(-90).At({0, -100, 0});

  scene.AddMesh("Box", Box(60, 60, 60)).Paint({230, 200, 40}).TurnY(30).At({90, -70, 0});
  // The panorama shines on the ball as much as its highlight lets it.
  scene.AddMesh("Ball", Sphere(45, 32, 16))
      .Paint({255, 255, 255})
      .Highlight(1.0f, 5.9986f)
      .Layer({.picture = panorama, .reflection = Reflection::Environment})
      .At({-70, -40, 10});

  File file;
  if (!file.Open(path, FileAccess::Create) || !file.Write(Encode(scene))) {
    std::fprintf(stderr, "make_reflection_scene: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
