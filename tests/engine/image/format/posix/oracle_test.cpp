// Our readers and writers against independent programs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/image/format/avi.h"
#include "engine/image/format/gif.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using enum PixelCode;
using Type = ImageFileTypeCode;

// Commands that decode the file $f to the bytes blue, green, red, alpha.
constexpr std::string_view kMagick = "convert \"$f[0]\" -auto-orient -depth 8 bgra:-";
// A clip or an animation would give the pixels of several frames, so -frames 1 keeps the output to
// one picture, as [0] does in kMagick.
constexpr std::string_view kFfmpeg = "ffmpeg -v error -i $f -frames 1 -f rawvideo -pix_fmt bgra -";
// djpeg writes a netpbm picture, which has no alpha. convert only repacks it into four bytes per
// pixel, so the fourth byte says nothing about the file, and StoredBits masks it out.
constexpr std::string_view kDjpeg = "djpeg $f | convert - -depth 8 bgra:-";
constexpr std::string_view kNetpbmPcx = "pcxtoppm $f | convert - -depth 8 bgra:-";
constexpr std::string_view kNetpbmGif = "giftopnm $f | convert - -depth 8 bgra:-";
// tiff2rgba writes a file and not to standard output, hence the step through x.tif.
constexpr std::string_view kLibtiff = "tiff2rgba $f x.tif && convert x.tif -depth 8 bgra:-";

// Each test gets a fixture object, and so a folder, of its own. For reading, MakeSources leaves
// pictures there, outside programs started by Run turn them into files, and ExpectDecodesTo
// compares what LoadPicture finds with what a second program finds. For writing, the file comes
// from WritePicture and takes the same last step.
class OracleTest : public testing::Test {
 protected:
  // Runs shell commands inside the folder, so that they can name files without a path. The status
  // is that of the last command in a list or pipeline. A failed assertion here leaves only this
  // function; the caller goes on.
  void Run(const std::string& commands) {
    // The parentheses make both redirections cover the whole list. Input is empty because ffmpeg
    // would otherwise listen to the terminal, and all messages land in a file that a failure can
    // print.
    const std::string script =
        "cd '" + folder_.NativePathOf("") + "' && (" + commands + ") </dev/null 2>errors";
    ASSERT_EQ(std::system(script.c_str()), 0) << testing::PrintToString(ReadText("errors"));
  }

  std::string ReadText(std::string_view name) const {
    const std::vector<uint8_t> bytes = folder_.Read(name);
    return {bytes.begin(), bytes.end()};
  }

  /// Leaves the same picture as rgba.pam, rgb.ppm, grey.pgm, and in N colours as N.ppm.
  void MakeSources(PixelSize size) {
    // The bytes are raw, with no header, so convert has to be told size and depth. Argb32 lies in
    // memory as blue, green, red, alpha, which is what it calls bgra.
    folder_.Write("source", MakeTestPicture(size, Argb32).bytes);
    // The grey version is made on a clone that +delete drops again, so the colour picture goes on
    // unchanged. +dither turns dithering off. Each reduction starts from the one before: 16.ppm is
    // made from the 200 colours, 4.ppm from the 16.
    Run("convert -size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
        " -depth 8 bgra:source -write rgba.pam -alpha off -write rgb.ppm"
        " '(' +clone -colorspace gray -write grey.pgm +delete ')' +dither"
        " -colors 200 -write 200.ppm -colors 16 -write 16.ppm -colors 4 -write 4.ppm"
        " -colors 2 2.ppm");
  }

