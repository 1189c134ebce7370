// Frames rendered into picture files, from scene files: the file holds the frame's colours in the
// format that was asked for, and its background is laid row by row as the output's rows ask for
// it: a picture of the output's own size as it is, a smaller one blended between its rows in
// eighths. A pass's lines that come out of order are dropped.
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/shading/frame_arena.h"
#include "engine/shading/nested_frame.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr PixelSize kOutputSize{64, 48};

/// The file's colours, top row first; empty when it cannot be read.
std::vector<Pixel> ReadPictureFile(const std::string& path) {
  Bitmap file(path);
  if (file.LoadFromSourceFile() != ImageStatus::Done) return {};
  const PixelSize size = file.GetSize();
  std::vector<Pixel> pixels(static_cast<size_t>(size.width) * size.height);
  for (int y = 0; y < size.height; ++y) {
    const auto row = std::span(pixels).subspan(static_cast<size_t>(y) * size.width, size.width);
    if (!PixelFormat(PixelCode::Argb32)
             .StoreRow(AsRowBuffer(row), file.RowAddress(y), file.GetPixelFormat(), size.width, y))
      return {};
  }
  return pixels;
}

class PictureRender : public DeviceTest {
 protected:
  PictureRender() {
    SetViewportRect(Viewport::OfSize(kOutputSize.width, kOutputSize.height));
    UpdateProjection();
  }
  ~PictureRender() override { SetRenderType(RenderType::Wireframe); }

  /// A scene whose one mesh lies behind the eye: the frame renders, and shows only its background.
  static sw::Scene EmptyView() {
    sw::Scene scene;
    scene.AddMesh("Behind", sw::Quad(10, 10)).Unlit().At({0, 0, 5000});
    return scene;
  }

  OutputDescriptor Output(std::string name) const {
    return {.outputFile = folder.PathOf(name),
            .width = kOutputSize.width,
            .height = kOutputSize.height};
  }

  TempFolder folder;
};

// A 24-bit output holds the frame's colours as they are. An 8-bit one holds a palette made for
// the frame: a frame of fewer colours than entries, at 5 bits a channel, has an entry for each,
// the low corner of its cell, and each pixel takes its own.
TEST_F(PictureRender, AnIndexedOutputTakesAPaletteOfTheFramesColoursAnd24BitsTheColours) {
  sw::Scene scene;
  scene.settings.background = {40, 60, 80};
  scene.AddMesh("Red", sw::Quad(30, 20)).Paint({200, 30, 30}).Unlit().At({-12, 8, 0});
  scene.AddMesh("Mild", sw::Quad(20, 20)).Paint({121, 99, 77}).Unlit().At({15, -10, 0});
  ASSERT_TRUE(OpenScene(scene));
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    const Frame viewed = RenderSoftwareFrame(kOutputSize, type).picture;
    for (const PixelCode format : {PixelCode::Indexed8, PixelCode::Rgb24, PixelCode::Rgb32}) {
      const std::string what =
          "type " + std::to_string(int(type)) + ", format " + std::to_string(int(format));
      const bool indexed = format == PixelCode::Indexed8;
      OutputDescriptor descriptor = Output("frame.tga");
      descriptor.format = format;
      SetRenderType(type);
      ASSERT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::Done) << what;
      // The header: a colour map and 8 bits a pixel, or true colour in 24 bits.
      const std::vector<uint8_t> bytes = folder.Read("frame.tga");
      ASSERT_GE(bytes.size(), 18u) << what;
      EXPECT_EQ(bytes[1], indexed ? 1 : 0) << what;
      EXPECT_EQ(bytes[2] & 7, indexed ? 1 : 2) << what;
      EXPECT_EQ(bytes[16], indexed ? 8 : 24) << what;
      const std::vector<Pixel> written = ReadPictureFile(descriptor.outputFile);
      ASSERT_EQ(written.size(), viewed.pixels.size()) << what;
      for (size_t i = 0; i < written.size(); ++i) {
        const Pixel colour = viewed.pixels[i];
        const Pixel expected =
            indexed ? Pixel::FromRgb(colour.red & 0xF8, colour.green & 0xF8, colour.blue & 0xF8)
                    : colour;
        ASSERT_EQ(ColourDistance(written[i], expected), 0) << what << ", pixel " << i;
      }
    }
  }
}

