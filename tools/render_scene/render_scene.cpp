/*
 * Renders one frame of a scene or a transition as command-line options ask, and returns the exit
 * code and texts instead of printing them. The options are parsed and checked in full before the
 * engine starts. Then the input, pictures and lights are loaded, the script is evaluated at the
 * chosen frame, and the frame goes either through the views into a TGA file or straight into a
 * picture file. Much of the state is the engine's own and outlives a run, so guards put the views
 * and the shared render target back. Problems travel up as text: exit code 2 is for the command
 * line, 3 for a frame that failed or was stopped, and 1 for the rest.
 */
#include "tools/render_scene/render_scene.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "addin/preview/engine_host.h"
#include "addin/transition/transition_folder.h"
#include "engine/core/file_stream.h"
#include "engine/core/path.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/render/frame_control.h"
#include "engine/render/render_to_picture.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/playback/timing.h"
#include "engine/script/reader/script_reader.h"
#include "engine/shading/frame_state.h"
#include "engine/system/engine_system.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

/// Where the frame goes: through the views' render target, or into a file as it renders.
enum class Road {
  Views,
  Picture,
};

// The initial values are what a run uses when an option is left out. An empty string means that
// the option was not given, which CheckTogether and the loaders rely on.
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
  bool oneThird = false;
  /// What the redraw does to the finished views: video levels and a palette.
  RenderRequests requests;
  // Zero stands for no scaling asked for; the option itself accepts 1 to 100.
  int videoLevel = 0;
  int paletteColours = 256;
  std::optional<PixelRect> region;
  std::string background;
  /// As the add-in places a background picture.
  BackgroundPlacement placement = BackgroundPlacement::Stretch;
  bool paths = false;
  std::vector<Vec3> lights;
  std::vector<std::pair<int, std::string>> pictures;
  Road road = Road::Views;
  std::string out;
  ImageFileTypeCode fileType = ImageFileTypeCode::Tga;
  /// Nothing for the deepest that the format holds.
  std::optional<PixelCode> bits;
  std::string over;
};

constexpr const char* kUsage =
    "usage: render_scene (--transition FILE [--direction N] | --scene FILE [--script FILE])\n"
    "                    [--frame N] [--frames N] [--type 0|1|2] [--size WxH]\n"
    "                    [--background FILE] [--placement letterbox|crop|stretch|tile]\n"
    "                    [--paths] [--light X,Y,Z]... [--picture SLOT=FILE]...\n"
    "                    [--region LEFT,TOP,RIGHT,BOTTOM]\n"
    "                    (--out FILE.tga [--views 1|3] [--one-third] [--video ntsc|pal]\n"
    "                     [--video-level PERCENT] [--palette COLOURS]\n"
    "                     | --render-to FILE [--format tga|bmp|tiff|pcx|gif|jpeg]\n"
    "                       [--bits 32|24|8] [--over FILE.tga])\n"
    "A region is in pixels from the top left corner of the frame, right and bottom exclusive.\n";

// The whole text has to be a number: "12" passes, while "12px", "+12" and an empty text fail.
// After "12px" `value` already holds 12, so a caller must not use it when this returns false.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

/// `count` whole numbers, separated by commas.
template <size_t count>
std::optional<std::array<int, count>> ParseNumbers(std::string_view text) {
  std::array<int, count> numbers{};
  for (size_t i = 0; i < count; ++i) {
    // Each number but the last ends at a comma, and the last takes all that remains. For three
    // numbers "1,2,3" passes, "1,2" fails for want of a comma, and "1,2,3,4" fails because "3,4"
    // is not a number.
    const size_t comma = i + 1 < count ? text.find(',') : text.size();
    if (comma == std::string_view::npos || !ParseInt(text.substr(0, comma), numbers[i])) return {};
    text.remove_prefix(i + 1 < count ? comma + 1 : comma);
  }
  return numbers;
}

