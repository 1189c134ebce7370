// The software renderer against Mesa, which draws the same triangles lit per vertex with a depth
// test through the OpenGL device, and the renderer's growth with triangles and with pixels.
//
// Mesa picks its driver once a process, from GALLIUM_DRIVER, so this program times Mesa in child
// processes of itself: one with softpipe and one with llvmpipe on a single thread. Each child
// builds the same scenes, prints the best time of each frame, and ends; the parent times the
// software renderer and compares. The children's own drivers are checked by name.
//
// The scene: a rippled sheet, lit by a point light and ambient light, that fills the frame, and a
// second sheet that cuts through it at a slant, so that about half of each is hidden.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "platform/gl_context.h"
#include "platform/opengl.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/address_space.h"
#include "tests/support/raster/textured_scene.h"

namespace loomcast::bench {
namespace {

/// Set in the child processes that time Mesa; its value is the driver that they must be given.
constexpr const char* kChildVariable = "LOOMCAST_RENDER_BENCH_MESA";

/// Triangles in both sheets together, as cells of two triangles in each sheet.
struct SceneSize {
  int triangles;
  int columns;
  int rows;
};
constexpr std::array kSceneSizes{SceneSize{1'000, 25, 10}, SceneSize{4'000, 50, 20},
                                 SceneSize{15'000, 75, 50}, SceneSize{16'000, 100, 40},
                                 SceneSize{60'000, 150, 100}};

SceneSize SceneOf(int triangles) {
  for (const SceneSize& size : kSceneSizes) {
    if (size.triangles == triangles) return size;
  }
  Require(false, "a scene of that many triangles");
  return {};
}

/// A model holds at most 65,535 corners, so a sheet is made of bands of this many triangles.
constexpr int kBandTriangles = 20'000;

/// Rows `firstRow` to `endRow` of a grid of smooth triangles over x in [-150, 150], y in [-85, 85]
/// (scene units, y up), where one unit is about a pixel of a 200 x 150 frame; z ripples by
/// `ripple` units.
ObjectId AddBand(int columns, int rows, int firstRow, int endRow, float ripple, Pixel colour) {
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<Vec3> vertices;
  const std::vector<TextureCoordRecord> coordinates{TextureCoordRecord::FromVec3({})};
  for (int j = firstRow; j <= endRow; ++j) {
    for (int i = 0; i <= columns; ++i) {
      const float x = -150 + 300.f * i / columns, y = -85 + 170.f * j / rows;
      vertices.push_back({x, y, ripple * std::sin(x / 17) * std::cos(y / 13)});
    }
  }
  const auto vertex = [&](int i, int j) {
    return static_cast<uint16_t>((j - firstRow) * (columns + 1) + i);
  };
  for (int j = firstRow; j < endRow; ++j) {
    for (int i = 0; i < columns; ++i) {
      for (const std::array<uint16_t, 3> triangle :
           {std::array{vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)},
            std::array{vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)}}) {
        polygons.push_back({.cornerCount = 3});
        for (const uint16_t v : triangle) corners.push_back({.vertex = v});
      }
    }
  }
  const ModelId model = AppendModel({}, {polygons, corners, vertices, coordinates, {}});
  Require(static_cast<bool>(model), "a sheet's model");
  const ObjectId object = CreateSceneObject(model.Index());
  ObjectRecord& record = GetSceneObject(object);
  record.colour = ToSceneColour(colour);
  record.highlightStrength = 0;
  record.shadingMode = ShadingMode::PerVertex;
  record.flags.Clear({ObjectFlag::Unlit, ObjectFlag::PolygonColours, ObjectFlag::PolygonMaterials});
  return object;
}

/// The bands of one sheet, turned about the vertical axis by `turn` degrees.
void AddSheet(int columns, int rows, float ripple, Pixel colour, double turn) {
  const int bandRows = std::max(1, kBandTriangles / (2 * columns));
  for (int first = 0; first < rows; first += bandRows) {
    const ObjectId band =
        AddBand(columns, rows, first, std::min(rows, first + bandRows), ripple, colour);
    GetSceneObject(band).matrix.RotateY(turn);
  }
}

void BuildScene(PixelSize frame, int triangles) {
  SetUpStage();
  SetViewportRect(Viewport::OfSize(frame.width, frame.height));
  UpdateProjection();
  GetSceneObject(kAmbientObject).colour = ToSceneColour(Pixel::FromRgb(50, 50, 50));
  Require(
      static_cast<bool>(AddLight({.localPosition = {-60, 80, 250}}, Pixel::FromRgb(230, 220, 200))),
      "a light");
  const SceneSize size = SceneOf(triangles);
  AddSheet(size.columns, size.rows, 6, Pixel::FromRgb(200, 170, 120), 0);
  AddSheet(size.columns, size.rows, 3, Pixel::FromRgb(90, 160, 210), 35);
}

struct Case {
  PixelSize frame;
  int triangles;

