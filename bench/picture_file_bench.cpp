// Decoding speed against the usual libraries, each called the fastest way it offers. Both sides go
// from a file name to pixels of the same depth and byte order; where the reference gives another
// order, our side pays for swapping into it. Against stb_image, which always allocates, so do we.

#include <gif_lib.h>
#include <malloc.h>
#include <stb/stb_image.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

// This header needs <cstdio> first.
#include <jpeglib.h>

#include "bench/bench.h"
#include "engine/image/bitmap.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast::bench {
namespace {

using enum PixelCode;
using Type = ImageFileTypeCode;

constexpr int kSide = 2048;

/// Freed pictures stay in the heap, or both sides would mostly be timing page faults. It is set
/// before anything is allocated, so that no case finds the heap in another state than the next.
[[maybe_unused]] const bool kHeapKeepsPictures =
    mallopt(M_MMAP_THRESHOLD, 32 << 20) && mallopt(M_TRIM_THRESHOLD, 256 << 20);

/// The first two are drawn here: smooth waves with some grain, and flat panels with lines of small
/// marks. The other two are ImageMagick's own pictures, scaled up: its rose with film grain, and
/// its logo by whole pixels, as a screenshot would be.
enum class Subject { Smooth, Slide, Photograph, Screenshot };

constexpr std::pair<Subject, std::string_view> kSubjects[] = {
    {Subject::Smooth, "smooth"},
    {Subject::Slide, "slide"},
    {Subject::Photograph, "photograph"},
    {Subject::Screenshot, "screenshot"},
};

TestPicture DrawSubject(Subject subject, PixelCode fileCode) {
  TestPicture picture{{kSide, kSide}, FilePixelFormat(fileCode).ToMemoryPixelFormat()};
  std::minstd_rand random;
  const int channels = picture.format.BytesPerPixel();
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const bool isMark = y % 64 < 24 && x % 1024 > 200 && (x / 3 * 2654435761u + y / 4) % 7 < 2;
      for (int channel = 0; channel < channels; ++channel) {
        const double wave = std::sin(x / (90.0 + 20 * channel)) * std::cos(y / 130.0 + channel);
        const int smooth = static_cast<int>(124 + 120 * wave) + static_cast<int>(random() % 6);
        const int slide = isMark ? 10 : 250 - 40 * channel * (x / 1024) - 20 * (y / 700);
        picture.bytes.push_back(static_cast<uint8_t>(subject == Subject::Smooth ? smooth : slide));
      }
    }
  }
  return picture;
}

/// ImageMagick's arguments that give the picture of `subject` pixels of the kind `code`.
std::string MagickPicture(Subject subject, PixelCode code) {
  const std::string side = std::to_string(kSide);
  std::string arguments =
      subject == Subject::Photograph
          ? "rose: -resize " + side + 'x' + side + "! -attenuate 0.4 +noise Gaussian"
          : "logo: -sample " + side + 'x' + side + '!';
  switch (code) {
    case Indexed8:
      return arguments + " -dither FloydSteinberg -colors 256 -type Palette";
    case Grey8:
      return arguments + " -colorspace Gray -type Grayscale";
    case Argb32:
      // The alpha follows the brightness, so that it is as varied as the colours.
      return arguments + " \\( +clone -colorspace Gray \\) -compose CopyOpacity -composite" +
             " -type TrueColorAlpha";
    default:
      return arguments + " -type TrueColor";
  }
}

/// The reference's output. It has room for any of the pictures. Both are made at the start, with
/// everything else that lasts, so that they leave the heap as they found it for each case.
std::vector<uint8_t> referencePixels(sizeof(Pixel) * kSide * kSide);
std::vector<uint32_t> referenceColours(size_t{kSide} * kSide);
/// The file that a reference decodes from memory.
std::vector<uint8_t> wholeFile(64 << 20);

/// The whole file, read in one call into memory that is kept.
std::span<const uint8_t> ReadWholeFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  Require(file != nullptr, "opening the file");
  const size_t size = std::fread(wholeFile.data(), 1, wholeFile.size(), file);
  std::fclose(file);
  Require(size < wholeFile.size(), "reading the whole file");
  return {wholeFile.data(), size};
}