/// The value of `text` among `names`, which are given with their values.
template <typename Value, size_t count>
std::optional<Value> ParseName(std::string_view text,
                               const std::array<std::pair<std::string_view, Value>, count>& names) {
  // The match is exact, including case, so "TGA" is not "tga".
  for (const auto& [name, value] : names) {
    if (name == text) return value;
  }
  return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, BackgroundPlacement>, 4> kPlacements{{
    {"letterbox", BackgroundPlacement::Letterbox},
    {"crop", BackgroundPlacement::Crop},
    {"stretch", BackgroundPlacement::Stretch},
    {"tile", BackgroundPlacement::Tile},
}};
constexpr std::array<std::pair<std::string_view, ImageFileTypeCode>, 6> kFormats{{
    {"tga", ImageFileTypeCode::Tga},
    {"bmp", ImageFileTypeCode::Bmp},
    {"tiff", ImageFileTypeCode::Tiff},
    {"pcx", ImageFileTypeCode::Pcx},
    {"gif", ImageFileTypeCode::Gif},
    {"jpeg", ImageFileTypeCode::Jpeg},
}};
/// Deepest first. 24 bits are colour without alpha, which writers store in three bytes; 8 bits
/// are indices into a palette chosen for the frame.
constexpr std::array<std::pair<std::string_view, PixelCode>, 3> kDepths{{
    {"32", PixelCode::Argb32},
    {"24", PixelCode::Rgb32},
    {"8", PixelCode::Indexed8},
}};

/// The name under which the command line knows a value of `names`.
template <typename Value, size_t count>
std::string_view NameOf(Value value,
                        const std::array<std::pair<std::string_view, Value>, count>& names) {
  for (const auto& [name, named] : names) {
    if (named == value) return name;
  }
  // A value outside the table, such as PixelCode::None among the depths, gets an empty name.
  return {};
}

/// The depths that files of the format hold, deepest first.
std::vector<PixelCode> DepthsOf(ImageFileTypeCode format) {
  // The order comes from kDepths. RenderToFile takes the front entry when --bits is absent, so
  // each format offered in kFormats needs at least one depth here.
  std::vector<PixelCode> depths;
  for (const auto& [name, depth] : kDepths) {
    if (CanWriteImageFile(ImageFileType{.code = format}, depth)) depths.push_back(depth);
  }
  return depths;
}

/// What is wrong with one option's value, in words; nothing when it is right.
using OptionProblem = std::optional<std::string>;

OptionProblem ParseSize(std::string_view value, PixelSize& size) {
  const size_t x = value.find('x');
  // The split is at the first 'x': "640x480" gives 640 and 480, while "640x480x2" fails because
  // "480x2" is not a number.
  if (x == std::string_view::npos || !ParseInt(value.substr(0, x), size.width) ||
      !ParseInt(value.substr(x + 1), size.height)) {
    return "--size wants WIDTHxHEIGHT in pixels, not " + std::string(value);
  }
  // ParseInt accepts zero and negative numbers, so they are turned away here.
  if (size.width < 1 || size.height < 1) {
    return "--size " + std::string(value) + ": the width and the height must be at least 1";
  }
  if (size.width > kMaxLineWidth || size.height > kMaxLines) {
    return "--size " + std::string(value) + ": the renderer draws frames of at most " +
           std::to_string(kMaxLineWidth) + " x " + std::to_string(kMaxLines) + " pixels";
  }
  return std::nullopt;
}

/// Sets the option's value into `a`: nothing, or what is wrong with it.
OptionProblem ParseOption(std::string_view option, std::string_view value, Arguments& a) {
  // Makes the common form of complaint, for example "--views wants 1 or 3, not 2".
  const auto wants = [&](std::string_view what) {
    return std::string(option) + " wants " + std::string(what) + ", not " + std::string(value);
  };
  if (option == "--transition") {
    a.transition = value;
  } else if (option == "--direction") {
    if (!ParseInt(value, a.direction)) return wants("a whole number");
  } else if (option == "--scene") {
    a.scene = value;
  } else if (option == "--script") {
    a.script = value;
  } else if (option == "--frame") {
    if (!ParseInt(value, a.frame)) return wants("a whole number");
  } else if (option == "--frames") {
    if (!ParseInt(value, a.frames) || a.frames < 1) return wants("a number of at least 1");
  } else if (option == "--type") {
    if (!ParseInt(value, a.renderType) || a.renderType < 0 || a.renderType > 2)
      return wants("0 (wireframe), 1 (shaded) or 2 (full quality)");
  } else if (option == "--light") {
    // Coordinates are whole numbers, and each --light adds another bulb to the list.
    const auto point = ParseNumbers<3>(value);
    if (!point) return wants("X,Y,Z");
    a.lights.push_back(MakeVec3((*point)[0], (*point)[1], (*point)[2]));
  } else if (option == "--views") {
    if (!ParseInt(value, a.views) || (a.views != 1 && a.views != 3)) return wants("1 or 3");
  } else if (option == "--size") {
    return ParseSize(value, a.size);
  } else if (option == "--region") {
    const auto sides = ParseNumbers<4>(value);
    if (!sides) return wants("LEFT,TOP,RIGHT,BOTTOM");
    // Only the form is checked here. The bounds depend on the frame size, and --size may come
    // later on the command line, so CheckTogether compares them.
    a.region = PixelRect{(*sides)[0], (*sides)[1], (*sides)[2], (*sides)[3]};
  } else if (option == "--video") {
    if (value == "ntsc") {
      a.requests.Set(RenderRequest::NtscLevels);
    } else if (value == "pal") {
      a.requests.Set(RenderRequest::PalLimits);
    } else {
      return wants("ntsc or pal");
    }
  } else if (option == "--video-level") {
    if (!ParseInt(value, a.videoLevel) || a.videoLevel < 1 || a.videoLevel > 100)
      return wants("a percentage from 1 to 100");
    // The request asks for the step and the number says how strong it is; DrawViews hands over
    // both.
    a.requests.Set(RenderRequest::LevelScaling);
  } else if (option == "--palette") {
    if (!ParseInt(value, a.paletteColours) || a.paletteColours < 2 || a.paletteColours > 256)
      return wants("a number of colours from 2 to 256");
    a.requests.Set(RenderRequest::Palette);
  } else if (option == "--background") {
    a.background = value;
  } else if (option == "--placement") {
    const auto placement = ParseName(value, kPlacements);
    if (!placement) return wants("letterbox, crop, stretch or tile");
    a.placement = *placement;
  } else if (option == "--picture") {
    const size_t equals = value.find('=');
    int slot = 0;
    // The first '=' separates the two, so a file name may hold more of them: "2=a=b.tga" puts
    // "a=b.tga" into slot 2.
    if (equals == std::string_view::npos || !ParseInt(value.substr(0, equals), slot) || slot < 0)
      return wants("SLOT=FILE");
    a.pictures.emplace_back(slot, std::string(value.substr(equals + 1)));
  } else if (option == "--out" || option == "--render-to") {
    // Both options fill the same field, so this one test catches the two together as well as
    // either one repeated.
    if (!a.out.empty()) return "give one of --out and --render-to, once";
    a.out = value;
    a.road = option == "--out" ? Road::Views : Road::Picture;
  } else if (option == "--format") {
    const auto format = ParseName(value, kFormats);
    if (!format) return wants("tga, bmp, tiff, pcx, gif or jpeg");
    a.fileType = *format;
  } else if (option == "--bits") {
    const auto bits = ParseName(value, kDepths);
    if (!bits) return wants("32, 24 or 8");
    a.bits = *bits;
  } else if (option == "--over") {
    a.over = value;
  } else {
    return "unknown option " + std::string(option);
  }
  return std::nullopt;
}

/// What the options say together that each alone does not.
OptionProblem CheckTogether(const Arguments& a, std::span<const std::string> arguments) {
  // The two sides are equal when both inputs are missing and also when both are given, and either
  // is an error.
  if (a.transition.empty() == a.scene.empty()) return "give one of --transition and --scene";
  if (a.out.empty()) return "give the file to write, with --out or --render-to";
  // Looks through the raw arguments, since the parsed fields cannot tell "--views 1" from an
  // option left at its default.
  const auto given = [&](std::string_view option) {
    return std::ranges::find(arguments, option) != arguments.end();
  };
  if (a.road == Road::Views) {
    // An option that belongs to the other road is refused rather than ignored, so nobody takes a
    // file for something it does not show.
    for (const char* option : {"--format", "--bits", "--over"}) {
      if (given(option)) return std::string(option) + " goes with --render-to";
    }
  } else {
    for (const char* option : {"--views", "--one-third", "--video", "--video-level", "--palette"}) {
      if (given(option)) return std::string(option) + " goes with --out: it draws the views";
    }
    if (a.renderType == 0) return "--render-to renders shaded frames: --type 1 or 2";
  }
  if (a.region) {
    const PixelRect& r = *a.region;
    // Right and bottom are exclusive, so they may equal the frame's size. In a frame of 640 x 480,
    // 0,0,640,480 is the whole frame and 639,479,640,480 its last pixel.
    if (r.left < 0 || r.top < 0 || r.right > a.size.width || r.bottom > a.size.height ||
        r.left >= r.right || r.top >= r.bottom) {
      return "--region must be a rectangle of at least one pixel within the frame of " +
             std::to_string(a.size.width) + " x " + std::to_string(a.size.height);
    }
  }
  return std::nullopt;
}

// Stops at the first problem. A string in the result is that problem's text, and Arguments come
// back only when each option and their combination are in order.
std::variant<Arguments, std::string> Parse(std::span<const std::string> arguments) {
  Arguments a;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    // These two are the only options without a value. The others take the next argument whatever
    // it looks like, so "--out --paths" names a file "--paths".
    if (option == "--paths" || option == "--one-third") {
      (option == "--paths" ? a.paths : a.oneThird) = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return std::string(option) + " wants a value";
    if (OptionProblem problem = ParseOption(option, arguments[++i], a)) return *std::move(problem);
  }
  if (OptionProblem problem = CheckTogether(a, arguments)) return *std::move(problem);
  return a;
}

/// The engine's form of a path given on the command line.
std::string EnginePath(std::string_view path) {
  // When no absolute form can be made the path stays as typed, and the open or the existence check
  // that follows decides what becomes of it.
  return GetAbsolutePath(path).value_or(std::string(path));
}

/// Nothing when the file is there; else why it is not.
std::optional<std::string> Missing(std::string_view what, const std::string& file) {
  // Kept apart from Unreadable so that a mistyped name and a damaged file give different messages.
  // The message shows the path as typed, not the engine's form.
  if (FileExists(EnginePath(file))) return std::nullopt;
  return std::string(what) + " " + file + " does not exist";
}

/// Why a file that is there could not be taken.
std::string Unreadable(std::string_view what, const std::string& file) {
  return std::string(what) + " " + file + " cannot be read";
}

/// Nothing when the scene, or the transition, and its script are loaded; else why not.
std::optional<std::string> LoadInput(const Arguments& a) {
  if (!a.transition.empty()) {
    if (auto missing = Missing("transition file", a.transition)) return missing;
    const std::string path = EnginePath(a.transition);
    // A transition is found by its folder and its file name, so the path is split. Both the
    // transition and its default assets must load, and the direction is part of the tag, hence the
    // two causes in the message.
    const TransitionFolder folder(std::string(FolderOf(path)));
    TransitionTag tag{.fileName = std::string(FileNameOf(path)), .direction = a.direction};
    if (!LoadTransition(folder, tag) || !LoadDefaultAssets(folder, tag.fileName)) {
      return Unreadable("transition file", a.transition) + ", or has no direction " +
             std::to_string(a.direction);
    }
    return std::nullopt;
  }
  if (auto missing = Missing("scene file", a.scene)) return missing;
  // The file is read into a new scene, so nothing of an earlier one remains. Whatever is added to
  // the scene has to come after this, as Run does with the lights.
  if (!ResetScene()) return "the engine cannot make a new scene";
  FileStream scene;
  if (!scene.OpenRead(EnginePath(a.scene))) return "scene file " + a.scene + " cannot be opened";
  if (!OpenSceneFromStream(scene)) {
    // The reader may know the cause, the position, both or neither. An empty text and a negative
    // offset mean unknown, and only what is known is added, as in " (reading stopped at byte
    // 120)".
    const SceneFileProblem& problem = LastSceneFileProblem();
    std::string why = Unreadable("scene file", a.scene);
    if (!problem.what.empty()) why += ": " + problem.what;
    if (problem.offset >= 0)
      why += " (reading stopped at byte " + std::to_string(problem.offset) + ")";
    return why;
  }
  if (a.script.empty()) return std::nullopt;
  if (auto missing = Missing("script file", a.script)) return missing;
  FileStream script;
  // A script that does not open and one that does not load share a message; the second call is
  // made only when the first succeeds.
  if (!script.OpenRead(EnginePath(a.script)) || !LoadScriptFromStream(nullptr, &script)) {
    return Unreadable("script file", a.script);
  }
  return std::nullopt;
}

/// Nothing when the pictures and the background are loaded; else why not.
std::optional<std::string> LoadPictures(const Arguments& a) {
  // Must follow LoadInput: the engine starts with placeholder pictures in a transition's slots,
  // and these files fill them.
  for (const auto& [slot, file] : a.pictures) {
    if (auto missing = Missing("picture", file)) return missing;
    const std::string path = EnginePath(file);
    if (!LoadPictureFromPath(slot, path, TransitionFolder(std::string(FolderOf(path))))) {
      return Unreadable("picture", file);
    }
  }
  if (!a.background.empty()) {
    if (auto missing = Missing("background picture", a.background)) return missing;
    if (!SetBackground(BackgroundKind::Picture, {}, EnginePath(a.background))) {
      // The stop flag is the engine's, not this run's. If it stayed raised, a later run in the
      // same process would fail in PrepareReflections.
      EngineStopFlag::Clear();
      return Unreadable("background picture", a.background);
    }
  }
  // Set even without --background, because a scene can bring a background picture of its own. Its
  // placement then follows the command line too, with Stretch as the default.
  RenderSettings().background.placement = a.placement;
  return std::nullopt;
}

// Adds a white light at each point. It stops at the first that cannot be made, and the bulbs
// already added stay in the scene.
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
  // The view setting and the flag on each object are both set. Motion records are what marks an
  // object as moved, so the script must be loaded before this; cameras are left out.
  GetViewSettings().motionPathsShown = true;
  for (ObjectId object : ObjectsInUse()) {
    ObjectRecord& record = GetSceneObject(object);
    if (record.firstMotionRecord && !record.IsCamera()) {
      record.flags.Set(ObjectFlag::HasMotionPath);
    }
  }
}