  /// Compares the bits of each pixel that are in `mask`.
  void ExpectDecodesTo(std::string_view decoder, const std::string& name,
                       const std::vector<Pixel>& ours, uint32_t mask) {
    // The inner parentheses matter for a decoder that is itself a list, such as kLibtiff: without
    // them only its last command would be redirected.
    Run("f=" + name + "; (" + std::string(decoder) + ") >decoded");
    const std::vector<uint8_t> bytes = folder_.Read("decoded");
    // This is a view into bytes, which must therefore stay alive through the loop.
    const std::span<const Pixel> theirs = AsPixels(bytes);
    // Equal sizes are required first, since the loop indexes theirs by the length of ours.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      ASSERT_EQ(ours[i].Word() & mask, theirs[i].Word() & mask) << "pixel " << i;
    }
  }

  // Alpha counts only in Argb32. A 15-bit colour has five bits per channel, and programs widen
  // them differently: 19 becomes 152 by shifting, or 156 when the top bits are repeated below.
  // Masked with 0xF8, both are 152.
  static uint32_t StoredBits(PixelCode code) {
    return code == Argb32 ? 0xFFFFFFFF : code == Argb1555 ? 0x00F8F8F8 : 0x00FFFFFF;
  }

  // One way of making a file, the pixel code that the reader must report for it, and the program
  // to compare with.
  struct Variant {
    std::string command;  ///< Makes the file $f.
    PixelCode code;
    std::string_view decoder = kMagick;
  };

  // Makes the sources once, then has each variant produce, load and compare the same file name.
  // The expected code also chooses, through StoredBits, which bits are compared.
  void ExpectReads(Type type, const std::string& name, std::initializer_list<Variant> variants) {
    // Neither side is a round number, so padding and remainders are met: 151 pixels of 24 bits
    // take 453 bytes, which BMP pads to 456, and 67 rows in strips of 8 leave a last strip of 3.
    MakeSources({151, 67});
    for (const Variant& variant : variants) {
      SCOPED_TRACE(variant.command);
      // Without rm, a command that made nothing could pass on the file of the variant before, and
      // ffmpeg would refuse to overwrite it with no one to answer its question.
      Run("f=" + name + "; rm -f $f; " + variant.command);
      // Only the path is given, so the type checked below is one that loading found out by itself.
      const LoadedPicture picture = LoadPicture(folder_.PathOf(name));
      EXPECT_EQ(picture.type, type);
      EXPECT_EQ(picture.status, ImageStatus::Done);
      EXPECT_EQ(picture.fileCode, variant.code);
      ExpectDecodesTo(variant.decoder, name, picture.Colours(), StoredBits(variant.code));
    }
  }

  /// Lossless formats must give back the picture; JPEG what we ourselves read from the file.
  void ExpectWrites(Type type, const std::string& name, PixelCode code, SaveFlags flags,
                    std::string_view decoder = kMagick) {
    // The smallest picture, one with runs for the packers, and noise in rows much wider than 4096
    // pixels.
    const std::pair<PixelSize, Content> kPictures[] = {
        {{1, 1}, Content::Noise}, {{301, 9}, Content::Runs}, {{5003, 3}, Content::Noise}};
    for (const auto& [size, content] : kPictures) {
      SCOPED_TRACE(testing::Message() << name << " code " << int(code) << " flags " << flags.Bits()
                                      << " width " << size.width);
      // Sixteen-bit files are treated like JPEG here: the source is made in full colour and the
      // writer reduces it.
      const bool lossy = type == Type::Jpeg || code == Argb1555;
      const TestPicture picture = MakeTestPicture(size, lossy ? Rgb32 : code, content);
      const std::string path = folder_.PathOf(name);
      // The file object is a temporary, gone at the end of this statement and so before the other
      // program opens the file.
      ASSERT_EQ(WritePicture(*CreateImageFile({type}, path), picture, code, flags),
                ImageStatus::Done);
      // For a lossy file the reference is our own reading of it. What was lost in writing then
      // drops out, and only a disagreement between our reader and the other program remains.
      ExpectDecodesTo(decoder, name, lossy ? LoadPicture(path).Colours() : picture.Colours(),
                      StoredBits(code));
    }
  }

  TempFolder folder_;
};

// The convert variants start in each of the four corners. The reader has to turn them all to the
// top left, as -auto-orient does for kMagick.
TEST_F(OracleTest, ReadsTga) {
  ExpectReads(Type::Tga, "a.tga",
              {{"pamtotga -rgb -norle rgb.ppm >$f", Rgb32},
               {"pamtotga -rgb rgb.ppm >$f", Rgb32},
               {"pamtotga -cmap -norle 200.ppm >$f", Indexed8},
               {"pamtotga -cmap 200.ppm >$f", Indexed8},
               {"pamtotga -mono -norle grey.pgm >$f", Grey8},
               {"pamtotga -mono grey.pgm >$f", Grey8},
               {"convert rgba.pam -orient top-left $f", Argb32, kFfmpeg},
               {"convert rgba.pam -orient bottom-left -compress rle $f", Argb32, kFfmpeg},
               {"convert rgb.ppm -orient top-right $f", Rgb32},
               {"convert rgb.ppm -orient bottom-right -compress rle $f", Rgb32},
               {"convert grey.pgm -orient top-right -compress rle $f", Grey8},
               {"convert 200.ppm -type palette -orient bottom-right $f", Indexed8},
               {"ffmpeg -i rgb.ppm -pix_fmt rgb555le -rle 0 $f", Argb1555, kFfmpeg},
               {"ffmpeg -i rgb.ppm -pix_fmt rgb555le $f", Argb1555, kFfmpeg},
               {"ffmpeg -i rgb.ppm -pix_fmt pal8 $f", Indexed8, kFfmpeg}});
}