/// Passes over the extensions before the first picture, and decodes that.
GifFileType* OpenAndDecodeGif(const char* path) {
  GifFileType* gif = DGifOpenFileName(path, nullptr);
  Require(gif != nullptr, "giflib opens");
  GifRecordType record;
  while (Require(DGifGetRecordType(gif, &record), "giflib reads"),
         record == EXTENSION_RECORD_TYPE) {
    int code;
    GifByteType* block;
    Require(DGifGetExtension(gif, &code, &block), "giflib reads");
    while (block) Require(DGifGetExtensionNext(gif, &block), "giflib reads");
  }
  Require(record == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) &&
              DGifGetLine(gif, referencePixels.data(), kSide * kSide),
          "giflib decodes");
  return gif;
}

void DecodeWithGiflib(const char* path) { DGifCloseFile(OpenAndDecodeGif(path), nullptr); }

/// giflib gives indices; its colour map turns them into our byte order.
void DecodeToColoursWithGiflib(const char* path) {
  GifFileType* gif = OpenAndDecodeGif(path);
  const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  Require(map != nullptr, "a colour map");
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < map->ColorCount; ++i) {
    const GifColorType entry = map->Colors[i];
    colours[i] = 0xFF000000u | entry.Red << 16 | entry.Green << 8 | entry.Blue;
  }
  for (size_t i = 0; i < referenceColours.size(); ++i) {
    referenceColours[i] = colours[referencePixels[i]];
  }
  KeepResult(referenceColours.data());
  DGifCloseFile(gif, nullptr);
}

/// Whole strips straight into place are libtiff's fastest way. Three samples have to go through
/// its conversion to come out as four bytes.
void DecodeWithLibtiff(const char* path) {
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(path, "r");
  uint16_t samples = 0;
  Require(tiff && TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples), "libtiff opens");
  if (samples == 3) {
    Require(TIFFReadRGBAImageOriented(tiff, kSide, kSide,
                                      reinterpret_cast<uint32_t*>(referencePixels.data()),
                                      ORIENTATION_TOPLEFT),
            "libtiff decodes");
  } else {
    for (size_t strip = 0, done = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
      const tmsize_t size = TIFFReadEncodedStrip(tiff, strip, &referencePixels[done], -1);
      Require(size > 0, "libtiff decodes");
      done += size;
    }
  }
  TIFFClose(tiff);
}

void DecodeWithStb(const char* path) {
  const std::span<const uint8_t> file = ReadWholeFile(path);
  int width, height, channels;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                          &height, &channels, 4);
  Require(pixels != nullptr, "stb_image decodes");
  stbi_image_free(pixels);
}

/// Decodes into `pixels`, which has room for the picture at the file's depth.
void DecodeWithLibjpeg(const char* path, RowBuffer pixels) {
  const std::span<const uint8_t> file = ReadWholeFile(path);
  jpeg_error_mgr errors;
  jpeg_decompress_struct jpeg;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), file.size());
  jpeg_read_header(&jpeg, TRUE);
  if (jpeg.num_components == 3) jpeg.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&jpeg);
  Require(pixels.size() == size_t{kSide} * kSide * jpeg.output_components, "room for the picture");
  while (jpeg.output_scanline < kSide) {
    JSAMPROW row = &pixels[size_t{jpeg.output_scanline} * kSide * jpeg.output_components];
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_destroy_decompress(&jpeg);
}

/// Red and blue swap places in every 32-bit pixel of `words`, one word or a vector of them.
template <typename Words>
Words SwappedRedAndBlue(Words words) {
  return (words & 0xFF00FF00u) | (words >> 16 & 0xFFu) | (words & 0xFFu) << 16;
}

