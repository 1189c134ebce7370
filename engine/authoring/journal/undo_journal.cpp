/*
 * Turns a reported edit code into bytes that hold the state the edit is about to change.
 * `RecordEdit` is the way in: `MapEdit` looks the code up in `kEditRules` and settles the kind,
 * layout and object parts, a buffer is pushed, and `WriteRecord` fills it through the encoders
 * above. Outside a group `StartFresh` runs first and drops what was kept before, while inside a
 * group buffers pile up as long as the journal is `Live`. The material states and the link table
 * are shared by the records of one journal, so two state flags make sure each is written once. A
 * write that returns false travels up to `RecordEdit`, which calls `Fail`.
 */
#include "engine/authoring/journal/undo_journal.h"

#include <algorithm>

#include "engine/core/host.h"
#include "engine/core/memory_block.h"
#include "engine/core/numeric.h"
#include "engine/image/image_base.h"
#include "engine/image/image_handle.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/append_path.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/hooks.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/script/state/snapshots.h"

namespace loomcast {
namespace {

/// Which parts of the object an edit keeps.
enum class SaveRule : uint8_t {
  Nothing,
  Own,           ///< What `ObjectSavedParts` gives.
  OwnAndObject,  ///< With the object record and world matrix, whatever the object.
  // The object record and world matrix without the data of its type: 12 + 200 + 64 = 276 bytes
  // with the header.
  ObjectOnly,
  // Taken whatever the object's type is; an object whose camera cannot be read gets a default
  // camera record.
  CameraOnly,
};

/// The journal's reading of a run of edit codes.
struct EditRule {
  // Both ends belong to the run, so a single code has `first` equal to `last`.
  int32_t first;
  int32_t last;
  RecordLayout layout;
  SaveRule save = SaveRule::Nothing;
  // At most 7, the number of values an edit carries and of floats that the record in `WriteRecord`
  // has room for.
  int valueCount = 0;  ///< For `RecordLayout::Values`.
};

/// Codes not in the table have no record, and fail the edit.
constexpr EditRule kEditRules[] = {
    {1, 2, RecordLayout::Values, SaveRule::Nothing, 3},
    {3, 3, RecordLayout::WordAndValues},
    {4, 4, RecordLayout::Values, SaveRule::Nothing, 1},
    {5, 6, RecordLayout::Values, SaveRule::Nothing, 7},
    {7, 8, RecordLayout::Values, SaveRule::Nothing, 1},
    {11, 11, RecordLayout::ObjectAndFileWhileScripted, SaveRule::OwnAndObject},
    {12, 12, RecordLayout::HeaderWhileScripted, SaveRule::Own},
    {13, 14, RecordLayout::HeaderOnly},
    {15, 15, RecordLayout::FaceRange},
    {16, 16, RecordLayout::HeaderForNewModel, SaveRule::Own},
    {17, 17, RecordLayout::ObjectState, SaveRule::Own},
    {20, 20, RecordLayout::DeletedObject, SaveRule::OwnAndObject},
    {21, 21, RecordLayout::ObjectState, SaveRule::ObjectOnly},
    {22, 22, RecordLayout::ObjectState, SaveRule::CameraOnly},
    {23, 23, RecordLayout::ObjectState, SaveRule::OwnAndObject},
    {24, 24, RecordLayout::ObjectStateAndLinks, SaveRule::OwnAndObject},
    {25, 25, RecordLayout::ObjectState, SaveRule::OwnAndObject},
    {26, 26, RecordLayout::ObjectColour},
    {27, 27, RecordLayout::Background},
    {30, 30, RecordLayout::ObjectScript},
    {31, 31, RecordLayout::FrameSize},
    {33, 33, RecordLayout::ValuesAndSwitches},
    {34, 34, RecordLayout::NewObjectColour},
    {35, 35, RecordLayout::LensFlares},
    {36, 36, RecordLayout::BackgroundColourAndValues},
    {37, 37, RecordLayout::HostText},
    {38, 38, RecordLayout::HeaderOnly},
    {45, 45, RecordLayout::NoRecord},
    {48, 48, RecordLayout::Ignored},
    {49, 50, RecordLayout::HeaderOnly},
};

// The first matching run wins, so runs must not overlap. A code between runs, such as 9, gets a
// rule made up on the spot with `NoRecord`, which leads `RecordEdit` to empty the journal.
EditRule RuleOf(int32_t code) {
  const auto found = std::ranges::find_if(
      kEditRules, [code](const EditRule& rule) { return rule.first <= code && code <= rule.last; });
  return found == std::end(kEditRules) ? EditRule{code, code, RecordLayout::NoRecord} : *found;
}

bool IsScriptActive() { return Observer().IsScriptActive(); }

template <size_t Size>
bool Write(ByteStream& out, const FixedRecord<Size>& record) {
  // The whole array goes out, however few fields were put, so a record's length depends on its
  // type alone.
  return out.Write(record.Bytes());
}

/// One run of records, encoded a few kilobytes at a time.
template <typename Record, typename Encode>
bool WriteRun(ByteStream& out, std::span<const Record> records, Encode encode) {
  using Encoded = decltype(encode(records.front()));
  // The record size is read from the encoder's return type, so a run always matches the encoder it
  // is given.
  constexpr size_t kSize = std::tuple_size_v<std::remove_cvref_t<decltype(Encoded().Bytes())>>;
  // Whole records only: 20-byte polygons go 204 to a chunk, 4080 bytes. A record over 4096 bytes
  // would make this zero, and the loop below would never advance.
  constexpr size_t kPerChunk = 4096 / kSize;
  std::array<uint8_t, kPerChunk * kSize> chunk;
  while (!records.empty()) {
    const size_t count = std::min(records.size(), kPerChunk);
    for (size_t i = 0; i < count; ++i) {
      std::ranges::copy(encode(records[i]).Bytes(), chunk.begin() + i * kSize);
    }
    // Only the filled part is written, since the last chunk is usually short and the rest of the
    // array holds old or unset bytes.
    if (!out.Write(std::span(chunk).first(count * kSize))) return false;
    records = records.subspan(count);
  }
  return true;
}

// The runs follow the model record without counts or separators between them, so their order is
// part of the format. Any run added here, or any size changed, must be matched in
// `ObjectStateSize`.
bool WriteModelData(ByteStream& out, ModelId model) {
  const auto vertex = [](Vec3 v) {
    FixedRecord<journal::kVertexSize> record;
    record.Put(v);
    return record;
  };
  const auto coords = [](const TextureCoordRecord& t) {
    FixedRecord<journal::kTextureCoordSize> record;
    record.Put(t.u).Put(t.v).Put(t.w);
    return record;
  };
  const auto slot = [](MaterialSlot s) {
    FixedRecord<2> record;
    record.Put(s.Index());
    return record;
  };
  return Write(out, EncodeModelRecord(GetModel(model))) &&
         WriteRun(out, ModelPolygons(model), EncodePolygon) &&
         WriteRun(out, ModelCorners(model), EncodeCorner) &&
         WriteRun(out, ModelVertices(model), vertex) &&
         WriteRun(out, ModelTextureCoords(model), coords) &&
         WriteRun(out, ModelMaterialSlots(model), slot);
}

// Must add up exactly what `WriteObjectState` writes for the same flags. A light kept with its
// object record takes 12 + 200 + 64 + 76 = 352 bytes. `MaterialStates` adds nothing, because
// `RecordEdit` writes those states as a record of their own.
uint64_t ObjectStateSize(const ObjectRecord& object, SavedParts flags) {
  using namespace journal;
  uint64_t size = kHeaderSize;
  if (flags.Has(SavedPart::Object)) size += kObjectRecordSize + kMatrixSize;
  if (flags.Has(SavedPart::ModelData)) {
    const ModelId model = object.Model();
    // A model with 12 polygons, 36 corners, 8 vertices, no texture coordinates and one slot adds
    // 64 + 240 + 864 + 96 + 0 + 2 = 1266 bytes.
    size += kModelRecordSize + ModelPolygons(model).size() * kPolygonSize +
            ModelCorners(model).size() * kCornerSize + ModelVertices(model).size() * kVertexSize +
            ModelTextureCoords(model).size() * kTextureCoordSize +
            ModelMaterialSlots(model).size() * 2;
  }
  if (flags.Has(SavedPart::Light)) size += kLightRecordSize;
  if (flags.Has(SavedPart::Camera)) size += kCameraRecordSize;
  if (flags.Has(SavedPart::SplineShape)) {
    size += kSplineShapeSize + ControlPoints(object.splineShape).size() * kControlPointSize;
  }
  return size;
}

/// Grows the stream once for `size` more bytes, rather than a step for each run that follows.
bool Presize(ByteStream& out, uint64_t size) {
  // Writing one zero at the last position makes the stream reach its full length, and the second
  // seek returns to where the record begins. From 0 with 352 bytes, the zero lands at 351. The
  // size must be at least 1, which the header ensures. Starting from the current position matters
  // when the head already holds an earlier record.
  const int64_t start = out.TellWrite();
  constexpr uint8_t kZero = 0;
  return out.SeekWrite(start + int64_t(size) - 1) && out.Write({&kZero, 1}) && out.SeekWrite(start);
}

bool WriteObjectState(ByteStream& out, ObjectId id, int32_t kind, SavedParts flags) {
  // An object not in use leaves nothing in the stream, not even a header, and this counts as
  // success, so the journal is kept.
  if (!IsObjectInUse(id)) return true;
  const ObjectRecord& object = GetSceneObject(id);
  // Once `written` is false the later parts are skipped by `&&`, and the result reaches the caller
  // unchanged. The order of the parts below is fixed by the format, not by the values of the
  // flags.
  bool written =
      Presize(out, ObjectStateSize(object, flags)) && Write(out, EncodeHeader(id, kind, flags));
  if (flags.Has(SavedPart::Object)) {
    written = written && Write(out, EncodeObjectRecord(object)) &&
              Write(out, EncodeMatrix(GetWorldMatrix(id)));
  }
  if (flags.Has(SavedPart::ModelData)) written = written && WriteModelData(out, object.Model());
  if (flags.Has(SavedPart::Light)) {
    // A light that cannot be read is replaced by a default record rather than left out, so that
    // the length still agrees with the size reserved above. The camera and the spline shape are
    // treated the same way.
    written =
        written && Write(out, EncodeLightRecord(ReadLight(object.Light()).value_or(LightRecord())));
  }
  if (flags.Has(SavedPart::Camera)) {
    written = written &&
              Write(out, EncodeCameraRecord(ReadCamera(object.Camera()).value_or(CameraRecord())));
  }
  if (flags.Has(SavedPart::SplineShape)) {
    written = written &&
              Write(out, EncodeSplineShape(
                             ReadSplineShape(object.splineShape).value_or(SplineShapeRecord()))) &&
              WriteRun(out, std::span<const ControlPointRecord>(ControlPoints(object.splineShape)),
                       EncodeControlPoint);
  }
  return written;
}

/// Marks each material in use as journalled, and keeps its picture from being purged.
bool WriteMaterialStates(ByteStream& out) {
  std::vector<uint8_t> entries;
  // Slots not in use are passed over, so each entry carries its own index instead of relying on
  // its position.
  for (int index = 0; index < MaterialCount(); ++index) {
    MaterialRecord& material = Materials()[index];
    if (!material.flags.Has(MaterialFlag::InUse)) continue;
    material.journalled = true;
    if (ImageBase* picture = ResolveImageHandle(material.picture)) {
      picture->TextureCache().flags.Set(TextureCacheFlag::KeepWhenUnused);
    }
    // Three flags fill bits 0 to 2 and the low eight bits of the use count fill bits 3 to 10. A
    // material owned by a group with a use count of 3 gives 1 + (3 << 3) = 25.
    const uint32_t bits = uint32_t{material.flags.Has(MaterialFlag::OwnedByGroup)} |
                          uint32_t{material.flags.Has(MaterialFlag::ModelWide)} << 1 |
                          uint32_t{material.flags.Has(MaterialFlag::SharedByObjects)} << 2 |
                          uint32_t{uint8_t(material.useCount)} << 3;
    FixedRecord<journal::kMaterialStateSize> entry;
    entry.Put(static_cast<uint16_t>(index)).Put<uint16_t>(0).Put(bits);
    entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
  }
  // The header names no object, as the table covers the whole scene. With no material in use the
  // record is the header alone.
  return Write(out, EncodeHeader({}, int32_t(JournalKind::MaterialStates), {})) &&
         (entries.empty() || out.Write(entries));
}

/// For every object slot, its links; a slot not in use repeats the entry before it, marked -1.
bool WriteObjectLinkTable(ByteStream& out) {
  std::vector<uint8_t> entries;
  // Starts as zeros, so slots not in use ahead of the first used one are written as zeros with the
  // mark.
  FixedRecord<journal::kLinkEntrySize> previous;
  for (int index = 0; index < ObjectCount(); ++index) {
    const ObjectRecord* object = ObjectRecordAt(ObjectId(index));
    // An unreachable slot fails the whole table, since entries are found by position and a gap
    // would shift all that follow.
    if (!object) return false;
    FixedRecord<journal::kLinkEntrySize> entry;
    if (object->IsInUse()) {
      entry.Put(object->firstChild.Index())
          .Put(object->backLink.Index())
          .Put(object->nextSibling.Index())
          .Put(static_cast<uint16_t>(index))
          .template Put<int32_t>(0);
      previous = entry;
    } else {
      // The copy keeps the earlier slot's index too: if slot 4 is in use and slot 5 is not, entry
      // 5 holds the links and index of 4, and only its position tells that it is slot 5.
      entry = previous;
      // The mark overwrites bytes 8 to 11, after the four 16-bit fields. `Put` cannot do this,
      // because the copy's write position is already at the end, or still at the front if no used
      // slot came before. `previous` itself stays unmarked.
      StoreLittle<int32_t>(const_cast<uint8_t*>(entry.Bytes().data()) + 8, -1);
    }
    entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
  }
  return Write(out, EncodeHeader({}, int32_t(JournalKind::LinkTable), {})) &&
         (entries.empty() || out.Write(entries));
}

// Writes the header, one fixed block and then the object's motion records. The block is 8 bytes of
// script position, 16 of flags, 12 of presence marks and four object records of 200, which makes
// 836.
bool WriteObjectScriptState(ByteStream& out, ObjectId id, const FixedRecord<12>& header) {
  const ObjectRecord& object = GetSceneObject(id);
  ScriptSnapshots& snapshots = Snapshots();
  const ObjectRecord* initial = snapshots.initial.Object(id);
  // The final snapshot counts only along with an initial one. The block has no presence mark for
  // it, so a missing one shows only as zeros.
  const ObjectRecord* final = initial ? snapshots.final.Object(id) : nullptr;
  const ObjectRecord* path = snapshots.path.Object(id);
  const ObjectRecord* saved = snapshots.saved.Object(id);

  FixedRecord<journal::kScriptStateSize> block;
  block.Put(static_cast<int32_t>(StoredRecordNumber(object.firstMotionRecord)))
      .Put(static_cast<uint16_t>(object.intervalEndFrame))
      .Put(static_cast<uint16_t>(object.intervalLength));
  for (ObjectFlag flag : {ObjectFlag::Visible, ObjectFlag::HasMotionPath, ObjectFlag::ModelEdited,
                          ObjectFlag::ScriptStale}) {
    block.Put<int32_t>(object.flags.Has(flag));
  }
  block.Put<int32_t>(initial != nullptr)
      .Put<int32_t>(path != nullptr)
      .Put<int32_t>(saved != nullptr);
  // A missing snapshot still takes its 200 zero bytes, which keeps the four at fixed offsets in
  // the block: 36, 236, 436 and 636.
  for (const ObjectRecord* snapshot : {initial, final, path, saved}) {
    // The array is copied on purpose: `Bytes` returns a reference into a temporary record that is
    // gone after this statement.
    const auto bytes = snapshot ? EncodeObjectRecord(*snapshot).Bytes()
                                : FixedRecord<journal::kObjectRecordSize>().Bytes();
    for (uint8_t byte : bytes) block.Put(byte);
  }

  // The linked records are gathered first because `WriteRun` needs them side by side. Nothing is
  // written until the walk has ended, and the count is not stored.
  std::vector<MotionRecord> motions;
  for (MotionHandle at = object.firstMotionRecord; const MotionRecord* motion = MotionRecordPtr(at);
       at = motion->next) {
    motions.push_back(*motion);
    // The limit is 16,777,216 records; going past it returns false, and the journal is emptied.
    if (motions.size() > size_t{1} << 24) return false;  // A cycle in the links.
  }
  return Write(out, header) && Write(out, block) &&
         WriteRun(out, std::span<const MotionRecord>(motions), EncodeMotionRecord);
}

// Both forms fill 356 bytes, and what follows the path field starts at offset 344 in each. For a
// picture that is 1 + 343 + 6 + 2 + 4, using the whole record. For a colour the path field is
// skipped and stays zero.
FixedRecord<356> BackgroundSettings(const EditArguments& arguments) {
  const Background& background = RenderSettings().background;
  FixedRecord<356> record;
  record.Put(static_cast<uint8_t>(background.kind));
  if (background.kind == BackgroundKind::Picture) {
    const ImageBase* picture = ResolveImageHandle(background.picture);
    // A picture that no longer resolves is stored as an empty path, so the edit is still recorded.
    const auto path = EncodeFilePath(picture ? picture->GetSourceFileName() : "");
    for (uint8_t byte : path.Bytes()) record.Put(byte);
    for (int i = 0; i < 3; ++i) record.Put(Truncate<int16_t>(arguments.values[i]));
    record.Put<int16_t>(0).Put(static_cast<int32_t>(background.placement));
  } else {
    record.Skip(journal::kFilePathSize);
    const BackgroundColour& colour = background.colour;
    record.Put(colour.red).Put(colour.green).Put(colour.blue).Put(colour.transparency);
  }
  return record;
}

}  // namespace

// What an object owns decides which records describe it. `MapEdit` adds the object record itself
// where the edit's rule asks for it.
SavedParts ObjectSavedParts(ObjectId id) {
  if (!IsObjectInUse(id)) return {};
  const ObjectRecord& object = GetSceneObject(id);
  SavedParts flags;
  switch (object.type) {
    case ObjectType::Mesh:
    case ObjectType::Group:
      if (object.Model()) {
        flags.Set(SavedPart::ModelData);
        // This flag makes `RecordEdit` write the material states ahead of the record, which a
        // model without material slots does not need.
        if (GetModel(object.Model()).materialSlotCount > 0) flags.Set(SavedPart::MaterialStates);
      }
      if (object.splineShape) flags.Set(SavedPart::SplineShape);
      return flags;
    case ObjectType::Light:
      return SavedPart::Light;
    case ObjectType::Camera:
    case ObjectType::SpecialCamera:
      return SavedPart::Camera;
    default:
      return {};
  }
}

// Resolves the choices that depend on the scene at this moment, so it must run before the edit
// takes place. Code 12 on a light, for example, gives a bare header of kind 12 while a script is
// active, and otherwise kind 51 with the light record.
UndoJournal::Mapping UndoJournal::MapEdit(int32_t code, ObjectId object) const {
  const EditRule rule = RuleOf(code);
  const SavedParts own = ObjectSavedParts(object);
  SavedParts flags;
  switch (rule.save) {
    case SaveRule::Nothing:
      break;
    case SaveRule::Own:
      flags = own;
      break;
    case SaveRule::OwnAndObject:
      flags = own | SavedPart::Object;
      break;
    case SaveRule::ObjectOnly:
      flags = SavedPart::Object;
      break;
    case SaveRule::CameraOnly:
      flags = SavedPart::Camera;
      break;
  }
  // Keeps the edit's code as the kind and carries no parts. `WriteRecord` relies on this when it
  // looks up the value count by kind.
  const Mapping ownKind{code, rule.layout, {}};
  const Mapping objectState{int32_t(JournalKind::ObjectState), RecordLayout::ObjectState, flags};
  switch (rule.layout) {
    case RecordLayout::ObjectAndFileWhileScripted:
      return IsScriptActive() ? Mapping{code, rule.layout, flags} : objectState;
    case RecordLayout::HeaderWhileScripted:
      return IsScriptActive() ? Mapping{code, RecordLayout::HeaderOnly, {}} : objectState;
    case RecordLayout::HeaderForNewModel:
      return GetAppendBuildState().makesNewModel ? Mapping{code, RecordLayout::HeaderOnly, {}}
                                                 : objectState;
    case RecordLayout::ObjectState:
      return objectState;
    case RecordLayout::ObjectStateAndLinks:
      // The kind is that of a plain object state, but the layout is kept, so that `WriteRecord`
      // still considers the link table.
      return {int32_t(JournalKind::ObjectState), rule.layout, flags};
    case RecordLayout::DeletedObject:
      return {int32_t(JournalKind::DeletedObject), rule.layout, flags};
    case RecordLayout::Ignored:
      return {int32_t(JournalKind::Ignored), rule.layout, {}};
    case RecordLayout::NoRecord:
      return {int32_t(JournalKind::NoRecord), rule.layout, {}};
    default:
      return ownKind;
  }
}

void UndoJournal::Reset() {
  buffers_.clear();
  state_ = {};
  startSelection_.clear();
  groupOpen_ = false;
}

// Leaves `groupOpen_` and the flags about the last edit alone. On success the journal is `Live`
// but has no buffer yet; `RecordEdit` pushes the first.
bool UndoJournal::StartFresh() {
  buffers_.clear();
  if (ScopedAllocationFailure::FailsNow()) {
    startSelection_.clear();
    Fail();
    return false;
  }
  startSelection_ = Selection().SaveSnapshot();
  state_.Set(JournalState::Live);
  // The tables went with the old buffers. If these two flags stayed set, the new journal would
  // never get its own copies.
  state_.Clear(JournalState::LinkTableWritten);
  state_.Clear(JournalState::MaterialStatesWritten);
  state_.Set(JournalState::SceneWasModified, GetSceneStatus().modified);
  // Pictures that nothing uses would otherwise outlive the scene edits that the journal keeps.
  GetImageRegistry().PurgeUnusedImages(PurgeMode::Force);
  return true;
}

// If this fails in a journal with no buffer yet, `Head` stays null, which `RecordEdit` checks
// before it writes.
void UndoJournal::PushBuffer() {
  if (ScopedAllocationFailure::FailsNow()) return;
  buffers_.push_back(std::make_unique<MemoryStream>());
}

// Leaves `groupOpen_` as it is: with `Live` cleared, the remaining edits of an open group are
// refused until the group closes, while an edit outside a group starts a new journal.
void UndoJournal::Fail() {
  state_.Clear(JournalState::LastRecorded);
  state_.Set(JournalState::LastRefused);
  state_.Clear(JournalState::Live);
  buffers_.clear();
}

bool UndoJournal::RecordEdit(int32_t code, ObjectId object, const EditArguments& arguments) {
  // Groups do not nest: opening one while another is open starts the journal again, and a single
  // close ends it. The group counts as open even if `StartFresh` fails.
  if (code == int32_t(EditCode::GroupOpen)) {
    groupOpen_ = true;
    (void)StartFresh();
    return true;
  }
  if (code == int32_t(EditCode::GroupClose)) {
    groupOpen_ = false;
    return true;
  }

  const Mapping mapping = MapEdit(code, object);
  const auto refuse = [this] {
    state_.Clear(JournalState::LastRecorded);
    state_.Set(JournalState::LastRefused);
    return false;
  };
  // Tested before `StartFresh`, so that an ignored edit leaves the records of earlier edits in
  // place.
  if (mapping.layout == RecordLayout::Ignored) return refuse();
  if (!groupOpen_) {
    // `Fail` has already marked the edit as refused; true is returned all the same, as for other
    // failed records.
    if (!StartFresh()) return true;
  } else if (!state_.Has(JournalState::Live)) {
    return refuse();
  }

  PushBuffer();
  // Set ahead of the writing; `Fail` turns both around if it goes wrong.
  state_.Clear(JournalState::LastRefused);
  state_.Set(JournalState::LastRecorded);
  // Without any buffer the edit goes unrecorded, and still counts as recorded.
  if (!Head()) return true;
  bool written = true;
  // Must come before the object's record and only once a journal. The extra buffer pushed
  // afterwards keeps the states apart from that record.
  if (mapping.flags.Has(SavedPart::MaterialStates) &&
      !state_.Has(JournalState::MaterialStatesWritten)) {
    written = WriteMaterialStates(*Head());
    state_.Set(JournalState::MaterialStatesWritten);
    PushBuffer();
  }
  written = written && WriteRecord(mapping, object, arguments);
  // `WriteRecord` returns true for `NoRecord` without writing, so the layout has to be tested here
  // as well.
  if (!written || mapping.layout == RecordLayout::NoRecord) Fail();
  return true;
}

// On success the head may be a new buffer, so callers must ask for `Head` again before writing
// their own record.
bool UndoJournal::WriteLinkTableOnce() {
  if (state_.Has(JournalState::LinkTableWritten)) return true;
  if (!WriteObjectLinkTable(*Head())) return false;
  state_.Set(JournalState::LinkTableWritten);
  PushBuffer();
  return true;
}

bool UndoJournal::WriteRecord(const Mapping& mapping, ObjectId object,
                              const EditArguments& arguments) {
  // The head on entry. The two layouts that may write the link table first do not use it for the
  // object state.
  ByteStream& out = *Head();
  const int32_t kind = mapping.kind;
  const SavedParts flags = mapping.flags;
  const auto header = EncodeHeader(object, kind, flags);
  const auto& values = arguments.values;
  const auto withHeader = [&](const auto& record) {
    return Write(out, header) && Write(out, record);
  };
  const auto valueAsFloat = [&](int i) { return static_cast<float>(values[i]); };

  switch (mapping.layout) {
    case RecordLayout::Values: {
      const int count = RuleOf(kind).valueCount;
      // Room for seven floats, of which only the used part is written: code 1 has three values, so
      // 12 bytes follow the header.
      FixedRecord<28> record;
      for (int i = 0; i < count; ++i) record.Put(valueAsFloat(i));
      return Write(out, header) && out.Write(std::span(record.Bytes()).first(4 * size_t(count)));
    }
    case RecordLayout::WordAndValues:
      // The low word of the extra argument goes first; with six floats that makes 8 + 24 = 32
      // bytes.
      return withHeader(EncodeFields<32>(static_cast<uint32_t>(arguments.extra),
                                         static_cast<uint32_t>(arguments.extra >> 32),
                                         valueAsFloat(0), valueAsFloat(1), valueAsFloat(2),
                                         valueAsFloat(3), valueAsFloat(4), valueAsFloat(5)));
    case RecordLayout::HeaderOnly:
      return Write(out, header);
    case RecordLayout::ObjectAndFileWhileScripted:
      // `WriteObjectState` adds a header of its own, so two stand at the front, and a third
      // without flags leads the empty path. For a light this is 12 + 352 + 12 + 343 = 719 bytes.
      return Write(out, header) && WriteObjectState(out, object, kind, flags) &&
             Write(out, EncodeHeader(object, kind, {})) && Write(out, EncodeFilePath(""));
    case RecordLayout::FaceRange: {
      const FaceRange faces = CurrentFaceRange();
      // The face numbers keep only their low sixteen bits.
      return withHeader(EncodeFields<6>(CurrentModel().Index(), static_cast<uint16_t>(faces.first),
                                        static_cast<uint16_t>(faces.last)));
    }
    case RecordLayout::ObjectColour:
      return withHeader(EncodeFields<4>(GetSceneObject(object).colour.ToWord()));
    case RecordLayout::Background:
      return withHeader(BackgroundSettings(arguments));
    case RecordLayout::ObjectScript:
      return WriteObjectScriptState(out, object, header);
    case RecordLayout::FrameSize:
      return withHeader(EncodeFields<8>(static_cast<int32_t>(GetViewState().frameWidth),
                                        static_cast<int32_t>(GetViewState().frameHeight)));
    case RecordLayout::ValuesAndSwitches:
      return withHeader(EncodeFields<16>(valueAsFloat(0), valueAsFloat(1), int32_t{values[2] != 0},
                                         int32_t{values[3] != 0}));
    case RecordLayout::NewObjectColour:
      return withHeader(EncodeFields<4>(Options().engine.newObjectColour.ToWord()));
    case RecordLayout::LensFlares: {
      const FlareParameters& flares = RenderSettings().flares;
      return withHeader(
          EncodeFields<24>(static_cast<int32_t>(flares.size), static_cast<int32_t>(flares.angle),
                           static_cast<int32_t>(flares.intensity), int32_t{0},
                           static_cast<float>(flares.count), static_cast<float>(flares.threshold)));
    }
    case RecordLayout::BackgroundColourAndValues: {
      const BackgroundColour& colour = RenderSettings().background.colour;
      // The values are not in the order of the arguments: 3, 0 and 5 are truncated, 1 and 2 stay
      // whole as doubles, and 4 follows truncated.
      return withHeader(EncodeFields<48>(uint32_t{object.Index()}, Truncate(values[3]),
                                         Truncate(values[0]), Truncate(values[5]), colour.red,
                                         colour.green, colour.blue, uint16_t{0}, values[1],
                                         values[2], Truncate(values[4]), uint32_t{0}));
    }
    case RecordLayout::HostText:
      // The field is one byte shorter than the record, so the last byte is always zero, and longer
      // text is cut to 29 bytes.
      return withHeader(EncodeFields<30>(TextField{GetHostDefaultText(), 29}));
    case RecordLayout::ObjectStateAndLinks:
      if (values[0] != 0 && !WriteLinkTableOnce()) return false;
      return WriteObjectState(*Head(), object, kind, flags);
    case RecordLayout::ObjectState:
      return WriteObjectState(out, object, kind, flags);
    case RecordLayout::DeletedObject:
      // `&&` makes sure `Head` is read after the link table, when it already points to the buffer
      // meant for the object.
      return WriteLinkTableOnce() && WriteObjectState(*Head(), object, kind, flags);
    case RecordLayout::HeaderWhileScripted:
    case RecordLayout::HeaderForNewModel:
    case RecordLayout::Ignored:
    case RecordLayout::NoRecord:
      // Mapped to the layouts above, or written as nothing: the caller fails the edit.
      break;
  }
  return true;
}

}  // namespace loomcast
