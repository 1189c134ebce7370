/*
 * Reads and writes single fields of geometry records through tables that pair each code with an
 * accessor. A getter finds the record and lets the table's row turn the field into an
 * AttributeValue. A setter works on a copy of the record and writes it back whole once the new
 * value has been accepted. Polygons, corners and vertices share two templates that go by model and
 * index, while models are read and written by their handle alone.
 */
#include "engine/scene/geometry/geometry_attributes.h"

#include "engine/scene/geometry/runs.h"

namespace loomcast {
namespace {

template <ModelFlag Flag>
constexpr auto kModelFlag = FlagAccess<&ModelRecord::flags, Flag>();

// Each row names its code, so the order of rows carries no meaning. A new attribute needs both an
// enum value and a row here; with the enum value alone, get and set fail as for an unknown code.
constexpr AttributeRow<ModelAttribute, ModelRecord> kModelAttributes[] = {
    {ModelAttribute::FirstPolygon, FieldAccess<&ModelRecord::firstPolygon>()},
    {ModelAttribute::FirstCorner, FieldAccess<&ModelRecord::firstCorner>()},
    {ModelAttribute::FirstVertex, FieldAccess<&ModelRecord::firstVertex>()},
    {ModelAttribute::PolygonCount, FieldAccess<&ModelRecord::polygonCount>()},
    {ModelAttribute::CornerCount, FieldAccess<&ModelRecord::cornerCount>()},
    {ModelAttribute::VertexCount, FieldAccess<&ModelRecord::vertexCount>()},
    {ModelAttribute::Kind, FieldAccess<&ModelRecord::kind>()},
    {ModelAttribute::Minimum, FieldAccess<&ModelRecord::minimum>()},
    {ModelAttribute::Maximum, FieldAccess<&ModelRecord::maximum>()},
    {ModelAttribute::NormalsValid, kModelFlag<ModelFlag::NormalsValid>},
    {ModelAttribute::MarkedForDeletion, kModelFlag<ModelFlag::MarkedForDeletion>},
    {ModelAttribute::BoundsValid, kModelFlag<ModelFlag::BoundsValid>},
    {ModelAttribute::FirstMaterialSlot, FieldAccess<&ModelRecord::firstMaterialSlot>()},
    {ModelAttribute::FirstTextureCoord, FieldAccess<&ModelRecord::firstTextureCoord>()},
    {ModelAttribute::MaterialSlotCount, FieldAccess<&ModelRecord::materialSlotCount>()},
    {ModelAttribute::TextureCoordCount, FieldAccess<&ModelRecord::textureCoordCount>()},
    {ModelAttribute::BlackoutCandidate, kModelFlag<ModelFlag::BlackoutCandidate>},
    {ModelAttribute::ShadowCatcher, kModelFlag<ModelFlag::ShadowCatcher>},
};

template <PolygonFlag Flag>
constexpr auto kPolygonFlag = FlagAccess<&PolygonRecord::flags, Flag>();

// Kind covers the low five flag bits as one number: OwnColour and Textured together read as 1 + 4
// = 5. Flat is bit 5 and so lies outside it, with a row of its own. Setting Kind replaces all five
// flags at once.
constexpr AttributeRow<PolygonAttribute, PolygonRecord> kPolygonAttributes[] = {
    {PolygonAttribute::CornerCount, FieldAccess<&PolygonRecord::cornerCount>()},
    {PolygonAttribute::Kind, BitsAccess<&PolygonRecord::flags, 5>()},
    {PolygonAttribute::Flat, kPolygonFlag<PolygonFlag::Flat>},
    {PolygonAttribute::ReversedWinding, kPolygonFlag<PolygonFlag::ReversedWinding>},
    {PolygonAttribute::Marked, kPolygonFlag<PolygonFlag::Marked>},
    {PolygonAttribute::OpenOutline, kPolygonFlag<PolygonFlag::OpenOutline>},
    {PolygonAttribute::FirstSlot, FieldAccess<&PolygonRecord::firstSlot>()},
    {PolygonAttribute::SlotCount, FieldAccess<&PolygonRecord::slotCount>()},
    {PolygonAttribute::Colour, FieldAccess<&PolygonRecord::colour>()},
    {PolygonAttribute::UnusedFlag, kPolygonFlag<PolygonFlag::Unused>},
};

// Vertex and FirstTextureCoord count from the start of the model's own runs, not from the start of
// the pools.
constexpr AttributeRow<CornerAttribute, CornerRecord> kCornerAttributes[] = {
    {CornerAttribute::Vertex, FieldAccess<&CornerRecord::vertex>()},
    {CornerAttribute::FirstTextureCoord, FieldAccess<&CornerRecord::firstTextureCoord>()},
    {CornerAttribute::Normal, FieldAccess<&CornerRecord::normal>()},
    {CornerAttribute::Flags, FieldAccess<&CornerRecord::flags>()},
};

// Position is written out by hand because a VertexRecord is itself a Vec3, so there is no member
// to name for the whole of it.
constexpr AttributeRow<VertexAttribute, VertexRecord> kVertexAttributes[] = {
    {VertexAttribute::X, FieldAccess<&VertexRecord::x>()},
    {VertexAttribute::Y, FieldAccess<&VertexRecord::y>()},
    {VertexAttribute::Z, FieldAccess<&VertexRecord::z>()},
    {VertexAttribute::Position,
     {[](const VertexRecord& vertex) -> AttributeValue { return vertex; },
      [](VertexRecord& vertex, const AttributeValue& value) {
        // For a value of another type get_if gives null; the vertex is then left alone and the set
        // reports false.
        const Vec3* position = std::get_if<Vec3>(&value);
        if (position) vertex = *position;
        return position != nullptr;
      }}},
};

// The record type is deduced from the table, so the table passed in also decides which of the
// model's runs is searched. The result is empty both when the record is not found and when the
// table has no such code.
template <typename Code, typename Record, size_t N>
std::optional<AttributeValue> GetInRun(const AttributeRow<Code, Record> (&table)[N], ModelId model,
                                       int index, Code code) {
  const Record* record = FindRecord<Record>(model, index);
  return record ? GetAttribute(table, *record, code) : std::nullopt;
}

template <typename Code, typename Record, size_t N>
bool SetInRun(const AttributeRow<Code, Record> (&table)[N], ModelId model, int index, Code code,
              const AttributeValue& value) {
  // The change is made to a copy. The chain stops at the first failure, so a Position value that
  // is no Vec3 never gets as far as WriteRecord, and the stored record stays as it was.
  std::optional<Record> record = ReadRecord<Record>(model, index);
  return record && SetAttribute(table, *record, code, value) && WriteRecord(model, index, *record);
}

}  // namespace

std::optional<AttributeValue> GetModelAttribute(ModelId model, ModelAttribute code) {
  const std::optional<ModelRecord> record = ReadModel(model);
  return record ? GetAttribute(kModelAttributes, *record, code) : std::nullopt;
}

std::optional<AttributeValue> GetPolygonAttribute(ModelId model, int index, PolygonAttribute code) {
  return GetInRun(kPolygonAttributes, model, index, code);
}

std::optional<AttributeValue> GetCornerAttribute(ModelId model, int index, CornerAttribute code) {
  return GetInRun(kCornerAttributes, model, index, code);
}

std::optional<AttributeValue> GetVertexAttribute(ModelId model, int index, VertexAttribute code) {
  return GetInRun(kVertexAttributes, model, index, code);
}

// Same steps as SetInRun, but for the model's own record. The run offsets and counts have rows
// too, so a new value for one of them gets as far as WriteModel, and what becomes of it is decided
// there.
bool SetModelAttribute(ModelId model, ModelAttribute code, const AttributeValue& value) {
  std::optional<ModelRecord> record = ReadModel(model);
  return record && SetAttribute(kModelAttributes, *record, code, value) &&
         WriteModel(model, *record);
}

bool SetPolygonAttribute(ModelId model, int index, PolygonAttribute code,
                         const AttributeValue& value) {
  return SetInRun(kPolygonAttributes, model, index, code, value);
}

bool SetCornerAttribute(ModelId model, int index, CornerAttribute code,
                        const AttributeValue& value) {
  return SetInRun(kCornerAttributes, model, index, code, value);
}

// Setting X on a vertex at (1, 2, 3) to 9 reads all three numbers, changes one and writes back (9,
// 2, 3).
bool SetVertexAttribute(ModelId model, int index, VertexAttribute code,
                        const AttributeValue& value) {
  return SetInRun(kVertexAttributes, model, index, code, value);
}

}  // namespace loomcast