  std::string Key() const {
    return std::to_string(frame.width) + "x" + std::to_string(frame.height) + "/" +
           std::to_string(triangles);
  }
  std::string Name() const {
    return std::to_string(triangles) + " triangles at " + std::to_string(frame.width) + " x " +
           std::to_string(frame.height);
  }
};

constexpr std::array kMesaCases{Case{{640, 480}, 1'000},    Case{{640, 480}, 15'000},
                                Case{{640, 480}, 60'000},   Case{{1920, 1080}, 1'000},
                                Case{{1920, 1080}, 15'000}, Case{{1920, 1080}, 60'000}};

/// Fewer than this part of the pixels shows the backdrop: the sheets are in the frame.
bool FillsTheFrame(const Frame& frame) {
  return frame.Count(kBackdropColour) * 20 < static_cast<int>(frame.pixels.size());
}

/// One textured quad fills a 640 x 480 frame with a 1024 x 1024 picture, minified about 1.6 to 2.1
/// times, so that a filter has several texels under each pixel.
constexpr PixelSize kQuadFrame{640, 480};
constexpr int kQuadTexture = 1024;
constexpr const char* kQuadKey = "textured-quad";

/// The quad's picture, B, G, R, A, from a fixed seed.
std::vector<uint8_t> QuadTexels() {
  std::vector<uint8_t> texels(size_t{kQuadTexture} * kQuadTexture * 4);
  std::mt19937 random(9);
  for (uint8_t& byte : texels) byte = static_cast<uint8_t>(random());
  return texels;
}

// The child: Mesa's times.

/// Mesa's time for the quad, trilinear from a mip chain, depth-tested, through our GL context.
Seconds TimeMesaTexturedQuad() {
  const std::unique_ptr<GlContext> context =
      GlContext::ForBitmap(kQuadFrame.width, kQuadFrame.height);
  Require(context && context->MakeCurrent(), "an OpenGL context for the quad");
  glViewport(0, 0, kQuadFrame.width, kQuadFrame.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::vector<uint8_t> texels = QuadTexels();
  Require(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, kQuadTexture, kQuadTexture, GL_BGRA,
                            GL_UNSIGNED_BYTE, texels.data()) == 0,
          "Mesa's mip chain");
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  const Seconds best = BestTime([] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    for (const auto& [x, y] :
         {std::pair{0.f, 0.f}, std::pair{1.f, 0.f}, std::pair{1.f, 1.f}, std::pair{0.f, 1.f}}) {
      glTexCoord2f(x, y);
      glVertex3f(x, y, 0.5f);
    }
    glEnd();
    glFinish();
  });
  Require(glGetError() == GL_NO_ERROR, "Mesa's quad");
  glDeleteTextures(1, &texture);
  context->ReleaseCurrent();
  return best;
}

std::string MesaRenderer() {
  const std::unique_ptr<GlContext> context = GlContext::ForBitmap(8, 8);
  Require(context && context->MakeCurrent(), "an OpenGL context");
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context->ReleaseCurrent();
  return renderer;
}

/// Prints "renderer NAME", then "KEY MILLISECONDS" for each case.
void TimeMesa(const std::string& driver) {
  const std::string renderer = MesaRenderer();
  Require(renderer.find(driver) != std::string::npos, "Mesa's driver as asked");
  std::printf("renderer %s\n", renderer.c_str());
  for (const Case& c : kMesaCases) {
    BuildScene(c.frame, c.triangles);
    AttachedDevice device(kOpenGLBitmap, {}, Guides::Off, c.frame);
    Require(FillsTheFrame(device.BuildAndPaint()), "Mesa's frame shows the sheets");
    const Seconds best =
        BestTime([&] { Require(device->RenderToBitmap() == DeviceStatus::Done, "Mesa's frame"); });
    std::printf("%s %.6f\n", c.Key().c_str(), best.count() * 1000);
    std::fflush(stdout);
  }
  std::printf("%s %.6f\n", kQuadKey, TimeMesaTexturedQuad().count() * 1000);
  std::fflush(stdout);
}

// The parent: our times against them.

struct MesaTimes {
  std::string renderer;
  std::map<std::string, Seconds> frames;
};

/// This program's own file, for its children.
std::string OwnProgram() {
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  return program.string();
}

MesaTimes RunMesaChild(const std::string& driver) {
  const std::string command = "GALLIUM_DRIVER=" + driver + " LP_NUM_THREADS=0 " + kChildVariable +
                              "=" + driver + " '" + OwnProgram() + "' Render";
  std::FILE* child = popen(command.c_str(), "r");
  Require(child != nullptr, "starting Mesa's child");
  MesaTimes times;
  std::array<char, 256> line{};
  while (std::fgets(line.data(), line.size(), child)) {
    std::string text(line.data());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t space = text.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = text.substr(0, space), value = text.substr(space + 1);
    if (key == "renderer") {
      times.renderer = value;
    } else {
      times.frames[key] = Seconds(std::stod(value) / 1000);
    }
  }
  Require(pclose(child) == 0 && times.frames.size() == kMesaCases.size() + 1, "Mesa's child");
  return times;
}

/// One software frame of the scene as built, in `type`, into a bitmap of the frame's size.
class SoftwareFrame {
 public:
  SoftwareFrame(PixelSize frame, RenderType type) : bitmap_(frame, PixelCode::Argb32), type_(type) {
    target_.AddFilterOutput(&bitmap_);
  }