// Attaches a new TGA file to the bitmap and saves through it in 32 bits, the depth in which
// DrawViews creates the frame, so that alpha is kept.
bool WriteTga(Bitmap& frame, const std::string& path) {
  frame.SetSourceFile(CreateImageFile(ImageFileType{.code = ImageFileTypeCode::Tga}, path));
  return frame.SaveToSourceFile(PixelCode::Argb32) == ImageStatus::Done;
}

/// Why the renderer gave up on a frame.
std::string FrameProblem(RenderResult result) {
  // There is no default case, so a compiler can point out a result added to the enum later. Done
  // and any unlisted number fall through to the sentence with the number.
  switch (result) {
    case RenderResult::Done:
      break;
    case RenderResult::Aborted:
      return "the frame was stopped";
    case RenderResult::SetupFailed:
      // Drawing at double resolution doubles both sides, so the renderer's limits allow only half
      // as much each way.
      return "the renderer could not set the frame up (a frame drawn at double resolution may be "
             "at most " +
             std::to_string(kMaxLineWidth / 2) + " x " + std::to_string(kMaxLines / 2) + " pixels)";
    case RenderResult::OutOfMemory:
      return "memory ran short during the frame";
    case RenderResult::TooManyCrossings:
      return "too many edges cross one line of the frame";
  }
  return "the frame ended with result " + std::to_string(static_cast<int>(result));
}

