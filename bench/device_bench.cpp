#include <cstdlib>
#include <vector>

#include "bench/bench.h"
#include "engine/device/device_mesh.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/light/light.h"
#include "platform/gl_context.h"
#include "platform/opengl.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast::bench {
namespace {

constexpr PixelSize kPictureSize{512, 512};

/// A lit sheet of textured tiles, two triangles each, that fills most of the frame.
ObjectId AddTiles(int columns, int rows, ImageHandle picture) {
  std::vector<Panel> tiles;
  const Vec2 size{180.f / columns, 130.f / rows};
  for (int i = 0; i < columns * rows; ++i) {
    const Vec2 corner{-90 + i % columns * size.x, -65 + i / columns * size.y};
    tiles.push_back({corner, corner + size, {}, i == 0 ? picture : ImageHandle()});
  }
  const ObjectId sheet = AddPanels(tiles);
  GetSceneObject(sheet).flags.Clear({ObjectFlag::Unlit, ObjectFlag::PolygonMaterials});
  return sheet;
}

/// The least that OpenGL needs to draw the same frame: all state set once, and one display list.
class HandWrittenLoop {
 public:
  HandWrittenLoop(const DeviceMesh& mesh, ImageBase& picture) {
    Require(context_ && context_->MakeCurrent(), "an OpenGL context");
    const double distance = CameraTargetDistance();
    glMatrixMode(GL_PROJECTION);
    glFrustum(-25, 25, -18.75, 18.75, distance / 4, distance * 8);
    glMatrixMode(GL_MODELVIEW);
    glTranslated(0, 0, -distance);
    for (const GLenum on :
         {GL_DEPTH_TEST, GL_NORMALIZE, GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_TEXTURE_2D}) {
      glEnable(on);
    }
    const GLfloat bulb[] = {0, 0, 300, 1};
    glLightfv(GL_LIGHT1, GL_POSITION, bulb);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kPictureSize.width, kPictureSize.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, picture.PixelAddress(0, 0));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glNewList(kList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const DeviceVertex& vertex : mesh.vertices) {
      glNormal3fv(&vertex.normal.x);
      glTexCoord2fv(&vertex.texture.x);
      glVertex3fv(&vertex.position.x);
    }
    glEnd();
    glEndList();
    context_->ReleaseCurrent();
  }

  void DrawFrame() {
    Require(context_->MakeCurrent(), "an OpenGL context");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCallList(kList);
    context_->Present();
    context_->ReleaseCurrent();
  }

 private:
  static constexpr GLuint kList = 1;
  std::unique_ptr<GlContext> context_ = GlContext::ForBitmap(kTargetSize.width, kTargetSize.height);
};

/// Frames timed together, and for how long. One frame is short enough for a busy machine to upset
/// it, and a few seconds of them have quiet moments.
constexpr int kFramesATime = 4;
constexpr Seconds kFrameDuration{4.0};

BENCH(Frame) {
  // Mesa's software rasteriser shares a frame out among threads, whose speed then hangs on what
  // else the machine runs. With one thread, both sides are timed in the same way.
  setenv("LP_NUM_THREADS", "1", 1);
  SetUpStage();
  const ImageHandle picture = AddPicture(kFourColours, kPictureSize);
  const ObjectId sheet = AddTiles(100, 50, picture);
  Require(static_cast<bool>(CreateLight({.localPosition = {0, 0, 300}})), "a light");
  HandWrittenLoop reference(BuildDeviceMesh(GetSceneObject(sheet), *Tessellator::Create()),
                            *ResolveImageHandle(picture));
  AttachedDevice device(kOpenGLBitmap);
  Require(device.BuildAndPaint().Count(kBackdropColour) < 8000, "the sheet in the frame");

  Compare(
      "OpenGL frame, 10,000 triangles / hand-written loop", 1.15,
      [&] {
        for (int i = 0; i < kFramesATime; ++i) {
          Require(device->RenderRect(kTargetSize.ToRect()) == DeviceStatus::Done, "a frame");
        }
      },
      [&] {
        for (int i = 0; i < kFramesATime; ++i) reference.DrawFrame();
      },
      kFrameDuration);
}

BENCH(Build) {
  SetUpStage();
  AttachedDevice device(kOpenGLBitmap);
  const auto building = [&](int rows) {
    return Work(
        [rows] {
          SetUpStage();
          AddTiles(100, rows, AddPicture());
        },
        [&] { Require(device->BuildAllObjects() == DeviceStatus::Done, "a build"); });
  };
  Compare("device build, 16,000 / 4,000 polygons", 5, building(160), building(40));
}

}  // namespace
}  // namespace loomcast::bench
