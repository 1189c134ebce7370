#include "engine/render/view_render_target.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/core/host.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/filter/blending_surface.h"
#include "engine/image/filter/quantize_filter.h"
#include "engine/image/filter/scale_filter.h"
#include "engine/image/filter/tile_filter.h"
#include "engine/image/filter/video_levels_filter.h"
#include "engine/image/image_system.h"
#include "engine/image/streamed_image.h"
#include "engine/render/environment/environment_maps.h"
#include "engine/render/frame_control.h"
#include "engine/render/lens_flares.h"
#include "engine/render/pipeline/view_normal_cache.h"
#include "engine/render/view_layout.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/render_passes.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace loomcast {
namespace {

constexpr std::string_view kOffscreenFileName = "~offbuf.tga";

struct RenderTargetState {
  ViewRenderTarget global;
  ViewRenderTarget* current = &global;
  ViewRendererFlags flags;
  ViewRendererFlags savedFlags;
  /// The background composed at the target's size, reused by later redraws of that size.
  Bitmap backgroundCache;
  bool backgroundCacheOn = false;
  Colour16 drawColour;
};

RenderTargetState& State() {
  static RenderTargetState state;
  return state;
}

/// Replaces a picture background by plain black for one pass, and puts it back.
class PlainBackgroundForPass {
 public:
  explicit PlainBackgroundForPass(bool replace) {
    Background& background = RenderSettings().background;
    if (!replace || background.kind != BackgroundKind::Picture) return;
    saved_ = background;
    SetBackgroundPicture({});
    background.kind = BackgroundKind::Colour;
    background.colour = {};
    background.extras = {};
  }
  PlainBackgroundForPass(const PlainBackgroundForPass&) = delete;
  PlainBackgroundForPass& operator=(const PlainBackgroundForPass&) = delete;
  ~PlainBackgroundForPass() {
    if (!saved_) return;
    SetBackgroundPicture(saved_->picture);
    RenderSettings().background = *saved_;
  }

 private:
  std::optional<Background> saved_;
};

Flags<VideoOption> VideoOptionsOf(RenderRequests requests) {
  Flags<VideoOption> options;
  if (requests.Has(RenderRequest::NtscLevels)) options.Set(VideoOption::Ntsc);
  if (requests.Has(RenderRequest::PalLimits)) options.Set(VideoOption::Pal);
  if (requests.Has(RenderRequest::LevelScaling)) options.Set(VideoOption::UserLevels);
  return options;
}

/// A folder of our own inside the temporary folder, made anew so that nobody else's file can be
/// there under our name.
std::string MakePrivateTemporaryFolder() {
  const std::optional<std::string> temp = GetTempFolder();
  if (!temp) return {};
  const auto seed = static_cast<uint32_t>(ReadCounter());
  for (uint32_t attempt = 0; attempt < 16; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "LMC%08X", seed + attempt * 0x9E3779B9u);
    std::string folder = *temp + name;
    if (CreateNewPrivateFolder(folder)) return folder + "\\";
  }
  return {};
}

/// A copy on disk is open for reading while the frame draws, so the frame's lines do not reach
/// it: before the post-effects read it, it takes the finished frame from `frame`, row by row in
/// the order that its file is written, and is opened for reading again. A frame that cannot be
/// read back leaves the copy as it is.
void CopyFrameIntoOffscreenFile(StreamedImage& offscreen, Surface& frame) {
  const PixelSize size = offscreen.GetSize();
  std::vector<Pixel> row(static_cast<size_t>(size.width));
  const RowBuffer buffer(reinterpret_cast<uint8_t*>(row.data()), row.size() * sizeof(Pixel));
  if (size.IsEmpty() || frame.ReadRow(buffer, 0, PixelCode::Argb32).size() < buffer.size()) return;
  offscreen.OpenStreamedImage(OpenMode::Write);
  const bool bottomUp = offscreen.GetWriteFlags().Has(TransferFlag::BottomUp);
  for (int i = 0; i < size.height && offscreen.IsStreamedImageOpen(); ++i) {
    const int y = bottomUp ? size.height - 1 - i : i;
    const RowView read = frame.ReadRow(buffer, y, PixelCode::Argb32);
    if (read.size() < buffer.size()) std::ranges::fill(row, Pixel{});
    offscreen.WriteRow(y, read.size() < buffer.size() ? RowView(buffer) : read, PixelCode::Argb32);
  }
  (void)offscreen.EndWrite();
  offscreen.OpenStreamedImage(OpenMode::Read);
}

}  // namespace