/// Why a render into a file did not write it.
std::string PictureProblem(PictureRenderStatus status, const Arguments& a) {
  switch (status) {
    case PictureRenderStatus::Done:
      break;
    case PictureRenderStatus::NoOutputName:
      return "no file to write";
    case PictureRenderStatus::BackgroundUnreadable:
      return "the picture to render over, " + a.over + ", cannot be read";
    case PictureRenderStatus::WriteFailed:
      return "cannot finish writing " + a.out;
    case PictureRenderStatus::TooWide:
      return "a frame rendered into a file may be at most " + std::to_string(kMaxLineWidth) +
             " pixels wide";
    case PictureRenderStatus::NoResources:
      return "cannot make " + a.out + ", or memory ran short";
    case PictureRenderStatus::NotWritable: {
      std::string held;
      // Lists what the format does hold, so the message tells the reader what to type. Depths of
      // 32 and 8 would read "32 or 8".
      for (const PixelCode depth : DepthsOf(a.fileType)) {
        held += (held.empty() ? "" : " or ") + std::string(NameOf(depth, kDepths));
      }
      return std::string(NameOf(a.fileType, kFormats)) + " files cannot hold " +
             std::string(NameOf(a.bits.value_or(PixelCode::None), kDepths)) +
             "-bit pixels: give --bits " + held;
    }
    case PictureRenderStatus::Stopped:
      // The status covers two cases, and the last frame's report tells them apart. If the frame
      // was done, the writing was halted; otherwise the frame's own result gives the cause.
      if (LastFrameReport().result == RenderResult::Done)
        return "writing " + a.out + " was stopped";
      return FrameProblem(LastFrameReport().result);
    case PictureRenderStatus::DiskFull:
      return "not enough free disk space for " + a.out;
    case PictureRenderStatus::OutputIsBackground:
      return a.out + " is the picture it is rendered over: write another file";
    case PictureRenderStatus::NotShaded:
      return "a wireframe frame is drawn into views only: choose render type 1 or 2";
  }
  return "the render ended with status " + std::to_string(static_cast<int>(status));
}

