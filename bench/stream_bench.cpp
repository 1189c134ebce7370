#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "engine/core/file_stream.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast::bench {
namespace {

constexpr int kRecords = 400'000;
/// A byte, two, four and four more: the little-endian fields of a record.
constexpr size_t kRecordSize = 11;

void WriteRecords(const std::string& path) {
  FileStream stream;
  Require(stream.Create(path), "creating the file");
  for (int i = 0; i < kRecords; ++i) {
    stream.WriteByte(static_cast<uint8_t>(i));
    stream.WriteUInt16(static_cast<uint16_t>(i));
    stream.WriteInt32(i);
    stream.WriteFloat(static_cast<float>(i));
  }
  Require(stream.Close(), "writing the file");
}

double SumByStream(const std::string& path) {
  FileStream stream;
  Require(stream.OpenRead(path), "opening the stream");
  double sum = 0;
  for (int i = 0; i < kRecords; ++i) {
    sum += stream.ReadByte();
    sum += stream.ReadUInt16();
    sum += stream.ReadInt32();
    sum += stream.ReadFloat();
  }
  return sum;
}

template <typename T>
T Fread(std::FILE* file) {
  T value;
  return std::fread(&value, sizeof value, 1, file) == 1 ? value : T{};
}

double SumByFread(const std::string& nativePath) {
  std::FILE* file = std::fopen(nativePath.c_str(), "rb");
  Require(file != nullptr, "opening the file");
  double sum = 0;
  for (int i = 0; i < kRecords; ++i) {
    sum += Fread<uint8_t>(file);
    sum += Fread<uint16_t>(file);
    sum += Fread<int32_t>(file);
    sum += Fread<float>(file);
  }
  std::fclose(file);
  return sum;
}

/// A field of the host's byte order, which is the file's.
template <typename T>
T Take(const uint8_t*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

/// The whole file in one read, and the fields decoded from memory.
double SumFromMemory(const std::string& nativePath) {
  std::FILE* file = std::fopen(nativePath.c_str(), "rb");
  Require(file != nullptr, "opening the file");
  static std::vector<uint8_t> contents(size_t{kRecords} * kRecordSize + 1);
  Require(std::fread(contents.data(), 1, contents.size(), file) == contents.size() - 1,
          "reading the whole file");
  std::fclose(file);
  const uint8_t* at = contents.data();
  double sum = 0;
  for (int i = 0; i < kRecords; ++i) {
    sum += Take<uint8_t>(at);
    sum += Take<uint16_t>(at);
    sum += Take<int32_t>(at);
    sum += Take<float>(at);
  }
  return sum;
}

BENCH(TypedReads) {
  const TempFolder folder;
  const std::string path = folder.PathOf("records.bin");
  const std::string nativePath = folder.NativePathOf("records.bin");
  WriteRecords(path);
  Require(SumByStream(path) == SumByFread(nativePath), "reading the same values");
  Require(SumByStream(path) == SumFromMemory(nativePath), "reading the same values");

  Compare(
      "FileStream typed reads / fread", 1.0, [&] { KeepResult(SumByStream(path)); },
      [&] { KeepResult(SumByFread(nativePath)); });
  // The stream checks every field against its window and keeps 64 KiB of the file, where the
  // reference holds the whole file and trusts it; so it may take twice as long and a little more.
  Compare(
      "FileStream typed reads / whole file decoded in memory", 2.5,
      [&] { KeepResult(SumByStream(path)); }, [&] { KeepResult(SumFromMemory(nativePath)); });
}

}  // namespace
}  // namespace loomcast::bench
