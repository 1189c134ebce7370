/*
 * Makes a mono 16-bit wave file out of filtered random noise. The header states the data's size,
 * so the number of samples is settled before anything is written. The generator keeps its default
 * seed, so a sound comes out the same on each run.
 */
#include "tools/samples/sound.h"

#include <cmath>
#include <random>

#include "engine/core/file_stream.h"
#include "engine/core/numeric.h"

namespace loomcast::samples {
namespace {

constexpr uint32_t kSampleRate = 22050;
constexpr uint16_t kSampleBytes = 2;

void WriteWaveHeader(ByteStream& stream, uint32_t dataBytes) {
  constexpr uint32_t kRestOfHeader = 36, kFormatBytes = 16;
  constexpr uint16_t kPcm = 1, kChannels = 1;
  stream.Write(AsBytes("RIFF"));
  // Counts what follows this field: Whoosh has 19845 samples, so 39690 bytes of data and 39726
  // here.
  stream.WriteUInt32(kRestOfHeader + dataBytes);
  stream.Write(AsBytes("WAVEfmt "));
  stream.WriteUInt32(kFormatBytes);
  stream.WriteUInt16(kPcm);
  stream.WriteUInt16(kChannels);
  stream.WriteUInt32(kSampleRate);
  stream.WriteUInt32(kSampleRate * kSampleBytes);
  stream.WriteUInt16(kSampleBytes);
  stream.WriteUInt16(8 * kSampleBytes);
  stream.Write(AsBytes("data"));
  stream.WriteUInt32(dataBytes);
}

}  // namespace

bool WriteSound(const Sound& sound, std::string_view path) {
  FileStream stream;
  if (!stream.Create(path)) return false;
  const int count = Round(sound.seconds * kSampleRate);
  WriteWaveHeader(stream, count * kSampleBytes);

  std::minstd_rand random;
  double filtered = 0;
  for (int i = 0; i < count; ++i) {
    const double swell = std::sin(kPi * i / count);
    const double noise = 2.0 * static_cast<double>(random()) / std::minstd_rand::max() - 1;
    // A low-pass step whose share stays between 0 and 1, so `filtered` never leaves -1 to 1 and
    // the sample stays within 14000.
    filtered += (noise - filtered) * sound.brightness * swell;
    stream.WriteInt16(Round<int16_t>(14000 * swell * swell * filtered));
  }
  return stream.Close();
}

}  // namespace loomcast::samples
