/*
 * Checks how a Bitmap loads from and saves to the image file bound to it, against a four-pixel
 * file held in memory. Bind hands a FakeFile to the bitmap, whose load or save then opens it,
 * moves its rows and closes it, while the fake checks each row number against the agreed order.
 * The fake's public fields let a test inject a failure or look at what arrived. Raising the stop
 * flag affects the whole process, so the test that does it also clears it.
 */
#include <gmock/gmock.h>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_file.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::ElementsAre;

/// A file one pixel wide and four high, that checks the order in which its rows are asked for.
class FakeFile : public ImageFile {
 public:
  FakeFile(TransferMode mode, std::vector<int> order)
      : ImageFile("fake", mode), order_(std::move(order)) {}

  PixelSize GetSize() const override { return {1, 4}; }
  // Starting again at the first row lets one file be saved to and then loaded from in the same
  // test.
  ImageStatus OpenFile(OpenMode, FileSharing) override {
    open = true;
    next_ = 0;
    return ImageStatus::Done;
  }
  ImageStatus Close() override {
    open = false;
    return closeStatus;
  }
  ImageStatus ReadInfo(ImageFileInfo& info) override {
    info = {GetSize(), PixelCode::Rgb32};
    return ImageStatus::Done;
  }
  ImageStatus CreateForWrite(const ImageFileInfo&, SaveFlags flags, int) override {
    saveFlags = flags;
    return ImageStatus::Done;
  }
  ImageStatus WriteHeader() override { return ImageStatus::Done; }
  // The picture row that the next transfer belongs to, which needs a row still to be left in the
  // order.
  int NextRowIndex() const override { return order_[next_]; }

  // The failure is decided before Take, so a failing row neither moves the position nor touches
  // the buffer. With failingRow at 2, exactly two rows get through; the default of -1 never
  // matches.
  ImageStatus ReadRows(int row, int, RowBuffer buffer, const PixelFormat& format) override {
    if (next_ == failingRow) return ImageStatus::ReadFailure;
    EXPECT_TRUE(format.StoreRow(buffer, AsRowView({&Take(row), 1}), PixelCode::Argb32, 1, 0));
    return ImageStatus::Done;
  }
  ImageStatus WriteRows(int row, int, RowView pixels, const PixelFormat&) override {
    Take(row) = AsPixels(pixels)[0];
    return ImageStatus::Done;
  }
  ImageStatus ExportSurface(Surface& source, const PixelFormat&) override {
    rows = PixelsOf(source);
    return ImageStatus::Done;
  }

  // Held in picture order from the top, whatever order the transfers take. Two colours in two
  // halves make an upside-down result visible.
  std::vector<Pixel> rows{kRed, kRed, kBlue, kBlue};
  bool open = false;
  int failingRow = -1;
  ImageStatus closeStatus = ImageStatus::Done;
  SaveFlags saveFlags;

 private:
  // An interlaced file is asked by running number, the other kinds by picture row. For the order
  // 0, 2, 1, 3 the second request must say 1 when interlaced, yet it reaches rows[2]. Each call
  // moves on by one row, and at() throws if more rows are asked for than the order holds.
  Pixel& Take(int row) {
    EXPECT_EQ(row, GetImageFileMode().Has(TransferFlag::Interlaced) ? next_ : order_.at(next_));
    return rows[order_.at(next_++)];
  }

  std::vector<int> order_;
  int next_ = 0;
};

// The bitmap owns the file from here on, so the returned reference holds only as long as the
// bitmap keeps that file.
FakeFile& Bind(Bitmap& bitmap, TransferMode mode = {}, std::vector<int> order = {0, 1, 2, 3}) {
  bitmap.SetSourceFile(std::make_unique<FakeFile>(mode, std::move(order)), SaveFlag::Compress);
  return static_cast<FakeFile&>(*bitmap.GetSourceFile());
}

// Each entry lists picture rows in the sequence in which the file delivers or takes them.
const std::pair<TransferFlag, std::vector<int>> kOrders[] = {
    {TransferFlag::TopDown, {0, 1, 2, 3}},
    {TransferFlag::BottomUp, {3, 2, 1, 0}},
    {TransferFlag::Interlaced, {0, 2, 1, 3}},
    {TransferFlag::WholeSurface, {0, 1, 2, 3}},
};

TEST(BitmapFile, RowsMoveInTheOrderOfTheFile) {
  for (const auto& [flag, order] : kOrders) {
    const auto bitmap = NoiseBitmap({1, 4});
    FakeFile& file = Bind(*bitmap, flag, order);
    ASSERT_EQ(bitmap->SaveToSourceFile(PixelCode::Rgb32), ImageStatus::Done);
    EXPECT_EQ(file.rows, NoisePixels(4));
    EXPECT_EQ(file.saveFlags, SaveFlag::Compress);

    // Without this the load could pass by leaving the saved pixels where they were.
    bitmap->Clear(kBlack);
    ASSERT_EQ(bitmap->LoadFromSourceFile(), ImageStatus::Done);
    EXPECT_EQ(PixelsOf(*bitmap), file.rows);
    EXPECT_FALSE(file.open);
  }
}

