// The undo journal: before the scene changes, the code that changes it reports the edit, and the
// journal keeps the state that the edit is about to lose.
//
// Outside a group every edit replaces the whole journal. Between `OpenGroup` and `CloseGroup` the
// records accumulate, newest first. The journal is only ever written; its buffers can be read, and
// each record begins a buffer of its own. It never blocks an edit: a failure only empties it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ranges>
#include <span>
#include <vector>

#include "engine/authoring/journal/journal_records.h"
#include "engine/core/memory_stream.h"
#include "engine/scene/ids.h"
#include "engine/scene/selection/selection_set.h"

namespace loomcast {

/// The stored values are the journal's own.
enum class JournalState : uint32_t {
  Live = 1u << 0,
  LinkTableWritten = 1u << 1,
  MaterialStatesWritten = 1u << 2,
  SceneWasModified = 1u << 3,  ///< When the journal started.
  LastRecorded = 1u << 4,
  LastRefused = 1u << 5,  ///< The last edit was refused, or failed.
};

/// The edit codes of the scene's own edits; the journal reads every code through its table of
/// record layouts.
enum class EditCode : int32_t {
  DeleteObject = 20,
  ChangeScript = 30,
  GroupOpen = 46,
  GroupClose = 47,
  CompactScene = 48,
};

/// What the journal writes for an edit.
enum class RecordLayout : uint8_t {
  Values,         ///< The first few of the edit's values, as floats.
  WordAndValues,  ///< The two words of the extra argument, then six values as floats.
  HeaderOnly,
  /// While a script is active: a header, the object state and an empty file path; else the state.
  ObjectAndFileWhileScripted,
  HeaderWhileScripted,  ///< Else the object state.
  HeaderForNewModel,    ///< When the append path makes a new model; else the object state.
  FaceRange,            ///< The current-object walker's model and faces.
  ObjectColour,
  Background,
  ObjectScript,
  FrameSize,
  ValuesAndSwitches,  ///< Two values as floats, then whether each of the next two is non-zero.
  NewObjectColour,
  LensFlares,
  BackgroundColourAndValues,
  HostText,
  ObjectState,
  /// The object state, after the link table once a journal when the first value is non-zero.
  ObjectStateAndLinks,
  DeletedObject,
  Ignored,
  NoRecord,  ///< Written as its code and then failed, or as a record of no kind.
};

/// What an edit passes besides its code and object. Callers that pass nothing pass zeros.
struct EditArguments {
  std::array<double, 7> values{};
  /// The eight bytes that code 3 passes after its six values.
  uint64_t extra = 0;
};

class UndoJournal {
 public:
  /// False for an edit that the journal ignores (code 48) or refuses, within a group that has
  /// already failed. True otherwise, a failed record included.
  bool RecordEdit(int32_t code, ObjectId object, const EditArguments& arguments = {});

  Flags<JournalState> State() const { return state_; }
  /// Newest first.
  auto Buffers() const {
    return buffers_ | std::views::reverse |
           std::views::transform([](const auto& buffer) { return buffer->WrittenBytes(); });
  }
  /// The selection when the journal started.
  const SelectionSnapshot& StartSelection() const { return startSelection_; }
  bool IsGroupOpen() const { return groupOpen_; }

  /// Empties the journal and closes any group.
  void Reset();

 private:
  /// The kind that an edit's header gives, the record that follows it, and the object's parts.
  struct Mapping {
    int32_t kind;
    RecordLayout layout;
    SavedParts flags;
  };

  Mapping MapEdit(int32_t code, ObjectId object) const;
  /// False, with the journal failed, when the start selection cannot be kept.
  [[nodiscard]] bool StartFresh();
  /// A new head. When there is no memory for it the old head stays, and records go on into that.
  void PushBuffer();
  void Fail();
  [[nodiscard]] bool WriteRecord(const Mapping& mapping, ObjectId object,
                                 const EditArguments& arguments);
  [[nodiscard]] bool WriteLinkTableOnce();
  MemoryStream* Head() { return buffers_.empty() ? nullptr : buffers_.back().get(); }

  Flags<JournalState> state_;
  std::vector<std::unique_ptr<MemoryStream>> buffers_;  ///< Oldest first.
  SelectionSnapshot startSelection_;
  bool groupOpen_ = false;
};

/// The save flags of an object's own records: none for one that is not in use.
SavedParts ObjectSavedParts(ObjectId object);

}  // namespace loomcast
