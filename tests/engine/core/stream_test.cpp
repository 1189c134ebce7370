/*
 * Drives the file stream and the memory stream through the same reads and writes and compares them
 * with plain byte vectors. The random tests keep their own position next to the stream's and
 * compare the two after each operation; fixed seeds make a failure repeat. Later tests cover the
 * end of the data, failing writes, bit fields, non-finite numbers and lines. One test pins a
 * difference: a file lets a reader seek to its very end, a memory stream does not.
 */
#include <gmock/gmock.h>

#include <random>
#include <vector>

#include "engine/core/file_stream.h"
#include "engine/core/memory_stream.h"
#include "engine/core/stop_flag.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

constexpr size_t kLongRun = 3 * FileStream::kBufferSize;

Bytes Noise(size_t size, std::mt19937& random) {
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

/// Runs `check` on a file stream and on a memory stream over `bytes`.
void ReadBothWays(const Bytes& bytes, auto check) {
  // Declared before the file stream, so the stream is destroyed first and the folder after it.
  const TempFolder folder;
  FileStream file;
  ASSERT_TRUE(file.OpenRead(folder.Write("data", bytes)));
  check(file);
  MemoryStream memory(bytes);
  check(memory);
}

TEST(Streams, ReadTheSameBytesAcrossBufferBoundaries) {
  std::mt19937 noise(1);
  // Three bytes beyond five buffers, so the last buffer is only partly filled and the length is no
  // multiple of four.
  const Bytes bytes = Noise(5 * FileStream::kBufferSize + 3, noise);
  const auto size = static_cast<int64_t>(bytes.size());
  ReadBothWays(bytes, [&](ByteStream& stream) {
    std::mt19937 random(2);
    int64_t position = 0;
    for (int step = 0; step < 3000; ++step) {
      // A seek is forced when fewer than four bytes remain, so the integer read below always finds
      // all its bytes.
      if (position + 4 > size || random() % 4 == 0) {
        // Half the seeks go anywhere, and half go back nine bytes, which usually stays near the
        // bytes just read but at times crosses a buffer's start.
        const int64_t target =
            random() % 2 ? random() % (size - 4) : std::max<int64_t>(position - 9, 0);
        const auto origin = static_cast<SeekOrigin>(random() % 3);
        const int64_t bases[] = {0, position, size};
        // The offset is counted from the drawn origin, so all three origins lead to the same
        // place: from position 100 to target 91 it is 91, -9 or 91 - size.
        ASSERT_TRUE(stream.SeekRead(target - bases[ToUnderlying(origin)], origin));
        position = target;
      }
      const uint8_t* expected = &bytes[position];
      if (random() % 2) {
        ASSERT_EQ(stream.ReadUInt32(),
                  expected[0] | expected[1] << 8 | expected[2] << 16 | uint32_t{expected[3]} << 24);
        position += 4;
      } else {
        // Seven runs in eight stay below 300 bytes and the rest may span several buffers. A run
        // can be empty, and reading it must succeed too.
        Bytes run(std::min<int64_t>(random() % (random() % 8 ? 300 : kLongRun), size - position));
        ASSERT_TRUE(stream.Read(run));
        ASSERT_TRUE(std::equal(run.begin(), run.end(), expected));
        position += run.size();
      }
      ASSERT_EQ(stream.TellRead(), position);
      ASSERT_EQ(stream.Remaining(), size - position);
    }
  });
}

TEST(Streams, WriteTheSameBytesAcrossBufferBoundaries) {
  const TempFolder folder;
  FileStream file;
  ASSERT_TRUE(file.Create(folder.PathOf("data")));
  MemoryStream memory;
  Bytes model;
  std::mt19937 random(3);
  size_t position = 0;
  for (int step = 0; step < 200; ++step) {
    const bool seeks = random() % 4 == 0;
    // May land up to nine bytes past the end, which leaves a gap before the next run.
    if (seeks) position = random() % (model.size() + 10);
    const Bytes run = Noise(1 + random() % (random() % 8 ? 300 : kLongRun), random);
    // Grows the model only when the run ends past it. New bytes are zero, so both streams must
    // fill a gap with zeros to match.
    model.resize(std::max(model.size(), position + run.size()));
    std::ranges::copy(run, model.begin() + position);
    for (ByteStream* stream : std::initializer_list<ByteStream*>{&file, &memory}) {
      // Aims one byte before the start. The refused seek must not move the write position, because
      // a step without a seek of its own writes straight on from there.
      ASSERT_FALSE(stream->SeekWrite(-stream->TellWrite() - 1, SeekOrigin::Current) && seeks);
      ASSERT_TRUE(!seeks || stream->SeekWrite(position));
      ASSERT_TRUE(stream->Write(run));
      ASSERT_EQ(stream->TellWrite(), std::ssize(run) + static_cast<int64_t>(position));
      ASSERT_EQ(stream->Length(), std::ssize(model));
    }
    position += run.size();
  }
  // Closing comes before reading back, since buffered bytes may reach the disk only then.
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(folder.Read("data") == model);
  EXPECT_TRUE(std::ranges::equal(memory.WrittenBytes(), model));
}

TEST(Streams, PastTheEndComeZerosAndAnErrorThatASeekClears) {
  ReadBothWays({1, 2, 3}, [](ByteStream& stream) {
    std::array<uint8_t, 5> bytes;
    // Filled with a value other than zero, so the zeros expected below must come from the stream.
    bytes.fill(0xEE);
    EXPECT_FALSE(stream.Read(bytes));
    EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 0, 0));
    ASSERT_TRUE(stream.SeekRead(0));
    EXPECT_EQ(stream.ReadInt32(), 0x030201);
    EXPECT_TRUE(stream.Error());
    EXPECT_EQ(stream.ReadByte(), 0);
    EXPECT_FALSE(stream.SeekRead(-1));
    // Even if the failed reads had counted all five bytes they asked for, six back would lie
    // before the start.
    EXPECT_FALSE(stream.SeekRead(-6, SeekOrigin::Current));
    EXPECT_FALSE(stream.SeekRead(-4, SeekOrigin::End));
    EXPECT_TRUE(stream.Error());
    EXPECT_TRUE(stream.SeekRead(-2, SeekOrigin::End));
    EXPECT_EQ(stream.ReadUInt16(), 0x0302);
    EXPECT_FALSE(stream.Error());
  });
}

