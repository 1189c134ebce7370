/*
 * Builds the sample transitions from a table of styles, and writes them with their pictures and
 * sounds below a player's folder. MakeTransition turns a table row into a transition by running
 * its build function on a fresh Stage for each direction. WriteSamples passes one SampleWriter
 * through all the steps; it keeps the first failure and skips the work after it, so the steps need
 * no checks between them. The folders have to be made before the files that go into them.
 */
#include "tools/samples/samples.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/core/path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "tools/samples/japanese.h"
#include "tools/samples/landscape.h"
#include "tools/samples/sound.h"
#include "tools/samples/styles.h"
#include "tools/samples/system_error.h"

namespace loomcast::samples {
namespace {

using enum DirectionFlag;

// `from` points towards the side, with x to the right and y up. A corner sets both, so its vector
// is longer than 1.
struct Side {
  DirectionMask flags;  ///< Those that give this side a scene of its own.
  Vec3 from;
};

/// In the order of direction indices.
constexpr Side kSides[] = {
    {{Left, LeftAndRight}, {-1, 0, 0}},
    {TopLeft, {-1, 1, 0}},
    {{Top, TopAndBottom}, {0, 1, 0}},
    {TopRight, {1, 1, 0}},
    {Right, {1, 0, 0}},
    {BottomRight, {1, -1, 0}},
    {Bottom, {0, -1, 0}},
    {BottomLeft, {-1, -1, 0}},
};

constexpr DirectionMask kEdges{Left, Top, Right, Bottom};
constexpr DirectionMask kCorners{TopLeft, TopRight, BottomRight, BottomLeft};
constexpr DirectionMask kSideways{Left, Right};

constexpr std::string_view kBasics = "ベーシック";
constexpr std::string_view kShowcase = "ショーケース";

struct Style {
  std::string_view fileName, name, volume;
  void (*build)(Stage&, Vec3 from);
  DirectionMask directions;
  std::string_view sound;
  std::string_view background;  ///< Given when the user may change it.
  bool hasImages = false;
};

// The sounds are named through the constants that WriteSounds writes, so that a row and its file
// stay in step.
constexpr Style kStyles[] = {
    {"Cube.vtd", "キューブ", kBasics, BuildCube, kEdges, kWhoosh.name},
    {"Doors.vtd", "ドア", kBasics, BuildDoors, {LeftAndRight, TopAndBottom}},
    {"Flip.vtd", "フリップ", kBasics, BuildFlip, kEdges, kWhoosh.name},
    {"Push.vtd", "プッシュ", kBasics, BuildPush, kEdges | kCorners, kWhoosh.name, "24,34,66"},
    {"Blinds.vtd", "ブラインド", kShowcase, BuildBlinds, kEdges, kPaper.name},
    {"Carousel.vtd", "カルーセル", kShowcase, BuildCarousel, kSideways, "", "22,52,66", true},
    {"PageTurn.vtd", "ページめくり", kShowcase, BuildPageTurn, kSideways | kCorners, kPaper.name},
    {"Tiles.vtd", "タイル", kShowcase, BuildTiles, kCorners, kPaper.name},
};

transition_writer::Transition MakeTransition(const Style& style) {
  // The dialog does not always pass the culling mode on, so the scenes look right in the default.
  transition_writer::Transition transition{
      .header = {ToCodePage932(style.name), ToCodePage932(style.volume), style.sound,
                 style.directions, CullingMode::ClosedSolids},
      .settings = TransitionSettingsRecord{.distantLights = LightTerm::Diffuse}};
  if (!style.background.empty()) transition.background = {style.background, true};
  // Each slot takes the landscape of the same index, so `kImageSlots` must not exceed the number
  // of landscapes. The names count from 1: slot 0 is "写真 1" and gets Morning.bmp.
  for (int slot = 0; style.hasImages && slot < kImageSlots; ++slot) {
    transition.imageSlots[slot] = {ToCodePage932("写真 " + FormatInteger(slot + 1)),
                                   kLandscapes[slot].fileName};
  }
  // Scenes are appended in the order of `kSides`, and so in that of the direction indices. A side
  // counts when it shares a flag with the style: Doors has LeftAndRight and TopAndBottom, so it
  // gets two scenes, from (-1, 0, 0) and from (0, 1, 0).
  for (const Side& side : kSides) {
    if ((side.flags & style.directions).IsEmpty()) continue;
    Stage stage;
    style.build(stage, side.from);
    transition.directions.push_back(stage.Encode());
  }
  return transition;
}

/// Writes into the player's folder and keeps a list of what it wrote, until something fails.
class SampleWriter {
 public:
  explicit SampleWriter(std::string_view playerFolder)
      : folder_(WithTrailingBackslash(playerFolder)) {}

