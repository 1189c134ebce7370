#include "engine/authoring/journal/undo_journal.h"

#include <algorithm>

#include "engine/core/host.h"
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

/// The kinds whose records are a few of the edit's values, as floats.
struct ValueLayout {
  int32_t kind;
  int count;
};
constexpr ValueLayout kValueLayouts[] = {{1, 3}, {2, 3}, {4, 1}, {5, 7}, {6, 7}, {7, 1}, {8, 1}};

/// The kinds that hold nothing but their header.
constexpr int32_t kHeaderOnly[] = {12, 13, 14, 16, 38, 49, 50};

/// The codes that record themselves, with no save flags.
bool RecordsItself(int32_t code) {
  return (code >= 1 && code <= 8) || (code >= 13 && code <= 15) || code == 26 || code == 27 ||
         code == 30 || code == 31 || (code >= 33 && code <= 38) || code == 45 || code == 49 ||
         code == 50;
}

bool IsScriptActive() { return Observer().IsScriptActive(); }

template <size_t Size>
bool Write(ByteStream& out, const FixedRecord<Size>& record) {
  return out.Write(record.Bytes());
}

/// One run of records, encoded a few kilobytes at a time.
template <typename Record, typename Encode>
bool WriteRun(ByteStream& out, std::span<const Record> records, Encode encode) {
  using Encoded = decltype(encode(records.front()));
  constexpr size_t kSize = std::tuple_size_v<std::remove_cvref_t<decltype(Encoded().Bytes())>>;
  constexpr size_t kPerChunk = 4096 / kSize;
  std::array<uint8_t, kPerChunk * kSize> chunk;
  while (!records.empty()) {
    const size_t count = std::min(records.size(), kPerChunk);
    for (size_t i = 0; i < count; ++i) {
      std::ranges::copy(encode(records[i]).Bytes(), chunk.begin() + i * kSize);
    }
    if (!out.Write(std::span(chunk).first(count * kSize))) return false;
    records = records.subspan(count);
  }
  return true;
}

template <size_t Size>
FixedRecord<Size> Floats(const EditArguments& arguments, int count) {
  FixedRecord<Size> record;
  for (int i = 0; i < count; ++i) record.Put(static_cast<float>(arguments.values[i]));
  return record;
}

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