ViewRenderTarget::ViewRenderTarget() : SurfaceFilter(TransferMode{}) {}

ViewRenderTarget::~ViewRenderTarget() {
  if (temporaryFolder_.empty()) return;
  RemoveFile(temporaryFolder_ + std::string(kOffscreenFileName));
  RemoveFolder(temporaryFolder_);
}

ViewRenderTarget& GlobalRenderTarget() { return State().global; }
ViewRenderTarget& CurrentRenderTarget() { return *State().current; }
ViewRendererFlags& GetViewRendererFlags() { return State().flags; }

bool IsRegionRender() {
  return State().flags.regionRender && !GetRenderPasses().environmentMapsInProgress;
}
bool IsSelectedOnlyRender() { return State().flags.selectedOnly; }

void SaveAndSetRegionRenderFlag() {
  State().savedFlags = State().flags;
  State().flags = {.regionRender = true, .selectedOnly = false};
}

void RestoreRenderFlags() {
  State().flags = State().savedFlags;
  State().savedFlags = {};
}

void SetTargetDrawColour(Colour16 colour) { SetTargetDrawColour(CurrentRenderTarget(), colour); }
void SetTargetDrawColour(ViewRenderTarget& target, Colour16 colour) {
  target.SetDrawColourOnOutputs(colour);
  State().drawColour = colour;
}
Colour16 GetTargetDrawColour() { return State().drawColour; }

void TargetMoveTo(int x, int y) {
  ViewRenderTarget& target = CurrentRenderTarget();
  target.MoveToOnOutputs(x, target.RowOf(y));
}
void TargetLineTo(int x, int y) {
  ViewRenderTarget& target = CurrentRenderTarget();
  target.LineToOnOutputs(x, target.RowOf(y));
}
void TargetSetPixel(int x, int y, Colour16 colour) {
  ViewRenderTarget& target = CurrentRenderTarget();
  target.SetPixelOnOutputs(x, target.RowOf(y), colour);
}

ImageStatus ViewRenderTarget::Run() {
  return Render() == RedrawResult::Aborted ? ImageStatus::Stopped : ImageStatus::Done;
}

RedrawResult ViewRenderTarget::Render() {
  if (PollAbortRequest()) return RedrawResult::Aborted;
  // One frame for the normals cache across both passes and every mirror's view within them, so
  // that none of them drops the meshes of another.
  const ViewNormalCache::FrameUse normalsForRedraw;
  RedrawResult result = Prepare();
  if (!EngineStopFlag::IsRaised()) result = RenderViews(false);
  return result;
}

RedrawResult ViewRenderTarget::Prepare() {
  const ViewNormalCache::FrameUse normalsForPass;
  // The preparatory pass draws nothing that the requests or the cache could be for.
  const ScopedValue requestsForPass(requests, RenderRequests{});
  const ScopedValue cacheForPass(State().backgroundCacheOn, false);
  const ScopedValue flaresForPass(RenderSettings().flares.enabled, false);
  return RenderViews(true);
}

