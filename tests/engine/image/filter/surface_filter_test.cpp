/*
 * Calls a filter's forwarding helpers by hand and checks what reaches its outputs, using surfaces
 * that log calls as text. An output is added in a role, and the role decides which helpers reach
 * it. The last test checks a scaling surface and its child while a global render flag is set.
 */
#include "engine/image/filter/surface_filter.h"

#include <gmock/gmock.h>

#include "engine/core/scope_guard.h"
#include "engine/image/filter/scaling_surface.h"
#include "engine/image/image_system.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Does no work in Run, so what the outputs log comes from the helpers that a test calls itself.
class IdleFilter : public SurfaceFilter {
  ImageStatus Run() override { return ImageStatus::Done; }
};

TEST(SurfaceFilter, PictureOnlyOutputsGetNoDrawing) {
  RecordingSurface window, offscreen;
  IdleFilter filter;
  filter.AddFilterOutput(&window);
  filter.AddFilterOutput(&offscreen, OutputRole::PictureOnly);

  filter.BeginUpdateOnOutputs();
  filter.ClearOutputs(kRed);
  filter.SetDrawColourOnOutputs({});
  filter.MoveToOnOutputs(1, 2);
  filter.LineToOnOutputs(3, 4);
  filter.SetPixelOnOutputs(5, 6, {});
  filter.NotifyRectOnOutputs({}, {});
  filter.EndUpdateOnOutputs();
  filter.AbortOutputs();
  EXPECT_THAT(window.calls, ElementsAre("BeginWrite", "BeginUpdate", "FillRect 0 1 1 0",
                                        "SetDrawColour", "MoveTo 1 2", "LineTo 3 4", "SetPixel 5 6",
                                        "NotifyRect", "EndUpdate", "AbortWrite"));

  filter.BeginRenderOnOutputs(2);
  filter.SendImageRectToOutputs({});
  filter.SendPaletteToOutputs(nullptr);
  filter.WriteRowToOutputs(7, {}, {});
  filter.WriteRectToOutputs({0, 8, 1, 9}, {}, {});
  filter.EndRenderOnOutputs();
  filter.EndWrite();
  // This list spans both batches: drawing, updates and even AbortOutputs left no trace on the
  // picture-only output, whose write goes on until EndWrite.
  EXPECT_THAT(offscreen.calls,
              ElementsAre("BeginWrite", "BeginRender", "SetImageRect", "SetImagePalette",
                          "WriteRow 7", "WriteRect 8", "EndRender", "EndWrite"));
}

TEST(SurfaceFilter, MissingSurfacesAreHarmless) {
  Bitmap grey({1, 1}, PixelCode::Grey8);
  IdleFilter filter;
  filter.AddFilterOutput(nullptr);
  filter.AddFilterInput(nullptr);
  filter.AddFilterInput(&grey);
  // Grey8 at index 0 shows that the null input took no slot.
  EXPECT_EQ(filter.GetInputFormat(0), PixelCode::Grey8);
  EXPECT_EQ(filter.RemoveLastInput(), 0);
  EXPECT_EQ(filter.RemoveLastInput(), 0);
  EXPECT_EQ(filter.RemoveLastOutput(), 0);
  EXPECT_EQ(filter.GetOutput(0), nullptr);
  // With no input left, the format falls back to Argb32 and a read yields an empty row.
  EXPECT_EQ(filter.GetInputFormat(0), PixelCode::Argb32);
  EXPECT_THAT(filter.ReadRowFromInput(0, {}, 0, PixelCode::Grey8), IsEmpty());
  EXPECT_EQ(filter.EndWrite(), ImageStatus::Done);
}

TEST(MultiSurface, DropsRectanglesButNotRowsDuringAReflectionPass) {
  const ScopedValue pass(GetImageSystem().GetRenderPass().environmentMap, true);
  RecordingSurface child;
  ScalingSurface surface;
  surface.SetupScalingSurface({{1, 1}}, {{1, 1}}, FitMode::Stretch);
  surface.AddChildSurface(&child, OutputRole::PictureOnly);
  surface.BeginRender(2);
  surface.BeginUpdate();
  surface.WriteRect({0, 0, 1, 1}, AsRowView({&kRed, 1}), PixelCode::Argb32);
  surface.WriteRow(5, AsRowView({&kBlue, 1}), PixelCode::Argb32);
  surface.AbortWrite();
  // Row 5 arrives as row 0, and its blue is what remains; the red rectangle before it was dropped.
  // BeginUpdate and AbortWrite are missing because of the child's role.
  EXPECT_THAT(child.calls, ElementsAre("BeginWrite", "BeginRender", "WriteRow 0"));
  EXPECT_THAT(PixelsOf(child), ElementsAre(kBlue));
}

}  // namespace
}  // namespace loomcast