TEST_F(PictureRender, ABackgroundFileOfTheOutputsSizeIsCopiedAsItIs) {
  // Every column and every row of its own colour.
  std::vector<Pixel> pixels;
  for (int y = 0; y < kOutputSize.height; ++y) {
    for (int x = 0; x < kOutputSize.width; ++x) {
      pixels.push_back(Pixel::FromRgb(4 * x, 5 * y, 255 - 3 * x));
    }
  }
  const std::string background = folder.Write("back.tga", MakeTga(kOutputSize, pixels));
  ASSERT_TRUE(OpenScene(EmptyView()));
  for (const RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    OutputDescriptor descriptor = Output("frame.tga");
    descriptor.background = OutputBackground::File;
    descriptor.backgroundFile = background;
    SetRenderType(type);
    ASSERT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::Done);
    const std::vector<Pixel> written = ReadPictureFile(descriptor.outputFile);
    ASSERT_EQ(written.size(), pixels.size());
    for (size_t i = 0; i < written.size(); ++i) {
      ASSERT_EQ(ColourDistance(written[i], pixels[i]), 0)
          << "type " << int(type) << " at " << i % kOutputSize.width << ", "
          << i / kOutputSize.width;
    }
  }
}

TEST_F(PictureRender, ASmallerBackgroundPictureBlendsItsRowsInEighths) {
  // One column, red over blue, laid over 48 rows: output row r reads source row r / 24 and mixes
  // in the next by the eighth trunc(8 r / 24) & 7 = r / 3, as (next e + row (8 - e)) >> 3; from row
  // 24 on the next row is the last row itself.
  const std::vector<Pixel> column{kRed, kBlue};
  sw::Scene scene = EmptyView();
  scene.AddPicture({.path = folder.Write("BACK.TGA", MakeTga({1, 2}, column)), .background = true});
  ASSERT_TRUE(OpenScene(scene));
  OutputDescriptor descriptor = Output("frame.tga");
  descriptor.background = OutputBackground::Picture;
  SetRenderType(RenderType::Shaded);
  ASSERT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::Done);
  const std::vector<Pixel> written = ReadPictureFile(descriptor.outputFile);
  ASSERT_EQ(written.size(), static_cast<size_t>(kOutputSize.width * kOutputSize.height));
  for (int row = 0; row < kOutputSize.height; ++row) {
    const int e = row < 24 ? row / 3 : 0;
    const Pixel expected =
        row < 24 ? Pixel::FromRgb((255 * (8 - e)) >> 3, 0, (255 * e) >> 3) : kBlue;
    for (int x = 0; x < kOutputSize.width; ++x) {
      ASSERT_EQ(ColourDistance(written[static_cast<size_t>(row * kOutputSize.width + x)], expected),
                0)
          << "row " << row << ", column " << x;
    }
  }
}

/// Stands in for the scan-line frame of a pass: delivers a colour for every line of the view, in
/// order, with strays among them: a line that came before and one that comes later.
class OutOfOrderLines final : public NestedFrameRenderer {
 public:
  static constexpr Pixel kStray = Pixel::FromRgb(255, 0, 255);
  static Pixel LineColour(int line) { return Pixel::FromRgb(3 * line, 100, 200); }

  RenderResult RenderNestedFrame(const View& view, bool /*aBuffer*/,
                                 PicturePass& picture) override {
    FrameArena arena;
    ScanlineFrame frame{.arena = arena, .view = view};
    std::vector<uint32_t> colour(static_cast<size_t>(kOutputSize.width));
    frame.lines.colour = colour;
    const auto deliver = [&](int line, Pixel pixel) {
      std::ranges::fill(colour, std::bit_cast<uint32_t>(pixel));
      return picture.DeliverLine(frame, 0, kOutputSize.width - 1, line);
    };
    for (int line = 0; line < kOutputSize.height; ++line) {
      if (!deliver(line, LineColour(line))) return RenderResult::SetupFailed;
      if (line == 5 && !(deliver(2, kStray) && deliver(9, kStray)))
        return RenderResult::SetupFailed;
    }
    return RenderResult::Done;
  }
};

TEST_F(PictureRender, APassDropsTheLinesThatComeOutOfOrder) {
  OutOfOrderLines lines;
  SetNestedFrameRenderer(&lines);
  auto bitmap = std::make_unique<Bitmap>(kOutputSize, PixelCode::Argb32);
  Bitmap* picture = bitmap.get();
  const ImageHandle handle = GetImageRegistry().RegisterImage(std::move(bitmap));
  View view;
  view.viewport = {0, 0, kOutputSize.width - 1, kOutputSize.height - 1};
  view.renderRect = view.viewport;
  const OutputDescriptor descriptor{.width = kOutputSize.width, .height = kOutputSize.height};
  const PictureRenderStatus status = RenderViewToPicture(descriptor, view, false, handle);
  SetNestedFrameRenderer(nullptr);
  ASSERT_EQ(status, PictureRenderStatus::Done);
  // Line y is row height - 1 - y.
  for (int row = 0; row < kOutputSize.height; ++row) {
    const Pixel pixel = *reinterpret_cast<const Pixel*>(picture->PixelAddress(7, row));
    EXPECT_EQ(ColourDistance(pixel, OutOfOrderLines::LineColour(kOutputSize.height - 1 - row)), 0)
        << "row " << row;
  }
}

}  // namespace
}  // namespace loomcast