uint64_t ObjectStateSize(const ObjectRecord& object, SavedParts flags) {
  using namespace journal;
  uint64_t size = kHeaderSize;
  if (flags.Has(SavedPart::Object)) size += kObjectRecordSize + kMatrixSize;
  if (flags.Has(SavedPart::ModelData)) {
    const ModelId model = object.Model();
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
  const int64_t start = out.TellWrite();
  constexpr uint8_t kZero = 0;
  return out.SeekWrite(start + int64_t(size) - 1) && out.Write({&kZero, 1}) && out.SeekWrite(start);
}

bool WriteObjectState(ByteStream& out, ObjectId id, int32_t kind, SavedParts flags) {
  if (!IsObjectInUse(id)) return true;
  const ObjectRecord& object = GetSceneObject(id);
  bool written =
      Presize(out, ObjectStateSize(object, flags)) && Write(out, EncodeHeader(id, kind, flags));
  if (flags.Has(SavedPart::Object)) {
    written = written && Write(out, EncodeObjectRecord(object)) &&
              Write(out, EncodeMatrix(GetWorldMatrix(id)));
  }
  if (flags.Has(SavedPart::ModelData)) written = written && WriteModelData(out, object.Model());
  if (flags.Has(SavedPart::Light)) {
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
  for (int index = 0; index < MaterialCount(); ++index) {
    MaterialRecord& material = Materials()[index];
    if (!material.flags.Has(MaterialFlag::InUse)) continue;
    material.journalled = true;
    if (ImageBase* picture = ResolveImageHandle(material.picture)) {
      picture->TextureCache().flags.Set(TextureCacheFlag::KeepWhenUnused);
    }
    const uint32_t bits = uint32_t{material.flags.Has(MaterialFlag::OwnedByGroup)} |
                          uint32_t{material.flags.Has(MaterialFlag::ModelWide)} << 1 |
                          uint32_t{material.flags.Has(MaterialFlag::SharedByObjects)} << 2 |
                          uint32_t{uint8_t(material.useCount)} << 3;
    FixedRecord<journal::kMaterialStateSize> entry;
    entry.Put(static_cast<uint16_t>(index)).Put<uint16_t>(0).Put(bits);
    entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
  }
  return Write(out, EncodeHeader({}, int32_t(JournalKind::MaterialStates), {})) &&
         (entries.empty() || out.Write(entries));
}

/// For every object slot, its links; a slot not in use repeats the entry before it, marked -1.
bool WriteObjectLinkTable(ByteStream& out) {
  std::vector<uint8_t> entries;
  FixedRecord<journal::kLinkEntrySize> previous;
  for (int index = 0; index < ObjectCount(); ++index) {
    const ObjectRecord* object = ObjectRecordAt(ObjectId(index));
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
      entry = previous;
      StoreLittle<int32_t>(const_cast<uint8_t*>(entry.Bytes().data()) + 8, -1);
    }
    entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
  }
  return Write(out, EncodeHeader({}, int32_t(JournalKind::LinkTable), {})) &&
         (entries.empty() || out.Write(entries));
}

bool WriteObjectScriptState(ByteStream& out, ObjectId id, const FixedRecord<12>& header) {
  const ObjectRecord& object = GetSceneObject(id);
  ScriptSnapshots& snapshots = Snapshots();
  const ObjectRecord* initial = snapshots.initial.Object(id);
  const ObjectRecord* final = initial ? snapshots.final.Object(id) : nullptr;
  const ObjectRecord* path = snapshots.path.Object(id);
  const ObjectRecord* saved = snapshots.saved.Object(id);

  FixedRecord<journal::kScriptStateSize> block;
  block.Put(static_cast<int32_t>(object.firstMotionRecord.Index()))
      .Put(static_cast<uint16_t>(object.intervalEndFrame))
      .Put(static_cast<uint16_t>(object.intervalLength));
  for (ObjectFlag flag : {ObjectFlag::Visible, ObjectFlag::HasMotionPath, ObjectFlag::ModelEdited,
                          ObjectFlag::ScriptStale}) {
    block.Put<int32_t>(object.flags.Has(flag));
  }
  block.Put<int32_t>(initial != nullptr)
      .Put<int32_t>(path != nullptr)
      .Put<int32_t>(saved != nullptr);
  for (const ObjectRecord* snapshot : {initial, final, path, saved}) {
    const auto bytes = snapshot ? EncodeObjectRecord(*snapshot).Bytes()
                                : FixedRecord<journal::kObjectRecordSize>().Bytes();
    for (uint8_t byte : bytes) block.Put(byte);
  }

  std::vector<MotionRecord> motions;
  for (MotionHandle at = object.firstMotionRecord; const MotionRecord* motion = MotionRecordPtr(at);
       at = motion->next) {
    motions.push_back(*motion);
    if (motions.size() > size_t{1} << 24) return false;  // A cycle in the links.
  }
  return Write(out, header) && Write(out, block) &&
         WriteRun(out, std::span<const MotionRecord>(motions), EncodeMotionRecord);
}

FixedRecord<356> BackgroundSettings(const EditArguments& arguments) {
  const Background& background = RenderSettings().background;
  FixedRecord<356> record;
  record.Put(static_cast<uint8_t>(background.kind));
  if (background.kind == BackgroundKind::Picture) {
    const ImageBase* picture = ResolveImageHandle(background.picture);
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

SavedParts ObjectSavedParts(ObjectId id) {
  if (!IsObjectInUse(id)) return {};
  const ObjectRecord& object = GetSceneObject(id);
  SavedParts flags;
  switch (object.type) {
    case ObjectType::Mesh:
    case ObjectType::Group:
      if (object.Model()) {
        flags.Set(SavedPart::ModelData);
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

UndoJournal::Mapping UndoJournal::MapEdit(int32_t code, ObjectId object) const {
  const SavedParts own = ObjectSavedParts(object);
  const SavedParts withRecord = own | SavedPart::Object;
  if (RecordsItself(code)) return {code, {}};
  switch (code) {
    case 11:
      return {IsScriptActive() ? 11 : 51, withRecord};
    case 12:
      return IsScriptActive() ? Mapping{12, {}} : Mapping{51, own};
    case 16:
      return GetAppendBuildState().makesNewModel ? Mapping{16, {}} : Mapping{51, own};
    case 17:
      return {51, own};
    case 20:
      return {int32_t(JournalKind::DeletedObject), withRecord};
    case 21:
      return {51, SavedPart::Object};
    case 22:
      return {51, SavedPart::Camera};
    case 23:
    case 24:
    case 25:
      return {51, withRecord};
    case 48:
      return {int32_t(JournalKind::Ignored), {}};
    default:
      return {int32_t(JournalKind::NoRecord), {}};
  }
}

void UndoJournal::Reset() {
  buffers_.clear();
  state_ = {};
  startSelection_.clear();
  groupOpen_ = false;
}

void UndoJournal::StartFresh() {
  buffers_.clear();
  startSelection_ = Selection().SaveSnapshot();
  state_.Set(JournalState::Live);
  state_.Clear(JournalState::LinkTableWritten);
  state_.Clear(JournalState::MaterialStatesWritten);
  state_.Set(JournalState::SceneWasModified, GetSceneStatus().modified);
  // Pictures that nothing uses would otherwise outlive the scene edits that the journal keeps.
  GetImageRegistry().PurgeUnusedImages(PurgeMode::Force);
}

void UndoJournal::PushBuffer() { buffers_.push_back(std::make_unique<MemoryStream>()); }

void UndoJournal::Fail() {
  state_.Clear(JournalState::LastRecorded);
  state_.Set(JournalState::LastRefused);
  state_.Clear(JournalState::Live);
  buffers_.clear();
}

bool UndoJournal::RecordEdit(int32_t code, ObjectId object, const EditArguments& arguments) {
  if (code == int32_t(EditCode::GroupOpen)) {
    StartFresh();
    groupOpen_ = true;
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
  if (mapping.kind == int32_t(JournalKind::Ignored)) return refuse();
  if (!groupOpen_) {
    StartFresh();
  } else if (!state_.Has(JournalState::Live)) {
    return refuse();
  }

  PushBuffer();
  state_.Clear(JournalState::LastRefused);
  state_.Set(JournalState::LastRecorded);
  bool written = true;
  if (mapping.flags.Has(SavedPart::MaterialStates) &&
      !state_.Has(JournalState::MaterialStatesWritten)) {
    written = WriteMaterialStates(*Head());
    state_.Set(JournalState::MaterialStatesWritten);
    PushBuffer();
  }
  written = written && WriteRecord(code, mapping.kind, object, mapping.flags, arguments);
  if (!written || mapping.kind == 45 || mapping.kind == int32_t(JournalKind::NoRecord)) Fail();
  return true;
}

bool UndoJournal::WriteLinkTableOnce() {
  if (state_.Has(JournalState::LinkTableWritten)) return true;
  if (!WriteObjectLinkTable(*Head())) return false;
  state_.Set(JournalState::LinkTableWritten);
  PushBuffer();
  return true;
}

bool UndoJournal::WriteRecord(int32_t code, int32_t kind, ObjectId object, SavedParts flags,
                              const EditArguments& arguments) {
  ByteStream& out = *Head();
  const auto header = EncodeHeader(object, kind, flags);
  const auto& values = arguments.values;
  for (const ValueLayout& layout : kValueLayouts) {
    if (layout.kind != kind) continue;
    const auto record = Floats<28>(arguments, layout.count);
    return Write(out, header) && out.Write(std::span(record.Bytes()).first(4 * layout.count));
  }
  if (std::ranges::find(kHeaderOnly, kind) != std::end(kHeaderOnly)) return Write(out, header);

  switch (kind) {
    case 3: {
      FixedRecord<32> record;
      record.Put(static_cast<uint32_t>(arguments.extra))
          .Put(static_cast<uint32_t>(arguments.extra >> 32));
      for (int i = 0; i < 6; ++i) record.Put(static_cast<float>(values[i]));
      return Write(out, header) && Write(out, record);
    }
    case 11:
      return Write(out, header) && WriteObjectState(out, object, kind, flags) &&
             Write(out, EncodeHeader(object, kind, {})) && Write(out, EncodeFilePath(""));
    case 15: {
      FixedRecord<6> record;
      const FaceRange faces = CurrentFaceRange();
      record.Put(CurrentModel().Index())
          .Put(static_cast<uint16_t>(faces.first))
          .Put(static_cast<uint16_t>(faces.last));
      return Write(out, header) && Write(out, record);
    }
    case 26: {
      FixedRecord<4> record;
      record.Put(GetSceneObject(object).colour.ToWord());
      return Write(out, header) && Write(out, record);
    }
    case 27:
      return Write(out, header) && Write(out, BackgroundSettings(arguments));
    case 30:
      return WriteObjectScriptState(out, object, header);
    case 31: {
      FixedRecord<8> record;
      record.Put<int32_t>(GetViewState().frameWidth).Put<int32_t>(GetViewState().frameHeight);
      return Write(out, header) && Write(out, record);
    }
    case 33: {
      FixedRecord<16> record;
      record.Put(static_cast<float>(values[0]))
          .Put(static_cast<float>(values[1]))
          .Put<int32_t>(values[2] != 0)
          .Put<int32_t>(values[3] != 0);
      return Write(out, header) && Write(out, record);
    }
    case 34: {
      FixedRecord<4> record;
      record.Put(Options().engine.newObjectColour.ToWord());
      return Write(out, header) && Write(out, record);
    }
    case 35: {
      const FlareParameters& flares = RenderSettings().flares;
      FixedRecord<24> record;
      record.Put<int32_t>(flares.size)
          .Put<int32_t>(flares.angle)
          .Put<int32_t>(flares.intensity)
          .Put<int32_t>(0)
          .Put(static_cast<float>(flares.count))
          .Put(static_cast<float>(flares.threshold));
      return Write(out, header) && Write(out, record);
    }
    case 36: {
      const BackgroundColour& colour = RenderSettings().background.colour;
      FixedRecord<48> record;
      record.Put<uint32_t>(object.Index())
          .Put(Truncate(values[3]))
          .Put(Truncate(values[0]))
          .Put(Truncate(values[5]))
          .Put(colour.red)
          .Put(colour.green)
          .Put(colour.blue)
          .Put<uint16_t>(0)
          .Put(values[1])
          .Put(values[2])
          .Put(Truncate(values[4]))
          .Put<uint32_t>(0);
      return Write(out, header) && Write(out, record);
    }
    case 37: {
      FixedRecord<30> record;
      record.PutText(GetHostDefaultText(), 29);
      return Write(out, header) && Write(out, record);
    }
    case int32_t(JournalKind::ObjectState):
      if (code == 24 && values[0] != 0 && !WriteLinkTableOnce()) return false;
      return WriteObjectState(*Head(), object, kind, flags);
    case int32_t(JournalKind::DeletedObject):
      return WriteLinkTableOnce() && WriteObjectState(*Head(), object, kind, flags);
    default:
      // Kinds 45 and 52 hold nothing; the caller fails the edit.
      return true;
  }
}

}  // namespace loomcast