TEST_F(OracleTest, ReadsTiff) {
  // Leaves p.tif as a base that tiffcp rewrites with another byte order, compression or strip
  // height.
  const std::string rgb = "pamtotiff -truecolor rgb.ppm >p.tif; ";
  // Strips range from one row to the whole picture (-r -1), -B writes big-endian, and lzw:2 stores
  // differences between neighbours. In miniswhite files 0 is white, so the values must be
  // inverted. One-bit files are expected as Grey8 too. The variant with separate planes is
  // compared with p.tif, the interleaved file it was copied from.
  ExpectReads(Type::Tiff, "a.tif",
              {{rgb + "tiffcp -c none -r 1 p.tif $f", Rgb32},
               {rgb + "tiffcp -B -c none -r 8 p.tif $f", Rgb32},
               {rgb + "tiffcp -c lzw -r -1 p.tif $f", Rgb32},
               {rgb + "tiffcp -B -c lzw:2 -r 5 p.tif $f", Rgb32},
               {"convert rgba.pam -compress none $f", Argb32},
               {"convert rgba.pam -compress lzw $f", Argb32},
               {"convert rgba.pam -compress lzw -define tiff:predictor=2 $f", Argb32},
               {"ffmpeg -i rgb.ppm -compression_algo lzw $f", Rgb32},
               {"convert grey.pgm -compress lzw $f", Grey8},
               {"pamtotiff -miniswhite grey.pgm >$f", Grey8},
               {"pamtotiff -miniswhite grey.pgm >p.tif; tiffcp -c lzw:2 p.tif $f", Grey8},
               {"convert rgba.pam -colorspace gray -compress lzw $f", Grey8},
               {"convert rgba.pam -colorspace gray p.tif; tiffcp -p separate -r 9 p.tif $f", Grey8,
                "convert p.tif -depth 8 bgra:-"},
               {"convert grey.pgm -monochrome pbm:- | pamtotiff -miniswhite >$f", Grey8},
               {"convert grey.pgm -monochrome pbm:- | pamtotiff -minisblack -lzw >$f", Grey8},
               {"convert 200.ppm -type palette -compress none $f", Indexed8},
               {"convert 200.ppm -type palette -compress lzw $f", Indexed8}});
}

// ExpectReads compares exactly, which cannot work here, so this test has a comparison of its own
// with a tolerance.
TEST_F(OracleTest, ReadsTiffWithAssociatedAlphaAsStraightAlpha) {
  MakeSources({151, 67});
  for (const std::string compression : {"none", "lzw"}) {
    SCOPED_TRACE(compression);
    Run("convert rgba.pam -define tiff:alpha=associated -compress " + compression + " a.tif");
    const LoadedPicture picture = LoadPicture(folder_.PathOf("a.tif"));
    ASSERT_EQ(picture.status, ImageStatus::Done);
    EXPECT_EQ(picture.fileCode, Argb32);

    // The file keeps colours multiplied by alpha, so the fainter a pixel the less of it is known.
    Run("f=a.tif; (" + std::string(kMagick) + ") >decoded");
    const std::vector<uint8_t> bytes = folder_.Read("decoded");
    const std::span<const Pixel> theirs = AsPixels(bytes);
    const std::vector<Pixel> ours = picture.Colours();
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      ASSERT_EQ(ours[i].alpha, theirs[i].alpha) << "pixel " << i;
      // A colour multiplied by 0 is gone, so there is nothing to compare.
      if (ours[i].alpha == 0) continue;
      // One step of a stored value is 255 / alpha steps of the straight colour, and rounding can
      // be off by half of that, plus one for the final rounding. Alpha 255 allows 1, alpha 64
      // allows 3, and alpha 1 allows 129.
      const int tolerance = 1 + 128 / ours[i].alpha;
      for (const auto channel : {&Pixel::red, &Pixel::green, &Pixel::blue}) {
        ASSERT_NEAR(ours[i].*channel, theirs[i].*channel, tolerance)
            << "pixel " << i << " alpha " << int{ours[i].alpha};
      }
    }
  }
}