/// As the add-in has it: a transition's pictures are the host's, filled in after the load.
class ToolEngineSystem final : public EngineSystem {
  bool CreateGlobals() override {
    // The base class runs first, because the options are set only once it has made the globals.
    if (!EngineSystem::CreateGlobals()) return false;
    Options().engine.usePlaceholderPictures = true;
    return true;
  }
};

// An exit code with the text that explains it; the text is empty on success.
struct Outcome {
  int exitCode;
  std::string problem;
};

/// The last frame's result and time, for the output.
FrameReport ReportFrame(std::string& output) {
  // The line is added for a failed frame too, so the output shows its result number. The report is
  // returned so that the caller judges the same one that was printed.
  const FrameReport report = LastFrameReport();
  output += "result " + std::to_string(static_cast<int>(report.result)) + " time " +
            std::to_string(report.milliseconds) + " ms\n";
  return report;
}

/// The frame through the views' render target, written as a TGA file.
Outcome DrawViews(const Arguments& a, ToolEngineSystem& engine, std::string& output) {
  Bitmap frame(a.size, PixelCode::Argb32);
  // An empty pixel buffer is how the bitmap shows that its memory could not be had.
  if (frame.GetPixelBuffer().empty()) {
    return {1, "no memory for a frame of " + std::to_string(a.size.width) + " x " +
                   std::to_string(a.size.height)};
  }
  // A change of the one-third zoom redraws the views on their own target.
  ViewRenderTarget ownTarget;
  // The frame, the region and the requests all have to be set on whichever target does the
  // drawing, or the redraw would not reach the bitmap.
  ViewRenderTarget& target = a.oneThird ? GlobalRenderTarget() : ownTarget;
  if (!a.oneThird) engine.Authoring().ShowViewsOn(target);
  // The target is given the address of a local bitmap. The guard below is declared after it and so
  // runs first, which takes the address out of the target before the bitmap is destroyed.
  target.AddFilterOutput(&frame);
  target.region = a.region;
  target.requests = a.requests;
  target.paletteColourCount = a.paletteColours;
  GetViewSettings().videoLevelPercent = a.videoLevel;
  // The global target keeps its size from one redraw to the next, and the views their zoom.
  const ScopeGuard release([&] {
    target.ClearFilterLists();
    target.region.reset();
    target.requests = {};
    target.paletteColourCount = 256;
    target.width = target.height = 0;
    SetOneThirdZoom(false);
  });
  SetRenderType(static_cast<RenderType>(a.renderType));
  // The one-third call hands back no result here, so `redraw` stays Done on that way and a failure
  // shows only in the frame's report.
  RedrawResult redraw = RedrawResult::Done;
  if (a.oneThird) {
    SetOneThirdZoomAndRedraw(true);
  } else {
    redraw = target.Render();
  }
  const FrameReport report = ReportFrame(output);
  if (redraw == RedrawResult::NoOffscreenPicture) {
    return {3, "neither memory nor a temporary file could hold the frame's off-screen copy"};
  }
  if (redraw != RedrawResult::Done) return {3, "the redraw was stopped before it started"};
  if (report.result != RenderResult::Done) return {3, FrameProblem(report.result)};
  // Written only after all the checks, so a failed frame leaves an existing file as it was.
  if (!WriteTga(frame, EnginePath(a.out))) return {1, "cannot write " + a.out};
  return {0, {}};
}

