// render_scene: renders one frame of a transition or a scene with the software renderer, through
// the views' render target, into a TGA file written by the engine; prints the frame's result and
// time.
//
//   render_scene (--transition FILE [--direction N] | --scene FILE [--script FILE])
//                [--frame N] [--frames N] [--type 0|1|2] [--size WxH] [--views 1|3]
//                [--paths] [--light X,Y,Z]... [--picture SLOT=FILE]... --out FILE.tga
//
// Slots are the host pictures of a transition's script: 0 the slide that goes, 1 the slide that
// comes, 2 and on its images. A transition starts from the images and background that it names
// itself, as the add-in's dialog offers them; a `--picture` takes over its slot. `--views 3` draws
// the three editing views (at 640 x 480), and `--paths` shows the motion path of every object that
// the script moves, in wireframe, and each `--light` adds a white bulb at a world point, which
// wireframe shows as its icon.
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addin/preview/engine_host.h"
#include "addin/transition/transition_folder.h"
#include "engine/core/file_stream.h"
#include "engine/core/path.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/playback/timing.h"
#include "engine/script/reader/script_reader.h"
#include "engine/system/engine_system.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

struct Arguments {
  std::string transition;
  int direction = 0;
  std::string scene;
  std::string script;
  int frame = 0;
  int frames = 60;
  int renderType = 2;
  PixelSize size{640, 480};
  int views = 1;
  bool paths = false;
  std::vector<Vec3> lights;
  std::vector<std::pair<int, std::string>> pictures;
  std::string out;
};

constexpr const char* kUsage =
    "usage: render_scene (--transition FILE [--direction N] | --scene FILE [--script FILE])\n"
    "                    [--frame N] [--frames N] [--type 0|1|2] [--size WxH] [--views 1|3]\n"
    "                    [--paths] [--light X,Y,Z]... [--picture SLOT=FILE]... --out FILE.tga\n";

bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

/// Three whole numbers, separated by commas.
std::optional<Vec3> ParsePoint(std::string_view text) {
  std::array<int, 3> xyz{};
  for (int i = 0; i < 3; ++i) {
    const size_t comma = i < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos || !ParseInt(text.substr(0, comma), xyz[i])) return {};
    text.remove_prefix(i < 2 ? comma + 1 : comma);
  }
  return MakeVec3(xyz[0], xyz[1], xyz[2]);
}

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--paths") {
      a.paths = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    bool ok = true;
    if (option == "--transition") {
      a.transition = value;
    } else if (option == "--direction") {
      ok = ParseInt(value, a.direction);
    } else if (option == "--scene") {
      a.scene = value;
    } else if (option == "--script") {
      a.script = value;
    } else if (option == "--frame") {
      ok = ParseInt(value, a.frame);
    } else if (option == "--frames") {
      ok = ParseInt(value, a.frames) && a.frames > 0;
    } else if (option == "--type") {
      ok = ParseInt(value, a.renderType) && a.renderType >= 0 && a.renderType <= 2;
    } else if (option == "--light") {
      const std::optional<Vec3> point = ParsePoint(value);
      ok = point.has_value();
      if (ok) a.lights.push_back(*point);
    } else if (option == "--views") {
      ok = ParseInt(value, a.views) && (a.views == 1 || a.views == 3);
    } else if (option == "--size") {
      const size_t x = value.find('x');
      ok = x != std::string_view::npos && ParseInt(value.substr(0, x), a.size.width) &&
           ParseInt(value.substr(x + 1), a.size.height) && !a.size.IsEmpty();
    } else if (option == "--picture") {
      const size_t equals = value.find('=');
      int slot = 0;
      ok = equals != std::string_view::npos && ParseInt(value.substr(0, equals), slot) && slot >= 0;
      if (ok) a.pictures.emplace_back(slot, std::string(value.substr(equals + 1)));
    } else if (option == "--out") {
      a.out = value;
    } else {
      ok = false;
    }
    if (!ok) return std::nullopt;
  }
  if (a.out.empty() || a.transition.empty() == a.scene.empty()) return std::nullopt;
  return a;
}

/// The engine's form of a path given on the command line.
std::string EnginePath(std::string_view path) {
  return GetAbsolutePath(path).value_or(std::string(path));
}

