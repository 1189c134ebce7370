/*
 * Tests loading a bitmap from a file or from a library's resource, and drawing it. `Load` writes a
 * noise picture to disk and loads it into `bitmap_`; `Drawn` paints a bitmap onto a memory canvas
 * and returns the pixels for comparison. Failure is tested after a good load, so that leftovers of
 * the earlier picture would show.
 */
#include "addin/win32/dib_bitmap.h"

#include <gtest/gtest.h>

#include "engine/core/scope_guard.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

/// What `DrawDibBitmap` leaves on a black canvas of that size, top row first.
std::vector<Pixel> Drawn(const DibBitmap& bitmap, PixelSize canvasSize, PixelSize drawnSize) {
  // The negative height makes the rows run from the top down in memory.
  const BITMAPINFO info{{sizeof(BITMAPINFOHEADER), canvasSize.width, -canvasSize.height, 1, 32}};
  void* bits = nullptr;
  const HBITMAP canvas = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, canvas);
  // Drawing may select another palette, but the caller's must be back afterwards.
  const HGDIOBJ palette = GetCurrentObject(dc, OBJ_PAL);
  EXPECT_TRUE(bitmap.DrawDibBitmap(dc, {}, {}, drawnSize));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette);
  // GDI batches its calls; without the flush, `bits` could be read before the drawing has reached
  // it.
  GdiFlush();

  std::vector<Pixel> pixels;
  for (const Pixel pixel :
       std::span(static_cast<Pixel*>(bits), canvasSize.width * canvasSize.height)) {
    pixels.push_back(pixel.WithAlpha(0));
  }
  // The DC goes first, as a bitmap cannot be deleted while it is selected into one.
  DeleteDC(dc);
  DeleteObject(canvas);
  return pixels;
}

class DibBitmapTest : public testing::Test {
 protected:
  TestPicture Load(PixelSize size, PixelCode code) {
    const TestPicture picture = MakeTestPicture(size, code, Content::Noise);
    const std::string path = folder_.PathOf("a.bmp");
    EXPECT_EQ(WritePicture(*CreateImageFile({ImageFileTypeCode::Bmp}, path), picture, code),
              ImageStatus::Done);
    EXPECT_TRUE(bitmap_.LoadFromFile(path));
    return picture;
  }

  TempFolder folder_;
  DibBitmap bitmap_;
};

TEST_F(DibBitmapTest, DrawsWhatTheFileHolds) {
  for (const PixelCode code : {PixelCode::Indexed8, PixelCode::Rgb32}) {
    // At 8 bits a row of 5 pixels takes 5 bytes and is padded to 8, so a reader that forgets the
    // padding would shear the picture.
    const TestPicture picture = Load({5, 3}, code);
    EXPECT_EQ(bitmap_.GetDibSize(), picture.size);
    EXPECT_EQ(bitmap_.GetDibPalette() != nullptr, code == PixelCode::Indexed8);
    EXPECT_EQ(Drawn(bitmap_, picture.size, {}), picture.Colours());
  }
}

TEST_F(DibBitmapTest, StretchesOnlyWhenBothSidesDiffer) {
  const Pixel colour = Load({1, 1}, PixelCode::Rgb32).Colours().front();
  EXPECT_EQ(Drawn(bitmap_, {2, 2}, {2, 2}), std::vector(4, colour));
  // The width already matches, so the picture is drawn unstretched: one pixel, not two above each
  // other.
  EXPECT_EQ(Drawn(bitmap_, {2, 2}, {1, 2}), std::vector<Pixel>({colour, {}, {}, {}}));
}

TEST_F(DibBitmapTest, AFailedLoadLeavesNoPicture) {
  Load({2, 2}, PixelCode::Indexed8);
  EXPECT_FALSE(bitmap_.LoadFromFile(folder_.Write("short.bmp", "BM")));
  EXPECT_FALSE(bitmap_.IsDibValid());
  EXPECT_EQ(bitmap_.GetDibSize(), PixelSize{});
  EXPECT_EQ(bitmap_.GetDibPalette(), nullptr);
  EXPECT_FALSE(bitmap_.Draw(nullptr, {}));
}

TEST_F(DibBitmapTest, LoadsResources) {
  // Any small library will do to carry the resource.
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string carrier = folder_.PathOf("carrier.dll");
  ASSERT_TRUE(CopyFileA((std::string(system) + "\\version.dll").c_str(), carrier.c_str(), FALSE));
  std::vector<uint8_t> dib = MakeDibHeader({1, 1}, 24);
  // One pixel as blue, green and red, padded to a row of 4 bytes; hence the expected colour (3, 2,
  // 1).
  dib.insert(dib.end(), {1, 2, 3, 0});
  const HANDLE update = BeginUpdateResourceA(carrier.c_str(), TRUE);
  UpdateResource(update, RT_BITMAP, MAKEINTRESOURCE(136), 0, dib.data(), dib.size());
  ASSERT_TRUE(EndUpdateResourceA(update, FALSE));

  const HMODULE module = LoadLibraryExA(carrier.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Runs before the fixture removes its folder, as a library that is still mapped could not be
  // deleted.
  const ScopeGuard release([=] { FreeLibrary(module); });
  ASSERT_TRUE(bitmap_.LoadFromResource(module, 136));
  EXPECT_EQ(Drawn(bitmap_, {1, 1}, {}), std::vector{Pixel::FromRgb(3, 2, 1)});
  EXPECT_FALSE(bitmap_.LoadFromResource(module, 54321));
}

}  // namespace
}  // namespace loomcast