RedrawResult ViewRenderTarget::RenderViews(bool prepass) {
  const RenderType renderType = GetViewSettings().renderType;
  const bool fullPass = !prepass;
  // Flares asked for by this redraw alone go off again with it, whatever they did meanwhile.
  bool& flaresOn = RenderSettings().flares.enabled;
  const bool flaresForThisPass = fullPass && requests.Has(RenderRequest::LensFlares) && !flaresOn;
  if (flaresForThisPass) flaresOn = true;
  const ScopeGuard flaresOff([&] {
    if (flaresForThisPass) flaresOn = false;
  });
  // The shadow wall and floor exist as objects only while a full-quality pass renders.
  const ShadowPlaneSettings& shadowPlanes = RenderSettings().shadowPlanes;
  if (fullPass && renderType == RenderType::FullQuality) shadowPlanes.Update(true);
  const ScopeGuard removeShadowPlanes([&] {
    if (renderType == RenderType::FullQuality) shadowPlanes.Update(false);
  });
  const PlainBackgroundForPass plainBackground(GetViewState().oneThirdZoom || prepass);
  // The level scaling that a black background asks for lasts for this pass only.
  const ScopedValue requestsOfPass(requests);

  if (!region) SendPaletteToOutputs(nullptr);

  // The size comes from the first output unless the target was given one.
  Surface* first = GetOutput(0);
  Surface* second = GetOutput(1);
  if (!first) return RedrawResult::Done;
  const int givenWidth = width;
  const int givenHeight = height;
  width = first->GetSize().width;
  height = first->GetSize().height;
  ClearFilterLists();
  AddFilterOutput(first);
  if (givenWidth > 0 && givenHeight > 0) {
    width = givenWidth;
    height = givenHeight;
  }
  const ScopedValue current(State().current, this);
  if (width == 0 || height == 0) {
    width = first->GetSize().width;
    height = first->GetSize().height;
  }
  GetImageSystem().SetRenderTargetSize({width, height});
  if (RenderSettings().background.kind == BackgroundKind::Black &&
      renderType == RenderType::FullQuality && fullPass) {
    requests.Set(RenderRequest::LevelScaling);
  }
  ClearFilterLists();
  // Whatever happens below, the outputs are the caller's again afterwards.
  const ScopeGuard restoreOutputs([&] {
    ClearFilterLists();
    AddFilterOutput(first);
    AddFilterOutput(second);
  });

  Offscreen offscreen;
  if (fullPass) {
    const std::optional<Offscreen> prepared = PrepareOffscreen();
    if (!prepared) return RedrawResult::NoOffscreenPicture;
    offscreen = *prepared;
    SetViewportRect(Viewport::OfSize(width, height));
    ComposeBackgroundPicture(first, second, offscreen.onDisk);
  }
  Bitmap* offscreenPicture = GetImageSystem().GetChild();
  FlareCollector flares(height);
  Surface* collector = fullPass && flaresOn ? &flares : nullptr;

  // The foreground picture is laid over the frame on its way to the outputs.
  BlendingSurface blending;
  const bool blend = fullPass && renderType == RenderType::FullQuality &&
                     RenderSettings().foreground.flags.Has(ForegroundFlag::Shown) &&
                     PrepareForegroundBlending(blending, {0, 0, width, height});
  if (blend) {
    AddFilterOutput(&blending);
    blending.AddChildSurface(first);
    blending.AddChildSurface(second);
    if (offscreen.exists) blending.AddChildSurface(offscreenPicture, OutputRole::PictureOnly);
    blending.AddChildSurface(collector);
  } else {
    AddFilterOutput(first);
    AddFilterOutput(second);
    if (fullPass && offscreen.exists) AddFilterOutput(offscreenPicture, OutputRole::PictureOnly);
    AddFilterOutput(collector);
  }

  // What the redraw writes: the whole target, the region, or in the three views its share of the
  // view that it draws.
  const PixelRect regionRect = RenderedPart();
  if (renderType != RenderType::Wireframe) SendImageRectToOutputs(regionRect);
  if (region) {
    State().flags.regionRender = true;
    // The clipper counts lines from the bottom.
    SetClipWindowFromOutput(region->left, height - region->bottom, region->right - 1,
                            height - region->top - 1);
  } else {
    SetClipWindowFromOutput(0, 0, width - 1, height - 1);
  }

  if (prepass) RunEnvironmentPrepass();
  if (fullPass) {
    if (requests.Has(RenderRequest::SelectedOnly)) State().flags.selectedOnly = true;
    BeginRenderOnOutputs(static_cast<int>(renderType));
    RenderAllViews();
    (void)EndRenderOnOutputs();
    if (!PollAbortRequest()) (void)EndWrite();
  }
  State().flags = {};
  if (EngineStopFlag::IsRaised()) AbortOutputs();

  if (fullPass) {
    if (collector && offscreen.exists && flares.IsOn()) {
      FlareEffect effect(flares.Points());
      effect.ComputeScale();
      effect.LimitTo(regionRect);
      // Rays read what the first output shows: the off-screen picture lacks the drawing (the
      // clear, the layout's lines and margins), and a copy on disk cannot give back the pixels
      // that earlier rays raised.
      effect.AddFilterInput(first);
      effect.AddFilterOutput(offscreenPicture);
      effect.AddFilterOutput(first);
      effect.AddFilterOutput(second);
      (void)effect.Run();
    }
    if (offscreen.onDisk && offscreenPicture) {
      CopyFrameIntoOffscreenFile(*static_cast<StreamedImage*>(offscreenPicture), *first);
    }
    ApplyPostEffects(offscreen.exists ? offscreenPicture : nullptr, first, second, regionRect);
    // A picture on disk always goes, and its file with it.
    const bool keep = GetImageSystem().GetFlags() != 0 && renderType != RenderType::Wireframe &&
                      !offscreen.onDisk;
    if (!keep) GetImageSystem().SetChild(nullptr);
  }
  return RedrawResult::Done;
}