/// We give blue first. The swap works on four pixels at a time, as a user's vector code would: the
/// compiler does not make vector operations of a loop over single words at this optimisation.
void SwapRedAndBlue(Bitmap& bitmap) {
  using Words = uint32_t __attribute__((vector_size(16)));
  for (int y = 0; y < bitmap.GetSize().height; ++y) {
    const RowBuffer row = bitmap.RowAddress(y);
    size_t x = 0;
    for (; x + sizeof(Words) <= row.size(); x += sizeof(Words)) {
      Words words;
      std::memcpy(&words, &row[x], sizeof words);
      words = SwappedRedAndBlue(words);
      std::memcpy(&row[x], &words, sizeof words);
    }
    for (; x + sizeof(uint32_t) <= row.size(); x += sizeof(uint32_t)) {
      uint32_t word;
      std::memcpy(&word, &row[x], sizeof word);
      word = SwappedRedAndBlue(word);
      std::memcpy(&row[x], &word, sizeof word);
    }
  }
}

struct Case {
  std::string name;
  Type type;
  PixelCode code;
  void (*reference)(const char*) = nullptr;
  /// In place of `reference`, one that decodes into the memory that our side decodes into, so that
  /// both write to rows of the same alignment on the same pages.
  void (*referenceIntoOurs)(const char*, RowBuffer) = nullptr;
  double limit = 1.0;
  /// On the photograph, where it differs.
  double photographLimit = limit;
  SaveFlags flags{};
  /// A command that turns the file `ours` into `picture`, the way another program would store it.
  std::string repack = "mv ours picture";
  /// ImageMagick's output options for such a file, ending in the file's format.
  std::string magick;
  /// Our side decodes to 32-bit colours, not to the file's depth.
  bool toColours = false;
  /// The reference puts red first, so our side swaps its colours into that order.
  bool redFirst = false;
  /// How long both sides take turns.
  Seconds duration = kMinimumDuration;
};

void MakeFile(const Case& test, Subject subject, const TempFolder& folder) {
  const std::string cd = "cd '" + folder.NativePathOf("") + "' && ";
  std::string command;
  if (subject == Subject::Smooth || subject == Subject::Slide) {
    const TestPicture picture = DrawSubject(subject, test.type == Type::Jpeg ? Rgb32 : test.code);
    const ImageStatus written = WritePicture(*CreateImageFile({test.type}, folder.PathOf("ours")),
                                             picture, test.code, test.flags);
    Require(written == ImageStatus::Done, "our file is written");
    command = cd + test.repack;
  } else {
    command = cd + "convert " + MagickPicture(subject, test.code) + ' ' + test.magick + ":picture";
  }
  Require(std::system(command.c_str()) == 0, "the file is made");
}

void CompareDecoding(const Case& test) {
  for (const auto& [subject, subjectName] : kSubjects) {
    const TempFolder folder;
    MakeFile(test, subject, folder);

    const bool toColours = test.toColours || test.reference == DecodeWithStb;
    const LoadFormat format = toColours ? LoadFormat::KeepCurrent : LoadFormat::FromFile;
    Bitmap bitmap(folder.PathOf("picture"));
    const std::string nativePath = folder.NativePathOf("picture");
    // A reference that decodes into our pixels needs them there before its first turn.
    if (test.referenceIntoOurs) {
      Require(bitmap.LoadFromSourceFile(nullptr, format) == ImageStatus::Done, "we decode");
    }
    Compare(
        test.name + ", " + std::string(subjectName),
        subject == Subject::Photograph ? test.photographLimit : test.limit,
        [&] {
          if (toColours) {
            Require(bitmap.ReallocateBitmap({}, Argb32) == ImageStatus::Done, "emptied");
          }
          Require(bitmap.LoadFromSourceFile(nullptr, format) == ImageStatus::Done, "we decode");
          if (test.redFirst) SwapRedAndBlue(bitmap);
        },
        [&] {
          if (test.referenceIntoOurs) {
            test.referenceIntoOurs(nativePath.c_str(), bitmap.GetPixelBuffer());
          } else {
            test.reference(nativePath.c_str());
          }
        },
        test.duration);
  }
}

}  // namespace