TEST_F(OracleTest, ReadsBmp) {
  // Grey pictures come back as Indexed8, because BMP stores them through a palette. The palette
  // variant asks for no compression, since run-length files are refused, as RefusesOtherVariants
  // checks.
  ExpectReads(Type::Bmp, "a.bmp",
              {{"ppmtobmp -bpp 24 rgb.ppm >$f", Rgb32},
               {"ppmtobmp -bpp 8 200.ppm >$f", Indexed8},
               {"convert rgb.ppm $f", Rgb32},
               {"convert 200.ppm -type palette -compress none $f", Indexed8},
               {"ffmpeg -i grey.pgm $f", Indexed8}});
}

TEST_F(OracleTest, ReadsGif) {
  // In the plain red picture an LZW string can grow longer than a row of 2000 pixels. The
  // animation must yield its first frame. Interlaced rows come in passes from rows 0, 4, 2 and 1,
  // so low pictures have empty passes: 2 rows arrive as 0, 1; 3 rows as 0, 2, 1; 4 rows as 0, 2,
  // 1, 3.
  ExpectReads(Type::Gif, "a.gif",
              {{"pamtogif 200.ppm >$f", Indexed8},
               {"pamtogif -interlace -comment hello 16.ppm >$f", Indexed8},
               {"pamtogif 2.ppm >$f", Indexed8},
               {"pamtogif -nolzw 200.ppm >$f", Indexed8},
               {"pamtogif -noclear 200.ppm >$f", Indexed8},
               {"convert -size 2000x1500 xc:red $f", Indexed8},
               {"convert -delay 5 -loop 3 4.ppm 200.ppm $f", Indexed8},
               {"ffmpeg -i rgb.ppm $f", Indexed8},
               {"pamcut -height 2 200.ppm | pamtogif -interlace >$f", Indexed8},
               {"pamcut -height 3 200.ppm | pamtogif -interlace >$f", Indexed8},
               {"pamcut -height 4 200.ppm | pamtogif -interlace >$f", Indexed8}});
}

TEST_F(OracleTest, ReadsPcx) {
  // Pictures of 16, 4 and 2 colours, in planes or packed, must all be widened to one index per
  // byte. With -xpos and -ypos the window does not begin at 0, so the size has to come from the
  // difference of its edges.
  ExpectReads(Type::Pcx, "a.pcx",
              {{"ppmtopcx 200.ppm >$f", Indexed8, kNetpbmPcx},
               {"ppmtopcx 16.ppm >$f", Indexed8, kNetpbmPcx},
               {"ppmtopcx -packed 16.ppm >$f", Indexed8, kNetpbmPcx},
               {"ppmtopcx 4.ppm >$f", Indexed8, kNetpbmPcx},
               {"ppmtopcx -packed 4.ppm >$f", Indexed8, kNetpbmPcx},
               {"ppmtopcx -xpos 7 -ypos 3 2.ppm >$f", Indexed8, kNetpbmPcx},
               {"convert 200.ppm -type palette $f", Indexed8},
               {"ffmpeg -i grey.pgm $f", Indexed8}});
}

TEST_F(OracleTest, ReadsJpeg) {
  // The match must be exact, so the reader has to round as djpeg does. The comment of 40000 digits
  // gives a segment length above 32767, which would be negative in a signed 16-bit number. The
  // last picture has 200 x 200 = 40000 blocks, more than the 32767 that one end-of-band run of a
  // progressive file can cover.
  ExpectReads(Type::Jpeg, "a.jpg",
              {{"cjpeg rgb.ppm >$f", Rgb32, kDjpeg},
               {"cjpeg -sample 1x1 -restart 1 rgb.ppm >$f", Rgb32, kDjpeg},
               {"cjpeg -progressive rgb.ppm >$f", Rgb32, kDjpeg},
               {"cjpeg -rgb rgb.ppm >$f", Rgb32, kDjpeg},
               {"cjpeg grey.pgm | wrjpgcom -comment $(printf %040000d 0) >$f", Grey8, kDjpeg},
               {"convert -size 1600x1600 xc:gray -interlace plane $f", Grey8, kDjpeg}});
}