bool LoadInput(const Arguments& a) {
  if (!a.transition.empty()) {
    const std::string path = EnginePath(a.transition);
    const TransitionFolder folder(std::string(FolderOf(path)));
    TransitionTag tag{.fileName = std::string(FileNameOf(path)), .direction = a.direction};
    return LoadTransition(folder, tag) && LoadDefaultAssets(folder, tag.fileName);
  }
  if (!ResetScene()) return false;
  FileStream scene;
  if (!scene.OpenRead(EnginePath(a.scene)) || !OpenSceneFromStream(scene)) return false;
  if (a.script.empty()) return true;
  FileStream script;
  return script.OpenRead(EnginePath(a.script)) && LoadScriptFromStream(nullptr, &script);
}

bool AddBulbs(const std::vector<Vec3>& points) {
  for (Vec3 point : points) {
    const ObjectId bulb = CreateLight(LightRecord{});
    if (!bulb) return false;
    GetSceneObject(bulb).colour = {255, 255, 255};
    GetSceneObject(bulb).matrix = Matrix4::Translation(point);
  }
  return true;
}

/// Every object that the script moves shows its path.
void ShowMotionPaths() {
  GetViewSettings().motionPathsShown = true;
  for (ObjectId object : ObjectsInUse()) {
    ObjectRecord& record = GetSceneObject(object);
    if (record.firstMotionRecord && !record.IsCamera()) {
      record.flags.Set(ObjectFlag::HasMotionPath);
    }
  }
}

bool WriteTga(Bitmap& frame, const std::string& path) {
  frame.SetSourceFile(CreateImageFile(ImageFileType{.code = ImageFileTypeCode::Tga}, path));
  return frame.SaveToSourceFile(PixelCode::Argb32) == ImageStatus::Done;
}

/// As the add-in has it: a transition's pictures are the host's, filled in after the load.
class ToolEngineSystem final : public EngineSystem {
  bool CreateGlobals() override {
    if (!EngineSystem::CreateGlobals()) return false;
    Options().engine.usePlaceholderPictures = true;
    return true;
  }
};

int Run(const Arguments& a) {
  ToolEngineSystem engine;
  if (!engine.Initialize()) {
    std::fputs("render_scene: the engine cannot start\n", stderr);
    return 1;
  }
  if (!LoadInput(a)) {
    std::fputs("render_scene: the transition or scene cannot be loaded\n", stderr);
    return 1;
  }
  for (const auto& [slot, file] : a.pictures) {
    const std::string path = EnginePath(file);
    if (!LoadPictureFromPath(slot, path, TransitionFolder(std::string(FolderOf(path))))) {
      std::fprintf(stderr, "render_scene: picture %s cannot be loaded\n", file.c_str());
      return 1;
    }
  }
  // A slide's proportions, as the show has them.
  ViewState& view = GetViewState();
  view.frameWidth = kShowFrame.width;
  view.frameHeight = kShowFrame.height;
  GetViewSettings().authoringView = a.renderType == 0;
  GetViewSettings().threeViewLayout = a.views == 3;
  if (a.paths) ShowMotionPaths();
  if (!AddBulbs(a.lights)) {
    std::fputs("render_scene: no room for the lights\n", stderr);
    return 1;
  }
  SetViewportRect(Viewport::OfSize(a.size.width, a.size.height));
  UpdateProjection();
  // The script spread over the frames of the play, as the preview spreads it.
  SetSceneDuration(static_cast<float>(a.frames) * (1.0f / kScriptFrameRate));
  const PlaybackRange range{SceneLengthInFrames().value_or(SceneLength{}).duration, a.frames};
  EvaluateAllObjects(a.frame, range);

  Bitmap frame(a.size, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&frame);
  engine.Authoring().ShowViewsOn(target);
  SetRenderType(static_cast<RenderType>(a.renderType));
  const RedrawResult redraw = target.Render();
  const FrameReport report = LastFrameReport();
  std::printf("result %d time %d ms\n", static_cast<int>(report.result), report.milliseconds);
  if (redraw != RedrawResult::Done) {
    std::fputs("render_scene: the redraw did not finish\n", stderr);
    return 1;
  }
  if (!WriteTga(frame, EnginePath(a.out))) {
    std::fprintf(stderr, "render_scene: cannot write %s\n", a.out.c_str());
    return 1;
  }
  return report.result == RenderResult::Done ? 0 : 3;
}

}  // namespace
}  // namespace loomcast

int main(int argc, char** argv) {
  const std::optional<loomcast::Arguments> arguments = loomcast::Parse(argc, argv);
  if (!arguments) {
    std::fputs(loomcast::kUsage, stderr);
    return 2;
  }
  return loomcast::Run(*arguments);
}