/// At full quality the reflections of mirrors and panoramas first, as a host's redraw of the views
/// makes them before the frame goes into a file: the redraw's first pass, at the frame's size.
std::optional<std::string> PrepareReflections(const Arguments& a) {
  // The lower render types skip this pass.
  if (static_cast<RenderType>(a.renderType) != RenderType::FullQuality) return std::nullopt;
  // This bitmap only gives the target a size to work at; its pixels are never written to a file.
  Bitmap views(a.size, PixelCode::Argb32);
  if (views.GetPixelBuffer().empty()) return "no memory to prepare the frame's reflections";
  ViewRenderTarget target;
  target.AddFilterOutput(&views);
  const ScopeGuard release([&] { target.ClearFilterLists(); });
  // The pass can report success while a stop has been raised, so both are looked at.
  if (target.Prepare() != RedrawResult::Done || EngineStopFlag::IsRaised()) {
    return "the reflections could not be prepared";
  }
  return std::nullopt;
}

/// The frame rendered straight into the file.
Outcome RenderToFile(const Arguments& a, std::string& output) {
  // The output goes through the host's record, as its settings ask for it.
  PictureOutputHost& host = GetPictureOutputHost();
  const std::string path = EnginePath(a.out);
  OutputSettings& settings = host.settings;
  // The whole record is assigned, so settings from an earlier run do not survive. The path is
  // stored in two parts: its folder and its file name.
  settings = {.kind = OutputBackground::Plain,
              .width = a.size.width,
              .height = a.size.height,
              .region = a.region,
              .format = a.bits.value_or(DepthsOf(a.fileType).front()),
              .fileType = a.fileType,
              .folder = std::string(FolderOf(path)),
              .name = std::string(FileNameOf(path))};
  // The host's record outlives this run, and without this an earlier --over file would still be
  // named in it.
  host.output.backgroundFile.clear();
  // A file given with --over wins over the scene's own background picture. With neither, the kind
  // stays Plain.
  if (!a.over.empty()) {
    if (auto missing = Missing("picture to render over", a.over)) return {1, *missing};
    settings.kind = OutputBackground::File;
    host.output.backgroundFile = EnginePath(a.over);
  } else if (RenderSettings().background.kind == BackgroundKind::Picture) {
    settings.kind = OutputBackground::Picture;
  }
  ResetOutputDescriptor();
  SetRenderType(static_cast<RenderType>(a.renderType));
  if (auto unprepared = PrepareReflections(a)) {
    // The render type is the engine's state, so this early exit puts it back to wireframe just as
    // the normal way below does.
    SetRenderType(RenderType::Wireframe);
    return {3, *unprepared};
  }
  const PictureRenderStatus status = RenderFrameToPicture(host.output);
  SetRenderType(RenderType::Wireframe);
  // A frame's result is told when the file holds it, or when the frame itself failed.
  const bool frameFailed = status == PictureRenderStatus::Stopped;
  if (status == PictureRenderStatus::Done || frameFailed) (void)ReportFrame(output);
  if (status == PictureRenderStatus::Done) return {0, {}};
  // Only a stopped render counts as the frame's failure and gives 3. A bad path, a full disk or a
  // depth that the format cannot hold gives 1.
  return {frameFailed ? 3 : 1, PictureProblem(status, a)};
}