// Colour rows that start on a vector boundary are decoded into a row of the reader's own and copied
// into place, by whole cache lines where they can be; other rows are decoded in place. Each offset
// from a cache line that the pixels allow is tried, and a few others, with rows narrower than a
// line and rows that end past one. The buffer ends where the rows asked for end, and a row more of
// buffer keeps its bytes.
TEST_F(OracleTest, ReadsJpegColoursIntoRowsOfAnyAlignment) {
  // With 2x2 sampling two rows share their chroma, and an odd height leaves the last row without a
  // partner.
  constexpr int kHeight = 5;
  constexpr size_t kCacheLine = 64;
  for (const int width : {1, 2, 7, 10, 16, 151}) {
    MakeSources({width, kHeight});
    Run("cjpeg -sample 2x2 rgb.ppm >a.jpg && djpeg a.jpg | convert - -depth 8 bgra:theirs");
    const std::vector<uint8_t> theirs = folder_.Read("theirs");
    const size_t rowBytes = theirs.size() / kHeight;
    // Tries 0, 1, 2, 3, then 4, 8 and so on up to 60.
    for (size_t offset = 0; offset < kCacheLine;
         offset += offset < sizeof(Pixel) ? 1 : sizeof(Pixel)) {
      for (const int count : {kHeight, 1}) {
        SCOPED_TRACE(testing::Message()
                     << "width " << width << ", offset " << offset << ", " << count << " rows");
        const std::unique_ptr<ImageFile> file =
            CreateImageFile({Type::Jpeg}, folder_.PathOf("a.jpg"));
        ImageFileInfo info;
        ASSERT_EQ(file->Open(OpenMode::Read), ImageStatus::Done);
        ASSERT_EQ(file->ReadInfo(info), ImageStatus::Done);
        constexpr uint8_t kUntouched = 0xA5;
        // Five rows fill the buffer exactly. A single row gets room for two, so that writing past
        // it shows: at width 7 that is 56 bytes, of which 28 may change.
        const size_t size = rowBytes * (count == kHeight ? count : count + 1);
        // Reaching a cache line takes at most 63 bytes, so the extra 64 always leave room for
        // offset and size.
        std::vector<uint8_t> buffer(kCacheLine + offset + size, kUntouched);
        // The outer remainder turns 64 into 0 when the buffer already starts on a line.
        const size_t toLine =
            (kCacheLine - reinterpret_cast<uintptr_t>(buffer.data()) % kCacheLine) % kCacheLine;
        const RowBuffer rows = RowBuffer(buffer).subspan(toLine + offset, size);
        ASSERT_EQ(file->ReadRows(0, count, rows, Argb32), ImageStatus::Done);
        for (size_t i = 0; i < rows.size(); ++i) {
          // Colours read from JPEG as Argb32 have alpha 0, whatever the fourth byte of the other
          // program's output is.
          const uint8_t expected = i >= count * rowBytes ? kUntouched : i % 4 == 3 ? 0 : theirs[i];
          ASSERT_EQ(rows[i], expected) << "byte " << i;
        }
      }
    }
  }
}

TEST_F(OracleTest, ReadsTheFirstFrameOfClips) {
  // Stands in for a decoder but reads the source, not the clip: uncompressed frames must equal it.
  // Alpha is compared as well, because the expected code is Argb32, and must be 0 even where the
  // clip was made as bgra.
  constexpr std::string_view kSourceWithAlphaZero = "convert rgb.ppm -alpha transparent bgra:-";
  const std::string make =
      "ffmpeg -i rgb.ppm -f lavfi -i anullsrc -t 0.1 -c:a pcm_u8 -c:v rawvideo";
  ExpectReads(Type::Avi, "a.avi",
              {{make + " -pix_fmt bgr24 $f", Argb32, kSourceWithAlphaZero},
               {make + " -map 1 -map 0 -pix_fmt bgra $f", Argb32, kSourceWithAlphaZero},
               {make + " -pix_fmt pal8 $f", Indexed8, kFfmpeg}});
}

TEST_F(OracleTest, RefusesOtherVariants) {
  using enum ImageStatus;
  // The file is called f, with no extension, so its name gives no hint of the format. The status
  // tells a file that no format claims from one that was recognised and then refused.
  const std::pair<std::string, ImageStatus> kVariants[] = {
      {"convert rgb.ppm png:f", NoFileBound},
      {"ppmtobmp -bpp 1 2.ppm >f", NotThisFormat},
      {"ppmtobmp -bpp 4 16.ppm >f", NotThisFormat},
      {"ppmtobmp -os2 -bpp 24 rgb.ppm >f", NotThisFormat},
      {"convert rgba.pam bmp:f", NotThisFormat},
      {"convert rgb.ppm -define bmp:subtype=RGB565 bmp:f", NotThisFormat},
      {"convert 200.ppm -type palette -compress rle bmp3:f", NotThisFormat},
      {"convert rgb.ppm -define tiff:tile-geometry=16x16 -compress none tiff:f", TiffBadTag},
      {"convert rgb.ppm -colorspace cmyk -compress none tiff:f", TiffNotAccepted},
      {"convert rgb.ppm -depth 16 -compress none tiff:f", TiffNotAccepted},
      {"convert rgb.ppm -interlace plane -compress none tiff:f", TiffNotAccepted},
      {"convert rgb.ppm -compress rle tiff:f", TiffNotAccepted},
      {"pamtotiff -truecolor -lsb2msb rgb.ppm >f", TiffNotAccepted},
      {"ppmtopcx -24bit rgb.ppm >f", NotThisFormat},
      {"convert rgb.ppm -colorspace cmyk jpeg:f", NotThisFormat},
      {"cjpeg -arithmetic rgb.ppm >f", NotThisFormat}};
  MakeSources({33, 17});
  for (const auto& [command, status] : kVariants) {
    Run(command);
    EXPECT_EQ(LoadPicture(folder_.PathOf("f")).status, status) << command;
  }
}

