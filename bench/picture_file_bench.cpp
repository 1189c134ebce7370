// Decoding speed against the usual libraries. Both sides go from a file name to pixels of the same
// depth, in memory that they already have; against stb_image, which always allocates, so do we.

#include <gif_lib.h>
#include <malloc.h>
#include <stb/stb_image.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <random>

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

enum class Subject { Photo, Slide };

/// A photo is smooth with some grain; a slide is flat panels with lines of small marks.
TestPicture MakeSubject(Subject subject, PixelCode fileCode) {
  TestPicture picture{{kSide, kSide}, FilePixelFormat(fileCode).ToMemoryPixelFormat()};
  std::minstd_rand random;
  const int channels = picture.format.BytesPerPixel();
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const bool isMark = y % 64 < 24 && x % 1024 > 200 && (x / 3 * 2654435761u + y / 4) % 7 < 2;
      for (int channel = 0; channel < channels; ++channel) {
        const double wave = std::sin(x / (90.0 + 20 * channel)) * std::cos(y / 130.0 + channel);
        const int photo = static_cast<int>(124 + 120 * wave) + static_cast<int>(random() % 6);
        const int slide = isMark ? 10 : 250 - 40 * channel * (x / 1024) - 20 * (y / 700);
        picture.bytes.push_back(static_cast<uint8_t>(subject == Subject::Photo ? photo : slide));
      }
    }
  }
  return picture;
}

std::vector<uint8_t> referencePixels(sizeof(Pixel) * kSide * kSide);

void DecodeWithGiflib(const char* path) {
  GifFileType* gif = DGifOpenFileName(path, nullptr);
  GifRecordType record;
  Require(gif && DGifGetRecordType(gif, &record) && DGifGetImageDesc(gif) &&
              DGifGetLine(gif, referencePixels.data(), kSide * kSide),
          "giflib decodes");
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
  int width, height, channels;
  stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 4);
  Require(pixels != nullptr, "stb_image decodes");
  stbi_image_free(pixels);
}

void DecodeWithLibjpeg(const char* path) {
  FILE* file = std::fopen(path, "rb");
  jpeg_error_mgr errors;
  jpeg_decompress_struct jpeg;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_stdio_src(&jpeg, file);
  jpeg_read_header(&jpeg, TRUE);
  if (jpeg.num_components == 3) jpeg.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&jpeg);
  while (jpeg.output_scanline < kSide) {
    JSAMPROW row = &referencePixels[size_t{jpeg.output_scanline} * kSide * jpeg.output_components];
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_destroy_decompress(&jpeg);
  std::fclose(file);
}

struct Case {
  std::string name;
  Type type;
  PixelCode code;
  SaveFlags flags{};
  /// A command that turns the file `ours` into `picture`, the way another program would store it.
  std::string repack = "mv ours picture";
};

void CompareDecoding(const Case& test, double limit, void (*reference)(const char*)) {
  for (const Subject subject : {Subject::Photo, Subject::Slide}) {
    const TempFolder folder;
    const TestPicture picture = MakeSubject(subject, test.type == Type::Jpeg ? Rgb32 : test.code);
    const ImageStatus written = WritePicture(*CreateImageFile({test.type}, folder.PathOf("ours")),
                                             picture, test.code, test.flags);
    const std::string command = "cd '" + folder.NativePathOf("") + "' && " + test.repack;
    Require(written == ImageStatus::Done && std::system(command.c_str()) == 0, "the file is made");

    // stb_image has no indexed output, so there we expand to colours too.
    const bool againstStb = reference == DecodeWithStb;
    const LoadFormat format = againstStb ? LoadFormat::KeepCurrent : LoadFormat::FromFile;
    Bitmap bitmap(folder.PathOf("picture"));
    const std::string nativePath = folder.NativePathOf("picture");
    Compare(
        test.name + (subject == Subject::Photo ? ", photo" : ", slide"), limit,
        [&] {
          if (againstStb)
            Require(bitmap.ReallocateBitmap({}, Argb32) == ImageStatus::Done, "emptied");
          Require(bitmap.LoadFromSourceFile(nullptr, format) == ImageStatus::Done, "we decode");
        },
        [&] { reference(nativePath.c_str()); });
  }
}

}  // namespace

BENCH(Gif) { CompareDecoding({"GIF / giflib", Type::Gif, Indexed8}, 0.7, DecodeWithGiflib); }

BENCH(Tiff) {
  const std::string strips = "tiffcp -c lzw:2 -r 64 ours picture 2>/dev/null";
  for (const Case& test :
       {Case{"LZW TIFF palette / libtiff", Type::Tiff, Indexed8, SaveFlag::Compress},
        Case{"LZW TIFF grey, long strips / libtiff", Type::Tiff, Grey8, {}, strips},
        Case{"LZW TIFF RGB / libtiff", Type::Tiff, Rgb32, SaveFlag::Compress},
        Case{"LZW TIFF RGBA, long strips / libtiff", Type::Tiff, Argb32, {}, strips}}) {
    CompareDecoding(test, 1.0, DecodeWithLibtiff);
  }
}

BENCH(TgaAndBmp) {
  // Freed pictures stay in the heap, or both sides would mostly be timing page faults.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  for (const Case& test :
       {Case{"TGA 24 / stb_image", Type::Tga, Rgb32}, Case{"TGA 32 / stb_image", Type::Tga, Argb32},
        Case{"TGA 24 packed / stb_image", Type::Tga, Rgb32, SaveFlag::Compress},
        Case{"BMP 8 / stb_image", Type::Bmp, Indexed8},
        Case{"BMP 24 / stb_image", Type::Bmp, Rgb32}}) {
    CompareDecoding(test, 1.0, DecodeWithStb);
  }
}

BENCH(Jpeg) {
  CompareDecoding({"JPEG colour / libjpeg", Type::Jpeg, Rgb32}, 1.15, DecodeWithLibjpeg);
  CompareDecoding({"JPEG grey / libjpeg", Type::Jpeg, Grey8}, 1.15, DecodeWithLibjpeg);
}

}  // namespace loomcast::bench