void ViewRenderTarget::ApplyPostEffects(Bitmap* offscreen, Surface* first, Surface* second,
                                        const PixelRect& rect) {
  // They work on what the first output shows. The off-screen picture takes none of the drawing
  // (the clear, the lines of the layout, all of a wireframe frame), which the outputs have.
  const Flags<VideoOption> videoOptions = VideoOptionsOf(requests);
  if (!videoOptions.IsEmpty()) {
    VideoLevelsFilter levels;
    levels.SetVideoLevelsOptions(videoOptions, IllegalColours::Correct,
                                 GetViewSettings().videoLevelPercent);
    levels.AddFilterInput(first);
    levels.AddFilterOutput(offscreen);
    levels.AddFilterOutput(first);
    levels.AddFilterOutput(second);
    if (levels.SetVideoLevelsRect(rect)) (void)levels.Run();
  }
  if (requests.Has(RenderRequest::Palette)) {
    ShowHostStatus(HostStatusCode::BuildingPalette);
    QuantizeFilter quantize;
    quantize.SetQuantizeColourCount(paletteColourCount);
    quantize.AddFilterInput(first);
    quantize.AddFilterOutput(first);
    quantize.AddFilterOutput(second);
    quantize.SetQuantizeRect(rect);
    (void)quantize.Run();
  }
}

PixelRect ViewRenderTarget::RenderedPart() const {
  const PixelRect whole{0, 0, width, height};
  return region ? RegionRenderedPart(*region, {width, height}) : whole;
}

std::optional<ViewRenderTarget::Offscreen> ViewRenderTarget::PrepareOffscreen() {
  ImageSystem& images = GetImageSystem();
  const RenderType renderType = GetViewSettings().renderType;
  if (Bitmap* child = images.GetChild(); child && (child->GetSize() != PixelSize{width, height} ||
                                                   renderType == RenderType::Wireframe)) {
    images.SetChild(nullptr);
  }
  Offscreen offscreen{.exists = images.GetChild() != nullptr, .onDisk = false};
  const bool needed = (renderType != RenderType::Wireframe &&
                       (images.GetFlags() != 0 || RenderSettings().flares.enabled ||
                        requests.Has(RenderRequest::Palette))) ||
                      RenderSettings().background.kind == BackgroundKind::Picture ||
                      requests.HasAny(RenderRequest::LevelScaling, RenderRequest::NtscLevels,
                                      RenderRequest::PalLimits);
  if (!needed || offscreen.exists) return offscreen;

  offscreen.exists = true;
  auto picture = std::make_unique<Bitmap>();
  const bool stoppedBefore = EngineStopFlag::IsRaised();
  if (picture->ReallocateBitmap({width, height}, PixelCode::Argb32, 1.0, FitMode::Letterbox) !=
      ImageStatus::Done) {
    picture = MakeOffscreenFile();
    offscreen.onDisk = true;
    // The file answers the shortage, which then stops nothing.
    if (picture && !stoppedBefore) EngineStopFlag::Clear();
  }
  if (!picture) return std::nullopt;
  images.SetChild(std::move(picture));
  return offscreen;
}

