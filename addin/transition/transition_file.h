// Reading one transition file.
//
// Of several records of a type, the first counts. It is absent when it has the wrong size for its
// type. A record that claims more bytes than the file has ends the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addin/tag_state.h"
#include "addin/transition/transition_format.h"
#include "engine/core/file_stream.h"

namespace loomcast {

/// What the dialog needs to know of a style. Whatever its file lacks is empty.
struct TransitionStyleInfo {
  std::string fileName;  ///< Inside the Transitions folder.
  TransitionFileHeader header;
  BackgroundRecord background;
  std::array<ImageSlotRecord, kImageSlots> imageSlots;
};

class TransitionFile {
 public:
  /// False when the file does not open, or is no transition file.
  [[nodiscard]] bool Open(std::string_view path);

  const TransitionFileHeader& Header() const { return header_; }

  /// Whether the file belongs to the volume, without regard to case.
  bool IsVolumeMember(std::string_view volume) const;

  /// The body of a record. Nothing also when it is empty, or memory is short.
  [[nodiscard]] std::optional<std::vector<uint8_t>> ReadTransitionRecord(TransitionRecordType type);
  [[nodiscard]] std::optional<TransitionSettingsRecord> ReadSettings();

  /// The number of scene records.
  [[nodiscard]] int CountDirections();

  /// Fills the background and the image slots of `style`.
  void ReadStyleAssets(TransitionStyleInfo& style);
  /// Sets the background and the images of `tags` to the file's defaults, and empties the sound.
  void ReadDefaultAssets(TagState& tags);

 private:
  struct TransitionRecordHeader {
    TransitionRecordType type;
    uint32_t length;
  };

  /// Goes from record to record until `stop` accepts one, and stays at the start of its body.
  std::optional<TransitionRecordHeader> WalkRecords(auto stop);
  /// The length of the record's body, which is read next.
  std::optional<uint32_t> SeekRecord(TransitionRecordType type);
  TransitionText ReadText();

  FileStream stream_;
  TransitionFileHeader header_;
  int64_t firstRecord_ = 0;
};

}  // namespace loomcast