  void Render() {
    SetRenderType(type_);
    Require(
        target_.Render() == RedrawResult::Done && LastFrameReport().result == RenderResult::Done,
        "a software frame");
  }

  Frame Picture() const {
    const std::span<const Pixel> pixels = AsPixels(bitmap_.GetPixelBuffer());
    return {bitmap_.GetSize(), {pixels.begin(), pixels.end()}};
  }

 private:
  Bitmap bitmap_;
  RenderType type_;
  ViewRenderTarget target_;
};

constexpr std::array kTypes{std::pair{RenderType::Shaded, "type 1"},
                            std::pair{RenderType::FullQuality, "type 2"}};

/// Our quad, drawn by the scan-line rasteriser over the same picture: point-sampled on either path,
/// or averaged over each pixel's footprint on the A-buffer path.
void CompareTexturedQuad(const MesaTimes& softpipe, const MesaTimes& llvmpipe) {
  const std::vector<uint8_t> texels = QuadTexels();
  const auto picture = [&] {
    auto bitmap =
        std::make_unique<Bitmap>(PixelSize{kQuadTexture, kQuadTexture}, PixelCode::Argb32);
    std::copy(texels.begin(), texels.end(), bitmap->PixelAddress(0, 0));
    return bitmap;
  };
  struct QuadCase {
    const char* name;
    bool aBuffer;
    bool filtered;
  };
  for (const QuadCase c : {QuadCase{"type 1, point-sampled", false, false},
                           QuadCase{"type 2, point-sampled", true, false},
                           QuadCase{"type 2, area-filtered", true, true}}) {
    auto scene = std::make_shared<test::TexturedScene>(c.aBuffer, picture(), kQuadFrame);
    scene->fixture.frame.switches.filteredTextures = c.filtered;
    const Work ours(
        [scene] { Require(scene->AddPictureQuad() != nullptr, "our quad"); },
        [scene] { Require(scene->fixture.Render() == RenderResult::Done, "our quad"); });
    const std::string name = std::string(c.name) + " textured quad at 640 x 480";
    Compare(name + " / softpipe trilinear", 0.5, ours, softpipe.frames.at(kQuadKey));
    Compare(name + " / llvmpipe trilinear", std::numeric_limits<double>::infinity(), ours,
            llvmpipe.frames.at(kQuadKey));
  }
}

void CompareWithMesa() {
  const MesaTimes softpipe = RunMesaChild("softpipe");
  const MesaTimes llvmpipe = RunMesaChild("llvmpipe");
  CompareTexturedQuad(softpipe, llvmpipe);
  std::printf("# Mesa: %s; %s with LP_NUM_THREADS=0\n", softpipe.renderer.c_str(),
              llvmpipe.renderer.c_str());
  for (const Case& c : kMesaCases) {
    BuildScene(c.frame, c.triangles);
    for (const auto& [type, typeName] : kTypes) {
      SoftwareFrame frame(c.frame, type);
      frame.Render();
      Require(FillsTheFrame(frame.Picture()), "our frame shows the sheets");
      const double limit = type == RenderType::Shaded ? 0.25 : 0.5;
      const std::string name = std::string(typeName) + ", " + c.Name();
      Compare(
          name + " / softpipe", limit, [&] { frame.Render(); }, softpipe.frames.at(c.Key()));
      // A figure to read, with no limit.
      Compare(
          name + " / llvmpipe", std::numeric_limits<double>::infinity(), [&] { frame.Render(); },
          llvmpipe.frames.at(c.Key()));
    }
  }
}

/// The time of a frame of the scene, built anew for each case.
Work Rendering(PixelSize size, int triangles, RenderType type) {
  auto frame = std::make_shared<SoftwareFrame>(size, type);
  return Work([=] { BuildScene(size, triangles); }, [=] { frame->Render(); });
}

void CompareGrowth() {
  for (const auto& [type, typeName] : kTypes) {
    for (const auto& [more, fewer] :
         {std::pair{4'000, 1'000}, std::pair{16'000, 4'000}, std::pair{60'000, 15'000}}) {
      Compare(std::string(typeName) + ", " + std::to_string(more) + " / " + std::to_string(fewer) +
                  " triangles at 640 x 480",
              5, Rendering({640, 480}, more, type), Rendering({640, 480}, fewer, type));
    }
    for (const auto& [more, fewer] : {std::pair{PixelSize{1280, 960}, PixelSize{640, 480}},
                                      std::pair{PixelSize{1920, 1080}, PixelSize{960, 540}}}) {
      Compare(std::string(typeName) + ", " + std::to_string(more.width) + " x " +
                  std::to_string(more.height) + " / " + std::to_string(fewer.width) + " x " +
                  std::to_string(fewer.height) + ", 15000 triangles",
              5, Rendering(more, 15'000, type), Rendering(fewer, 15'000, type));
    }
  }
}

/// A mirror beside the sheets, turned to show them, whose picture comes back after a frame.
ImageHandle AddMirror() {
  const ImageHandle picture = GetImageRegistry().RegisterImage(
      std::make_unique<Bitmap>(PixelSize{4, 4}, PixelCode::Argb32));
  const ObjectId mirror = AddPanels({{{-45, -40}, {45, 40}, {}, picture}}, Pixel::FromRgb(9, 9, 9));
  ObjectRecord& record = GetSceneObject(mirror);
  record.matrix.RotateY(-55);
  record.matrix.Translate(-60, 0, 70);
  const MaterialId material = ModelMaterialSlots(record.Model())[0];
  MaterialRecord m = *ReadMaterialRecord(material);
  m.mappingKind = MappingKind::FlatMirror;
  m.owner = mirror;
  Require(WriteMaterialRecord(material, m), "a mirror");
  return picture;
}

/// A full-quality frame of the scene with a mirror, whose reflection renders first, and whatever
/// `extras` add to the scene.
Work MirrorFrame(PixelSize size, int triangles, const std::function<void()>& extras) {
  auto frame = std::make_shared<SoftwareFrame>(size, RenderType::FullQuality);
  return Work(
      [=] {
        BuildScene(size, triangles);
        const ImageHandle picture = AddMirror();
        extras();
        frame->Render();
        Require(ResolveImageHandle(picture)->GetSize().width > 100, "the mirror's reflection");
      },
      [=] { frame->Render(); });
}

/// Peak address space that `work` adds, sampled every millisecond while it runs.
uint64_t AddressSpaceGrowth(const std::function<void()>& work) {
  const AddressSpaceUse before = MeasureAddressSpace();
  AddressSpaceSampler sampler;
  work();
  const AddressSpaceUse peak = sampler.Stop();
  return peak.taken > before.taken ? peak.taken - before.taken : 0;
}

/// A mirror against the same frame without it; then shadows of a point light (six maps) and the
/// 5 x 5 anti-alias filter besides, with the frame's peak address space.
void CompareMirror() {
  static ScanlineNestedFrames nestedFrames;
  SetNestedFrameRenderer(&nestedFrames);
  constexpr PixelSize kSize{1920, 1080};
  constexpr int kTriangles = 15'000;
  const Work plain = Rendering(kSize, kTriangles, RenderType::FullQuality);
  Compare("full quality, 15000 triangles at 1920 x 1080, with a mirror / without", 3,
          MirrorFrame(kSize, kTriangles, [] {}), plain);

  const Work everyPass = MirrorFrame(kSize, kTriangles, [] {
    RenderSettings().shadows.enabled = true;
    RenderSettings().shadows.everyObjectReceives = true;
    RenderSettings().antiAlias = {.kernelKind = 3, .kernelSize = 5};
    Require(static_cast<bool>(
                AddLight({.localPosition = {60, 90, 220}, .flags = LightFlag::CastsShadow},
                         Pixel::FromRgb(90, 90, 90))),
            "a light that casts shadows");
  });
  everyPass.prepare();
  const uint64_t growth = AddressSpaceGrowth(everyPass.run);
  std::printf(
      "full quality at 1920 x 1080 with a point light's shadow maps, anti-aliasing and a mirror: "
      "%.1f MB more address space at its peak\n",
      static_cast<double>(growth) / (1 << 20));
  Compare(
      "full quality, 15000 triangles at 1920 x 1080, with shadows, anti-aliasing and a mirror / "
      "without",
      8, everyPass, plain);
  RenderSettings().shadows = {};
  RenderSettings().antiAlias = {};
  SetNestedFrameRenderer(nullptr);
}

/// `rows` x `rows` shiny boxes over a floor, lit per pixel by two point lights that cast shadows:
/// every box's highlights under each light are a key of flare points of their own.
void BuildShinyBoxes(PixelSize frame, int rows) {
  SetUpStage();
  SetViewportRect(Viewport::OfSize(frame.width, frame.height));
  UpdateProjection();
  RenderSettings().shadows.enabled = true;
  RenderSettings().shadows.everyObjectReceives = true;
  RenderSettings().flares = {.size = 50, .intensity = 30, .count = 6, .enabled = true};
  // Near the eye, so that each light's highlight spreads over most of the boxes' fronts; the
  // first casts shadows.
  constexpr Vec3 kLights[] = {{0, 0, 500},     {30, 20, 480}, {-30, 20, 480}, {30, -20, 480},
                              {-30, -20, 480}, {0, 40, 460},  {0, -40, 460},  {50, 0, 470}};
  for (const Vec3 position : kLights) {
    const Flags<LightFlag> flags =
        position == kLights[0] ? Flags<LightFlag>{LightFlag::CastsShadow} : Flags<LightFlag>{};
    Require(static_cast<bool>(
                AddLight({.localPosition = position, .flags = flags}, Pixel::FromRgb(60, 60, 60))),
            "a light");
  }
  (void)MakeMatte(AddBox({{-110, -85, -30}, {110, 85, -20}}));
  const float step = 200.0f / static_cast<float>(rows);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < rows; ++j) {
      const float x = -100 + step * static_cast<float>(i), y = -75 + 0.75f * step * j;
      ObjectRecord& box =
          GetSceneObject(AddBox({{x, y, -10}, {x + step * 0.6f, y + step * 0.45f, 0}}));
      box.flags.Clear(ObjectFlag::Unlit);
      box.colour = ToSceneColour(Pixel::FromRgb(180, 140, 90));
      box.shadingMode = ShadingMode::PerPixel;
      box.highlightStrength = 1;
      box.highlightSize = 4;
    }
  }
}

/// Four times the shadow-casting boxes, and so the flare keys, with flares on.
void CompareFlareGrowth() {
  constexpr PixelSize kSize{640, 480};
  const auto rendering = [&](int rows) {
    auto frame = std::make_shared<SoftwareFrame>(kSize, RenderType::FullQuality);
    return Work([=] { BuildShinyBoxes(kSize, rows); }, [=] { frame->Render(); });
  };
  Compare("full quality at 640 x 480 with shadows and flares, 4x shiny boxes (25600 / 6400)", 5,
          rendering(160), rendering(80));
  RenderSettings().shadows = {};
  RenderSettings().flares = {};
}

}  // namespace

BENCH(Render) {
  if (const char* driver = std::getenv(kChildVariable)) {
    TimeMesa(driver);
    std::exit(EXIT_SUCCESS);
  }
  CompareWithMesa();
  CompareGrowth();
}

BENCH(RenderMirror) { CompareMirror(); }

BENCH(RenderFlares) { CompareFlareGrowth(); }

}  // namespace loomcast::bench