std::unique_ptr<Bitmap> ViewRenderTarget::MakeOffscreenFile() {
  if (temporaryFolder_.empty()) temporaryFolder_ = MakePrivateTemporaryFolder();
  if (temporaryFolder_.empty()) return nullptr;
  const std::string path = temporaryFolder_ + std::string(kOffscreenFileName);
  // A file left there by an earlier crash is ours: the folder is private.
  RemoveFile(path);
  auto picture = std::make_unique<StreamedImage>(
      path, ImageFileType{.code = ImageFileTypeCode::Tga}, PixelSize{width, height},
      PixelCode::Argb32, OpenMode::Write, FileLifetime::Temporary);
  if (!picture->IsStreamedImageOpen()) return nullptr;
  return picture;
}

void ViewRenderTarget::ComposeBackgroundPicture(Surface* first, Surface* second,
                                                bool reopenOffscreen) {
  const Background& background = RenderSettings().background;
  if (background.kind != BackgroundKind::Picture) return;
  Bitmap* offscreen = GetImageSystem().GetChild();
  ImageBase* picture = ResolveImageHandle(background.picture);

  // The picture is placed in the frame. Only the part of the target that this redraw covers is
  // written, all of it: what the frame leaves free there takes the background colour.
  const bool useRegion = region && !RenderSettings().flags.Has(SceneRenderFlag::RegionClearsFrame);
  // In the three views only the large view shows the picture.
  const bool shown =
      !region || !GetViewSettings().threeViewLayout || GetViewLayoutState().regionViewNumber == 1;
  const PixelRect redrawn = !shown      ? PixelRect{}
                            : useRegion ? RenderedPart()
                                        : PixelRect{0, 0, width, height};
  const PixelRect frame = GetFrameRect();
  PixelRect placed;
  if (picture && placed.SetIntersection(redrawn, frame)) {
    RenderTargetState& state = State();
    bool cacheFresh = false;
    bool cacheValid = true;
    if (state.backgroundCacheOn && state.backgroundCache.GetSize() != PixelSize{width, height}) {
      cacheFresh = state.backgroundCache.ReallocateBitmap({width, height}, PixelCode::Argb32, 1.0,
                                                          FitMode::Letterbox) == ImageStatus::Done;
      cacheValid = false;
    }
    const bool fromCache = state.backgroundCacheOn && cacheValid;
    Surface* input = fromCache ? static_cast<Surface*>(&state.backgroundCache) : picture;

    const SceneColour colour = background.colour.ToSceneColour();
    const Pixel border = Pixel::FromRgb(colour.red, colour.green, colour.blue);
    std::unique_ptr<SurfaceFilter> filter;
    if (background.placement == BackgroundPlacement::Tile && !fromCache) {
      // The tiles cover the frame only: the rest of what is redrawn takes the colour first (the
      // rectangle counts lines upwards).
      const PixelRect lines{redrawn.left, height - redrawn.top, redrawn.right,
                            height - redrawn.bottom};
      for (Surface* output : {first, second, static_cast<Surface*>(offscreen)}) {
        if (output) output->FillRect(lines, border);
      }
      auto tile = std::make_unique<TileFilter>();
      tile->SetupTileFilter(picture->GetSize(), {width, height}, frame, redrawn,
                            TransferFlag::BottomUp);
      filter = std::move(tile);
    } else {
      auto scale = std::make_unique<ScaleFilter>();
      scale->SetScaleBorderPixel(border);
      const PictureShape from = fromCache
                                    ? PictureShape{{width, height}, 1.0}
                                    : PictureShape{picture->GetSize(), picture->GetPixelAspect()};
      scale->SetupScaleFilter(from, PictureShape{{width, height}}, redrawn, frame,
                              static_cast<FitMode>(background.placement), TransferFlag::BottomUp);
      filter = std::move(scale);
    }
    filter->AddFilterInput(input);
    // Every output shows the picture at once; a shaded frame reads its background rows back from
    // the off-screen picture, which the drawing calls of the frame leave alone.
    filter->AddFilterOutput(first);
    filter->AddFilterOutput(second);
    if (state.backgroundCacheOn && cacheFresh) filter->AddFilterOutput(&state.backgroundCache);
    filter->AddFilterOutput(offscreen);
    (void)filter->Run();
  }
  if (reopenOffscreen && offscreen) {
    // Only a picture on disk is reopened, and that one is always the streamed file made here.
    static_cast<StreamedImage*>(offscreen)->OpenStreamedImage(OpenMode::Read);
  }
  AddFilterInput(offscreen);
}

}  // namespace loomcast