BENCH(Gif) {
  CompareDecoding({.name = "GIF / giflib",
                   .type = Type::Gif,
                   .code = Indexed8,
                   .reference = DecodeWithGiflib,
                   .limit = 0.7,
                   .magick = "gif"});
  // Where giflib leaves the colour map to its caller, we must be much faster.
  CompareDecoding({.name = "GIF to 32 bits / giflib and its colour map",
                   .type = Type::Gif,
                   .code = Indexed8,
                   .reference = DecodeToColoursWithGiflib,
                   .photographLimit = 0.5,
                   .magick = "gif",
                   .toColours = true});
}

BENCH(Tiff) {
  const auto lzw = [](std::string name, PixelCode code, SaveFlags flags, std::string repack,
                      std::string magick) {
    return Case{.name = std::move(name),
                .type = Type::Tiff,
                .code = code,
                .reference = DecodeWithLibtiff,
                .flags = flags,
                .repack = std::move(repack),
                .magick = "-compress LZW " + std::move(magick) + " tiff",
                .redFirst = code == Rgb32 || code == Argb32};
  };
  const std::string ownStrips = "-define tiff:predictor=2";
  const std::string longStrips = "-define tiff:predictor=2 -define tiff:rows-per-strip=64";
  const std::string plainStrips = "-define tiff:predictor=1 -define tiff:rows-per-strip=64";
  for (const Case& test : {
           lzw("LZW TIFF palette / libtiff", Indexed8, SaveFlag::Compress, "mv ours picture",
               "-define tiff:predictor=1"),
           lzw("LZW TIFF grey, long strips / libtiff", Grey8, {},
               "tiffcp -c lzw:2 -r 64 ours picture 2>/dev/null", longStrips),
           lzw("LZW TIFF RGB / libtiff", Rgb32, SaveFlag::Compress, "mv ours picture", ownStrips),
           lzw("LZW TIFF RGB, long strips, no predictor / libtiff", Rgb32, {},
               "tiffcp -c lzw -r 64 ours picture 2>/dev/null", plainStrips),
           lzw("LZW TIFF RGBA, long strips / libtiff", Argb32, {},
               "tiffcp -c lzw:2 -r 64 ours picture 2>/dev/null", longStrips),
       }) {
    CompareDecoding(test);
  }
}

BENCH(TgaAndBmp) {
  const auto stb = [](std::string name, Type type, PixelCode code, SaveFlags flags,
                      std::string magick) {
    return Case{.name = std::move(name) + " / stb_image from memory",
                .type = type,
                .code = code,
                .reference = DecodeWithStb,
                .flags = flags,
                .magick = std::move(magick),
                .redFirst = true};
  };
  for (const Case& test : {
           stb("TGA 24", Type::Tga, Rgb32, {}, "-compress None tga"),
           stb("TGA 32", Type::Tga, Argb32, {}, "-compress None tga"),
           stb("TGA 24 packed", Type::Tga, Rgb32, SaveFlag::Compress, "-compress RLE tga"),
           stb("BMP 8", Type::Bmp, Indexed8, {}, "-compress None bmp3"),
           stb("BMP 24", Type::Bmp, Rgb32, {}, "-compress None bmp3"),
       }) {
    CompareDecoding(test);
  }
}

BENCH(Jpeg) {
  // The same library decodes on both sides, so whatever is more is ours: a few per cent, about as
  // much as the clock of a busy machine wanders in a second. A few seconds of turns find both
  // sides at their best.
  constexpr Seconds kDuration{3.0};
  for (const PixelCode code : {Rgb32, Grey8}) {
    CompareDecoding({.name = std::string("JPEG ") + (code == Rgb32 ? "colour" : "grey") +
                             " / libjpeg from memory",
                     .type = Type::Jpeg,
                     .code = code,
                     .referenceIntoOurs = DecodeWithLibjpeg,
                     .limit = 1.05,
                     .magick = "-quality 90 jpg",
                     .duration = kDuration});
  }
}

}  // namespace loomcast::bench