// One by four fitted into three by two leaves a single middle column, red above blue, with black
// on both sides. Swapped colours would mean that the copy was sent upside down.
TEST(BitmapFile, LoadingSendsALetterboxedCopyTheRightWayUp) {
  for (const auto& [flag, order] : kOrders) {
    Bitmap bitmap;
    Bind(bitmap, flag, order);
    const auto copy = FlatBitmap({3, 2}, kWhite);
    ASSERT_EQ(bitmap.LoadFromSourceFile(copy.get()), ImageStatus::Done);
    EXPECT_THAT(PixelsOf(*copy), ElementsAre(kBlack, kRed, kBlack, kBlack, kBlue, kBlack));
  }
}

TEST(BitmapFile, InfoLeavesThePixelsAndALoadCanKeepTheFormat) {
  Bitmap bitmap({2, 2}, PixelCode::Grey8);
  Bind(bitmap);
  ASSERT_EQ(bitmap.ReadSourceFileInfo(), ImageStatus::Done);
  EXPECT_EQ(bitmap.SourceSize(), (PixelSize{1, 4}));
  EXPECT_EQ(bitmap.SourceFormat(), PixelCode::Rgb32);
  EXPECT_EQ(bitmap.GetSize(), (PixelSize{2, 2}));

  // The size still becomes the file's 1 x 4, so the buffer holds four bytes, one grey level for
  // each row: 75 for red and 27 for blue.
  ASSERT_EQ(bitmap.LoadFromSourceFile(nullptr, LoadFormat::KeepCurrent), ImageStatus::Done);
  EXPECT_THAT(bitmap.GetPixelBuffer(), ElementsAre(75, 75, 27, 27));
}

TEST(BitmapFile, EveryFailureIsReportedAndClosesTheFile) {
  Bitmap bitmap;
  EXPECT_EQ(bitmap.LoadFromSourceFile(), ImageStatus::NoFileBound);
  EXPECT_EQ(bitmap.SaveToSourceFile(PixelCode::Rgb32), ImageStatus::NoFileBound);

  FakeFile& file = Bind(bitmap);
  file.failingRow = 2;
  EXPECT_EQ(bitmap.LoadFromSourceFile(), ImageStatus::ReadFailure);
  EXPECT_THAT(PixelsOf(bitmap), ElementsAre(kRed, kRed, kBlack, kBlack));
  EXPECT_FALSE(file.open);

  // The failing row concerns reading alone, so this save gets all its rows across and the error
  // can come from closing only. It must not be lost just because the rows went well.
  file.closeStatus = ImageStatus::WriteFailure;
  EXPECT_EQ(bitmap.SaveToSourceFile(PixelCode::Rgb32), ImageStatus::WriteFailure);

  EngineStopFlag::Raise();
  const ScopeGuard clear(EngineStopFlag::Clear);
  Bitmap copy({2, 2}, PixelCode::Argb32);
  // The third row would still fail, so this result also shows that a stop is reported ahead of the
  // read failure.
  EXPECT_EQ(bitmap.LoadFromSourceFile(&copy), ImageStatus::Stopped);
  EXPECT_FALSE(file.open);
}

TEST(BitmapFile, RowsThatALoadDidNotReachAreZeroInReusedMemory) {
  for (const auto& [flag, order] : kOrders) {
    Bitmap bitmap;
    FakeFile& file = Bind(bitmap, flag, order);
    file.failingRow = 2;
    // Freed memory of the picture's size, left dirty for its storage to be made from.
    std::vector<uint8_t> dirty(4 * sizeof(Pixel), 0xAB);
    dirty = {};
    ASSERT_EQ(bitmap.LoadFromSourceFile(), ImageStatus::ReadFailure);

    std::vector<Pixel> expected(4, kBlack);
    // Two rows arrive before the failure, and where they belong depends on the order: picture rows
    // 0 and 1 from the top, 3 and 2 from the bottom, 0 and 2 when interlaced. The others must read
    // as black.
    for (const int row : {0, 1}) {
      const int pictureRow = flag == TransferFlag::BottomUp ? 3 - row : order[row];
      expected[pictureRow] = file.rows[pictureRow];
    }
    EXPECT_EQ(PixelsOf(bitmap), expected) << static_cast<int>(flag);
  }
}

}  // namespace
}  // namespace loomcast