// Carries out a checked command line in a fixed order: start the engine, load, set the views up,
// evaluate the script, draw. The first step that fails ends the run with its text.
Outcome Run(const Arguments& a, std::string& output) {
  ToolEngineSystem engine;
  if (!engine.Initialize()) return {1, "the engine cannot start"};
  // A run leaves the views as it found them: a host's process goes on with them.
  const ViewSettings settingsBefore = GetViewSettings();
  const ViewState viewBefore = GetViewState();
  const Viewport viewportBefore = GetViewportRect();
  // Declared after `engine`, so it runs while the engine still exists, on every return below. The
  // projection comes last because it is worked out from the view and the viewport just restored.
  const ScopeGuard restoreViews([&] {
    GetViewSettings() = settingsBefore;
    GetViewState() = viewBefore;
    SetViewportRect(viewportBefore);
    UpdateProjection();
  });
  // The scene comes first, since loading one starts afresh; pictures, motion paths and lights are
  // all laid over it.
  if (auto problem = LoadInput(a)) return {1, *problem};
  if (auto problem = LoadPictures(a)) return {1, *problem};
  // A slide's proportions, as the show has them.
  ViewState& view = GetViewState();
  // These proportions are those of the show and do not follow --size, which sets the viewport and
  // the bitmap instead.
  view.frameWidth = kShowFrame.width;
  view.frameHeight = kShowFrame.height;
  // Type 0 is the wireframe, which is drawn as the authoring view.
  GetViewSettings().authoringView = a.renderType == 0;
  GetViewSettings().threeViewLayout = a.views == 3;
  if (a.paths) ShowMotionPaths();
  if (!AddBulbs(a.lights)) return {1, "no room for the lights"};
  // The viewport has to be set before the projection is updated, or the frame would be drawn for
  // the old size.
  SetViewportRect(Viewport::OfSize(a.size.width, a.size.height));
  UpdateProjection();
  // The script spread over the frames of the play, as the preview spreads it.
  SetSceneDuration(static_cast<float>(a.frames) * (1.0f / kScriptFrameRate));
  // The length is read after the duration was set, so it reflects the new one. The range pairs the
  // scene's length with the number of frames asked for: at a script rate of 30, say, 60 frames
  // last two seconds.
  const PlaybackRange range{SceneLengthInFrames().value_or(SceneLength{}).duration, a.frames};
  EvaluateAllObjects(a.frame, range);
  return a.road == Road::Views ? DrawViews(a, engine, output) : RenderToFile(a, output);
}

}  // namespace

// A bad command line returns before any engine exists, with the usage text after the problem.
// Otherwise `output` may hold the frame's result line even when `errors` is filled, because Run
// appends to it as it goes.
RenderSceneRun RunRenderScene(std::span<const std::string> arguments) {
  RenderSceneRun run;
  std::variant<Arguments, std::string> parsed = Parse(arguments);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    run.exitCode = 2;
    run.errors = "render_scene: " + *problem + "\n" + kUsage;
    return run;
  }
  const Outcome outcome = Run(std::get<Arguments>(parsed), run.output);
  run.exitCode = outcome.exitCode;
  if (!outcome.problem.empty()) run.errors = "render_scene: " + outcome.problem + "\n";
  return run;
}

}  // namespace loomcast
