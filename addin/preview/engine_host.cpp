/*
 * Loads a transition's scene, settings and motion into the running engine, then swaps the host's
 * pictures in for those its script declares. The transition must be loaded before any picture,
 * because pictures are addressed by position in the media sources and one without a source is
 * refused. Loading another transition drops all of them. The device's data is built in a separate
 * step from whatever scene is loaded then.
 */
#include "addin/preview/engine_host.h"

#include <memory>
#include <utility>

#include "engine/core/memory_stream.h"
#include "engine/core/path.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/scene.h"
#include "engine/scene/settings/background.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/media/media_source_list.h"
#include "engine/script/reader/script_reader.h"
#include "engine/script/state/script_state.h"
#include "engine/system/engine_system.h"

namespace loomcast {
namespace {

constexpr PixelSize kSlideTextureSize{128, 128};

bool LoadTransitionScene(TransitionFile& file, int direction) {
  // The scenes of all directions have consecutive record types, so direction 2 reads FirstScene +
  // 2. The caller must have checked the range.
  const auto body = file.ReadTransitionRecord(TransitionRecordType::FirstScene + direction);
  if (!body) return false;
  MemoryStream stream(*body);
  return OpenSceneFromStream(stream);
}

void ApplyTransitionSettings(TransitionFile& file) {
  const std::optional<TransitionSettingsRecord> settings = file.ReadSettings();
  // A file without settings is still playable, and the render options stay as they are.
  if (!settings) return;
  const auto lighting = [](Flags<LightTerm> terms) {
    return LightKindOptions{.diffuse = terms.Has(LightTerm::Diffuse),
                            .specular = terms.Has(LightTerm::Specular)};
  };
  Options().render = {.diffuseRepeat = settings->diffuseSwitch,
                      .highlightRepeat = settings->specularSwitch,
                      .bulb = lighting(settings->pointLights),
                      .distant = lighting(settings->distantLights),
                      .spot = lighting(settings->spotLights)};
}

bool LoadTransitionMotion(TransitionFile& file, int direction) {
  const auto body = file.ReadTransitionRecord(TransitionRecordType::FirstScript + direction);
  if (!body) return false;
  MemoryStream stream(*body);
  return LoadScriptFromStream(nullptr, &stream);
}

/// Lets `picture` take over from the one that the source is bound to, wherever that is used.
bool SupplyPicture(int sourceIndex, std::unique_ptr<Bitmap> picture) {
  const MediaSource* source = MediaSources().NodeAt(sourceIndex);
  // Only sources of the Remote kind are the host's to fill; others keep their picture.
  if (!source || source->Kind() != MediaKind::Remote) return false;
  ImageBase* before = ResolveImageHandle(source->Image());
  if (!before) return false;

  // Must precede the replacement, while the old picture is still registered. The new one inherits
  // its texture cache, and the stale flag says that the data prepared there belongs to other
  // pixels.
  picture->TextureCache() = std::move(before->TextureCache());
  picture->TextureCache().flags.Set(TextureCacheFlag::PreparedDataStale);
  // One more than the old version, so that a comparison of versions shows a change.
  picture->SetContentVersion(before->ContentVersion() + 1);
  // The handle stays the same, so whatever refers to the picture by handle finds the new one.
  GetImageRegistry().ReplaceRegisteredImage(std::move(picture), source->Image());
  return true;
}

}  // namespace

bool ResetScene() {
  // A stop left over from earlier work is cleared before anything new is loaded.
  EngineStopFlag::Clear();
  ClearImagesAndBackground();
  if (!ResetEngineState()) return false;
  SetCameraLens(kDefaultLens);
  Script().active = false;
  return true;
}

bool LoadTransition(const TransitionFolder& folder, const TransitionTag& tag) {
  // Another index would take a record of another kind for a scene.
  if (tag.direction < 0 || tag.direction >= kMaxDirections) return false;
  TransitionFile file;
  // The old scene is dropped before the file is opened, so a file that fails to open leaves an
  // empty scene. A failure further down can leave one partly loaded, which must not be shown.
  if (!ResetScene() || !folder.Open(tag.fileName, file)) return false;
  if (!LoadTransitionScene(file, tag.direction)) return false;
  ApplyTransitionSettings(file);
  return LoadTransitionMotion(file, tag.direction);
}

bool PrepareShow(CullingMode culling) {
  GetViewSettings().authoringView = false;
  ViewState& view = GetViewState();
  view.frameWidth = kShowFrame.width;
  view.frameHeight = kShowFrame.height;
  view.pixelAspect = 1;

  RenderDevice* const device = GetHostRenderDevice();
  if (!device) return false;
  // Read, changed and written back, so that the device's other options keep their values.
  DeviceOptions options = device->GetOptions();
  options.culling = culling;
  device->SetOptions(options);
  // Comes after the options are set, and needs the scene to be loaded already.
  return device->BuildAllObjects() == DeviceStatus::Done;
}

bool LoadSlidePicture(int source, const Dib& slide) {
  auto picture = std::make_unique<Bitmap>();
  // The source is touched only by the last of these steps, so a failure in reading or resizing
  // keeps its old picture.
  return picture->LoadFromDibBits(slide.Bits(), slide.Size(), DepthPixelFormat(slide.BitCount()),
                                  DibStride(slide.Size().width, slide.BitCount())) &&
         picture->Resize(kSlideTextureSize) == ImageStatus::Done &&
         SupplyPicture(source, std::move(picture));
}

bool LoadPictureFromPath(int source, std::string_view path, const TransitionFolder& folder) {
  // "paper.jpg" is looked up in the transition folder, while "C:\art\paper.jpg" is taken as it
  // stands.
  const std::optional<std::string> fullPath =
      FolderOf(path).empty() ? folder.PathOf(path) : std::string(path);
  if (!fullPath) return false;

  auto picture = std::make_unique<Bitmap>(folder.ResolvePreviewTwin(*fullPath));
  // A picture that loads but has no area counts as a failure too.
  if (picture->LoadFromSourceFile() != ImageStatus::Done || picture->GetSize().IsEmpty()) {
    // One picture that is too large is no reason to stop the rest.
    EngineStopFlag::Clear();
    return false;
  }
  // Nameless, so that a background from the same file is a picture of its own.
  picture->SetSourceFile(nullptr);
  return SupplyPicture(source, std::move(picture));
}

void LoadImages(std::span<const FixedText<256>> images, const TransitionFolder& folder) {
  int source = kFirstImageSource;
  for (const auto& image : images) {
    // The source advances even when loading fails. With "a.jpg", "" and "b.jpg", the first goes to
    // source 2 and the last to source 3, whether or not "a.jpg" could be read.
    if (!image.IsEmpty()) LoadPictureFromPath(source++, image, folder);
  }
}

void LoadBackground(std::string_view background, const TransitionFolder& folder) {
  if (background.empty()) return;
  // Moves an 8-bit channel into the high byte of 16 bits: 128 becomes 32768.
  const auto widen = [](uint8_t channel) { return static_cast<uint16_t>(channel << 8); };
  const std::optional<Pixel> colour = ParseBackgroundColour(background);
  const bool isSet =
      colour ? SetBackground(BackgroundKind::Colour,
                             {widen(colour->red), widen(colour->green), widen(colour->blue)})
             : SetBackground(BackgroundKind::Picture, {}, folder.ResolvePreviewTwin(background));
  // A background that fails must not leave the stop flag set for whatever is loaded next.
  if (!isSet) EngineStopFlag::Clear();
}

bool LoadDefaultAssets(const TransitionFolder& folder, std::string_view fileName) {
  TransitionFile file;
  if (!folder.Open(fileName, file)) return false;
  // These tags only carry the names from the file to the two loaders. The result tells whether the
  // file opened, not whether its pictures loaded.
  TagState tags;
  file.ReadDefaultAssets(tags);
  LoadImages(tags.images, folder);
  LoadBackground(tags.background, folder);
  return true;
}

}  // namespace loomcast
