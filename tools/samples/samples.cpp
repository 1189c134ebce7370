#include "tools/samples/samples.h"

#include <algorithm>

#include "engine/core/path.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "tools/samples/japanese.h"
#include "tools/samples/landscape.h"
#include "tools/samples/sound.h"
#include "tools/samples/styles.h"

namespace loomcast::samples {
namespace {

using enum DirectionFlag;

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
  for (int slot = 0; style.hasImages && slot < kImageSlots; ++slot) {
    transition.imageSlots[slot] = {ToCodePage932("写真 " + FormatInteger(slot + 1)),
                                   kLandscapes[slot].fileName};
  }
  for (const Side& side : kSides) {
    if ((side.flags & style.directions).IsEmpty()) continue;
    Stage stage;
    style.build(stage, side.from);
    transition.directions.push_back(stage.Encode());
  }
  return transition;
}

bool WriteTransitions(const std::string& folder) {
  return std::ranges::all_of(MakeSamples(), [&](const Sample& sample) {
    File file;
    return file.Open(folder + sample.fileName, FileAccess::Create) &&
           file.Write(Encode(sample.transition));
  });
}

/// Each with the small twin that the preview prefers.
bool WritePictures(const std::string& folder) {
  return std::ranges::all_of(kLandscapes, [&](const Landscape& landscape) {
    const std::string name(landscape.fileName);
    return WriteLandscape(landscape, {400, 300}, folder + name) &&
           WriteLandscape(landscape, {128, 128}, folder + 'S' + name);
  });
}

bool WriteSounds(const std::string& folder) {
  return std::ranges::all_of(std::array{kWhoosh, kPaper}, [&](const Sound& sound) {
    return WriteSound(sound, folder + std::string(sound.name) + ".wav");
  });
}

}  // namespace

std::vector<Sample> MakeSamples() {
  std::vector<Sample> samples;
  for (const Style& style : kStyles) {
    samples.push_back({std::string(style.fileName), MakeTransition(style)});
  }
  return samples;
}

bool WriteSamples(std::string_view playerFolder) {
  const std::string transitions = WithTrailingBackslash(playerFolder) + "Transitions\\";
  const std::string sounds = WithTrailingBackslash(playerFolder) + "Sounds\\";
  return CreateFolder(playerFolder) && CreateFolder(transitions) && CreateFolder(sounds) &&
         WriteTransitions(transitions) && WritePictures(transitions) && WriteSounds(sounds);
}

}  // namespace loomcast::samples
