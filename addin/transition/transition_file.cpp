/*
 * Reads a transition file through one stream, whose position all the methods share. `Open` must
 * succeed first: it reads the header and notes where the records start. Every lookup then walks
 * the records from there through `WalkRecords`, and the caller reads the body from where the walk
 * stopped. Another seek in between would lose that place.
 */
#include "addin/transition/transition_file.h"

#include <new>

namespace loomcast {

bool TransitionFile::Open(std::string_view path) {
  if (!stream_.OpenRead(path)) return false;
  stream_.ReadUInt32();  // Unused, like the word after the magic.
  const uint32_t magic = stream_.ReadUInt32();
  stream_.ReadUInt32();
  // Each read moves the stream on, so these must keep the order of the fields in the file.
  header_.styleName = ReadText();
  header_.volumeName = ReadText();
  header_.defaultSound = ReadText();
  header_.directions = DirectionMask::FromBits(stream_.ReadUInt32());
  header_.culling = static_cast<CullingMode>(ExtractBits(stream_.ReadUInt32(), 0, 2));
  std::array<uint8_t, TransitionFileHeader::kSpareSize> spare;
  // Read just to move past the spare bytes, so that the next position is that of the first record.
  stream_.Read(spare);
  firstRecord_ = stream_.TellRead();
  // Judged at the end, so `header_` has been overwritten even when this is false.
  return magic == kTransitionMagic && !stream_.Error();
}

bool TransitionFile::IsVolumeMember(std::string_view volume) const {
  return EqualsIgnoringCase(header_.volumeName, volume);
}

TransitionText TransitionFile::ReadText() {
  std::array<uint8_t, kTransitionTextSize> field;
  stream_.Read(field);
  return AsText(field);
}

std::optional<TransitionFile::TransitionRecordHeader> TransitionFile::WalkRecords(auto stop) {
  const int64_t end = stream_.Length();
  for (int64_t next = firstRecord_; next < end && stream_.SeekRead(next);) {
    // Braces evaluate from left to right, so the type is read before the length. Parentheses would
    // not promise that.
    const TransitionRecordHeader record{TransitionRecordType{stream_.ReadUInt32()},
                                        stream_.ReadUInt32()};
    // A record at 292 with a length of 20 has its body at 300, after its 8 bytes of type and
    // length, and the next record is at 320.
    next = stream_.TellRead() + record.length;
    if (stream_.Error() || next > end) break;
    if (stop(record)) return record;
  }
  return std::nullopt;
}

std::optional<uint32_t> TransitionFile::SeekRecord(TransitionRecordType type) {
  const auto found =
      WalkRecords([=](const TransitionRecordHeader& record) { return record.type == type; });
  return found ? std::optional(found->length) : std::nullopt;
}

std::optional<std::vector<uint8_t>> TransitionFile::ReadTransitionRecord(
    TransitionRecordType type) {
  std::vector<uint8_t> body;
  const size_t length = SeekRecord(type).value_or(0);
  // Beyond `max_size`, `resize` would throw `std::length_error`, which the handler below does not
  // catch.
  if (length == 0 || length > body.max_size()) return std::nullopt;
  try {
    body.resize(length);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!stream_.Read(body)) return std::nullopt;
  return body;
}

std::optional<TransitionSettingsRecord> TransitionFile::ReadSettings() {
  // An absent record gives an empty optional, which equals no size, so one test covers both a
  // missing and a misfit record.
  if (SeekRecord(TransitionRecordType::Settings) != TransitionSettingsRecord::kSize) {
    return std::nullopt;
  }
  const auto readTerms = [&] { return Flags<LightTerm>::FromBits(stream_.ReadUInt32()); };
  // The initialisers run in the order written, which is the order of the fields in the file.
  return TransitionSettingsRecord{.diffuseSwitch = stream_.ReadInt32(),
                                  .specularSwitch = stream_.ReadInt32(),
                                  .pointLights = readTerms(),
                                  .spotLights = readTerms(),
                                  .distantLights = readTerms()};
}

int TransitionFile::CountDirections() {
  int count = 0;
  // Never accepting a record makes the walk visit them all. Types 1000 to 1007 count.
  WalkRecords([&](const TransitionRecordHeader& record) {
    count += record.type >= TransitionRecordType::FirstScene &&
             record.type < TransitionRecordType::FirstScene + kMaxDirections;
    return false;
  });
  return count;
}

void TransitionFile::ReadStyleAssets(TransitionStyleInfo& style) {
  if (SeekRecord(TransitionRecordType::Background) == BackgroundRecord::kSize) {
    style.background = {.name = ReadText(), .present = stream_.ReadUInt32() != 0};
  }
  for (int i = 0; i < kImageSlots; ++i) {
    // The slots are record types 10, 11 and 12. A skipped one leaves its slot in `style`
    // untouched.
    if (SeekRecord(TransitionRecordType::FirstImageSlot + i) != ImageSlotRecord::kSize) continue;
    ImageSlotRecord& slot = style.imageSlots[i];
    slot = {.label = ReadText(), .defaultFile = ReadText()};
    // The flags follow both texts, so the label can be dropped only after it has been read.
    if (!(stream_.ReadUInt32() & ImageSlotRecord::kHasLabel)) slot.label = {};
  }
}

void TransitionFile::ReadDefaultAssets(TagState& tags) {
  // Starts out empty, so whatever the file lacks clears the old value in `tags`.
  TransitionStyleInfo style;
  ReadStyleAssets(style);
  tags.background = style.background.present ? style.background.name.View() : "";
  for (int i = 0; i < kImageSlots; ++i) tags.images[i] = style.imageSlots[i].defaultFile.View();
  tags.sound = {};
}

}  // namespace loomcast