TEST(Streams, OnlyAFileSeeksToItsEnd) {
  ReadBothWays({1, 2, 3}, [](ByteStream& stream) {
    const bool isFile = dynamic_cast<FileStream*>(&stream) != nullptr;
    EXPECT_EQ(stream.SeekRead(3), isFile);
    EXPECT_EQ(stream.SeekRead(0, SeekOrigin::End), isFile);
  });
}

TEST(Streams, AFailedWriteSaysSo) {
  MemoryStream memory;
  {
    const ScopedAllocationFailure failure(1);
    EXPECT_FALSE(memory.WriteInt32(1));
  }
  // Clears the global flag, so that one raised during the failed allocation does not reach later
  // tests.
  EngineStopFlag::Clear();
  EXPECT_TRUE(memory.Error());
  EXPECT_EQ(memory.Length(), 0);

  FileStream file;
  EXPECT_FALSE(file.Create("Q:\\nowhere"));
  EXPECT_FALSE(file.WriteByte(1));
  EXPECT_FALSE(file.Close());
#ifndef _WIN32
  ASSERT_TRUE(file.Create("\\dev\\full"));
  // The byte fits the buffer, so the write succeeds; the full device refuses it only when closing
  // flushes it.
  EXPECT_TRUE(file.WriteByte(1));
  EXPECT_FALSE(file.Close());
#endif
}

TEST(Streams, PackBitFieldsIntoWords) {
  MemoryStream writer;
  // 43 needs six bits and the field has five, which hold 11. The next field puts 1 at bit 5, worth
  // 32, so the low byte is 0x2B.
  writer.WriteBits(0, 5, 11 + 32);
  writer.WriteBits(5, 3, 1);
  EXPECT_EQ(writer.Length(), 0);
  writer.WriteBits(8, 8, 197);
  writer.WriteInt16(-2);
  writer.WriteDouble(0.5);
  EXPECT_THAT(writer.WrittenBytes(),
              ElementsAre(0x2B, 0xC5, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F));

  MemoryStream reader(writer.WrittenBytes());
  // Braces evaluate from left to right, which keeps the reads in stream order; function arguments
  // would not promise that.
  const int fields[] = {reader.ReadBits(0, 5), reader.ReadBits(5, 3), reader.ReadBits(8, 8)};
  EXPECT_THAT(fields, ElementsAre(11, 1, 197));
  EXPECT_EQ(reader.ReadInt16(), -2);
  EXPECT_EQ(reader.ReadDouble(), 0.5);
}

TEST(Streams, RepairNumbersThatAreNotFinite) {
  const struct {
    uint32_t bits;
    bool badAsFloat, badInVector;
  } cases[] = {{0x3F800000, false, false},
               {0x7F800000, true, true},
               {0xFF800000, true, true},
               {0xFFC00000, true, true},
               {0x7FC00000, true, false}};
  for (const auto& [bits, badAsFloat, badInVector] : cases) {
    MemoryStream writer;
    for (uint32_t word : {bits, 0x40000000u, bits, 0x40000000u}) writer.WriteUInt32(word);
    MemoryStream reader(writer.WrittenBytes());
    EXPECT_EQ(reader.ReadFloat(), badAsFloat ? 0 : 1);
    // The vector takes words two to four, so the odd value is y. Expecting z as 0 shows that one
    // bad component clears its neighbours as well.
    EXPECT_EQ(reader.ReadVector().z, badInVector ? 0 : 2);
    EXPECT_EQ(reader.LoadWarningFlags().Has(LoadWarning::BadFloat), badAsFloat);
    EXPECT_EQ(reader.LoadWarningFlags().Has(LoadWarning::BadVector), badInVector);
  }
}

TEST(Streams, ReadLines) {
  // The length is given because the text holds a zero byte, which ends a line as a newline does
  // but is not returned.
  MemoryStream plain(AsBytes({"ab\ncdefgh\0ij", 12}));
  EXPECT_EQ(plain.ReadLine(4), "ab\n");
  EXPECT_EQ(plain.ReadLine(4), "cdef");
  EXPECT_EQ(plain.ReadLine(4), "gh");
  EXPECT_FALSE(plain.Error());
  EXPECT_EQ(plain.ReadLine(4), "ij");
  EXPECT_TRUE(plain.Error());

  MemoryStream complemented(AsBytes("\x9E\x9D\xF5\x9C"));
  complemented.SetTextEncoding(TextEncoding::Complemented);
  EXPECT_EQ(complemented.ReadLine(80), "ab\n");
  EXPECT_EQ(complemented.ReadLine(80), "c");
}

}  // namespace
}  // namespace loomcast