  /// `name` is relative to the player's folder. Does nothing after a failure.
  void Write(const std::string& name, const std::function<bool(const std::string& path)>& write) {
    if (written_.failure) return;
    // A success is listed by its relative name, but a failure is kept with its full path.
    if (write(folder_ + name)) {
      written_.files.push_back(name);
    } else {
      Fail(folder_ + name, false);
    }
  }

  /// Makes `name` and each missing folder above it.
  void MakeFolder(std::string_view name) {
    const std::string path = folder_ + std::string(name);
    // Tries each part that ends before a backslash, then the whole path. For
    // `C:\Player\Transitions`, `end` stops at 2, the drive, which is skipped, then at 9 for
    // `C:\Player` and at 21 for the full path.
    for (size_t end = 0; !written_.failure && end < path.size(); ++end) {
      end = std::min(path.find('\\', end), path.size());
      // A drive or the root is there already.
      if (end == 0 || path[end - 1] == ':') continue;
      const std::string part = path.substr(0, end);
      // A folder that exists is left alone, so a second run into the same place does not fail
      // here.
      if (!IsDirectoryPath(part) && !CreateFolder(part)) Fail(part, true);
    }
  }

  // Moves the record out, which leaves the writer spent; it can be called only on an rvalue to
  // make that plain.
  [[nodiscard]] WrittenSamples Result() && { return std::move(written_); }

 private:
  /// Before any other call can change the system's reason.
  void Fail(std::string path, bool isFolder) {
    written_.reason = LastSystemError();
    written_.failure = std::move(path);
    written_.failedOnFolder = isFolder;
  }

  std::string folder_;
  WrittenSamples written_;
};

void WriteTransitions(SampleWriter& writer) {
  for (const Sample& sample : MakeSamples()) {
    // Encoding inside the callback means that nothing more is encoded once a write has failed.
    writer.Write("Transitions\\" + sample.fileName, [&](const std::string& path) {
      File file;
      return file.Open(path, FileAccess::Create) && file.Write(Encode(sample.transition));
    });
  }
}

/// Each with the small twin that the preview prefers.
void WritePictures(SampleWriter& writer) {
  for (const Landscape& landscape : kLandscapes) {
    const std::string name(landscape.fileName);
    writer.Write("Transitions\\" + name, [&](const std::string& path) {
      return WriteLandscape(landscape, {400, 300}, path);
    });
    // The twin has an S before the picture's name, as in SMorning.bmp. It is square, yet shows the
    // same view when stretched to 4:3.
    writer.Write("Transitions\\S" + name, [&](const std::string& path) {
      return WriteLandscape(landscape, {128, 128}, path);
    });
  }
}

void WriteSounds(SampleWriter& writer) {
  for (const Sound& sound : {kWhoosh, kPaper}) {
    writer.Write("Sounds\\" + std::string(sound.name) + ".wav",
                 [&](const std::string& path) { return WriteSound(sound, path); });
  }
}

}  // namespace

std::vector<Sample> MakeSamples() {
  std::vector<Sample> samples;
  for (const Style& style : kStyles) {
    samples.push_back({std::string(style.fileName), MakeTransition(style)});
  }
  return samples;
}

WrittenSamples WriteSamples(std::string_view playerFolder) {
  SampleWriter writer(playerFolder);
  writer.MakeFolder("Transitions");
  writer.MakeFolder("Sounds");
  WriteTransitions(writer);
  WritePictures(writer);
  WriteSounds(writer);
  return std::move(writer).Result();
}

}  // namespace loomcast::samples