TEST_F(OracleTest, OthersReadOurTga) {
  // Five codes, packed and unpacked, with three pictures each make 30 files.
  for (const SaveFlags flags : {SaveFlags(), SaveFlags(SaveFlag::Compress)}) {
    for (const PixelCode code : {Indexed8, Grey8, Argb1555, Rgb32, Argb32}) {
      ExpectWrites(Type::Tga, "a.tga", code, flags);
    }
  }
}

TEST_F(OracleTest, OthersReadOurTiff) {
  for (const SaveFlags flags : {SaveFlags(), SaveFlags(SaveFlag::Compress)}) {
    for (const PixelCode code : {Grey8, Rgb32, Argb32})
      ExpectWrites(Type::Tiff, "a.tif", code, flags);
    // The low bytes of our colour map are 0, which a reader that rounds takes for a darker colour.
    ExpectWrites(Type::Tiff, "a.tif", Indexed8, flags, kLibtiff);
  }
}

TEST_F(OracleTest, OthersReadOurBmpGifPcxAndJpeg) {
  // GIF and PCX are each given to two independent programs.
  ExpectWrites(Type::Bmp, "a.bmp", Indexed8, {});
  ExpectWrites(Type::Bmp, "a.bmp", Rgb32, {});
  ExpectWrites(Type::Gif, "a.gif", Indexed8, {});
  ExpectWrites(Type::Gif, "a.gif", Indexed8, {}, kNetpbmGif);
  ExpectWrites(Type::Pcx, "a.pcx", Indexed8, {});
  ExpectWrites(Type::Pcx, "a.pcx", Indexed8, {}, kNetpbmPcx);
  ExpectWrites(Type::Jpeg, "a.jpg", Rgb32, {}, kDjpeg);
  ExpectWrites(Type::Jpeg, "a.jpg", Grey8, {}, kDjpeg);
}

TEST_F(OracleTest, OurJpegIsWhatCjpegMakesAtQuality95) {
  const PixelSize size{151, 67};
  MakeSources(size);
  // The files are compared byte for byte, so tables, sampling and headers must agree too. That
  // needs the same input on both sides: MakeSources builds its picture from the same size and code
  // as the one written below.
  Run("cjpeg -quality 95 -baseline rgb.ppm >theirs.jpg");
  ASSERT_EQ(WritePicture(*CreateImageFile({Type::Jpeg}, folder_.PathOf("ours.jpg")),
                         MakeTestPicture(size, Argb32), Rgb32),
            ImageStatus::Done);
  EXPECT_EQ(folder_.Read("ours.jpg"), folder_.Read("theirs.jpg"));
}

TEST_F(OracleTest, OthersUnderstandOurGifOptions) {
  const TestPicture picture = MakeTestPicture({20, 10}, Indexed8, Content::Flat);
  GifImageFile file(folder_.PathOf("a.gif"));
  // The colour of the first pixel becomes transparent, so identify must say that the picture is
  // not opaque.
  file.SetWriteOptions({.transparentColour = picture.Colours()[0], .loopCount = 3, .delay = 25});
  ASSERT_EQ(WritePicture(file, picture, Indexed8), ImageStatus::Done);
  Run("identify -format '%T %[opaque] ' a.gif >facts; identify -verbose a.gif | grep Iter >>facts");
  // The first command ends in a space and no newline, and the line from grep is indented by two,
  // which makes the three spaces in the middle.
  EXPECT_EQ(ReadText("facts"), "25 false   Iterations: 4\n") << "the first showing and three more";
}

}  // namespace
}  // namespace loomcast
