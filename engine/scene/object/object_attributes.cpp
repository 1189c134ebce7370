/*
 * Gives access to single fields of an object by code, through one table that pairs each code with
 * an accessor for a member of `ObjectRecord`. Reads and writes by handle work on a copy of the
 * record fetched from the object table; a write then puts the whole copy back. The overload on a
 * record uses the same table and leaves any storing to its caller.
 */
#include "engine/scene/object/object_attributes.h"

#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

using Code = ObjectAttribute;
using Record = ObjectRecord;

// One or more bits of `flags` as a single attribute. `FaceSides` names two, in the order of the 1
// and 2 that its code documents.
template <ObjectFlag... Bits>
constexpr auto kFlag = FlagAccess<&Record::flags, Bits...>();

// One row for each code, in the order of the enum. Flags use `kFlag`, except `SmoothByEdgeFlags`,
// which lives in `options` and so needs its own `FlagAccess`. The accessors for links, such as
// `NextSibling`, name a field of one record; keeping the neighbours' links in step is the work of
// `LinkAfter` and `UnlinkObject`.
constexpr AttributeRow<Code, Record> kAttributes[] = {
    {Code::TypeIndex, FieldAccess<&Record::typeIndex>()},
    {Code::Name, FieldAccess<&Record::name>()},
    {Code::NextSibling, FieldAccess<&Record::nextSibling>()},
    {Code::BackLink, FieldAccess<&Record::backLink>()},
    {Code::Matrix, FieldAccess<&Record::matrix>()},
    {Code::OldPictureNumbers, FieldAccess<&Record::oldPictureNumbers>()},
    {Code::HighlightStrength, FieldAccess<&Record::highlightStrength>()},
    {Code::HighlightSize, FieldAccess<&Record::highlightSize>()},
    {Code::UnusedFlagC, kFlag<ObjectFlag::UnusedC>},
    {Code::Colour, FieldAccess<&Record::colour>()},
    {Code::StoredPosition, FieldAccess<&Record::storedPosition>()},
    {Code::StoredDirection, FieldAccess<&Record::storedDirection>()},
    {Code::Visible, kFlag<ObjectFlag::Visible>},
    {Code::Unlit, kFlag<ObjectFlag::Unlit>},
    {Code::ShadingMode, BitsAccess<&Record::shadingMode, 4>()},
    {Code::FaceSides, kFlag<ObjectFlag::CullBackFaces, ObjectFlag::FlipFaces>},
    {Code::Type, BitsAccess<&Record::type, 4>()},
    {Code::InUse, kFlag<ObjectFlag::InUse>},
    {Code::MarkedForDeletion, kFlag<ObjectFlag::MarkedForDeletion>},
    {Code::FirstChild, FieldAccess<&Record::firstChild>()},
    {Code::CurrentInterval, FieldAccess<&Record::currentInterval>()},
    {Code::IntervalLength, FieldAccess<&Record::intervalLength>()},
    {Code::IntervalEndFrame, FieldAccess<&Record::intervalEndFrame>()},
    {Code::ElapsedDuration, FieldAccess<&Record::elapsedDuration>()},
    {Code::FirstMotionRecord, FieldAccess<&Record::firstMotionRecord>()},
    {Code::PolygonColours, kFlag<ObjectFlag::PolygonColours>},
    {Code::UnusedFlagA, kFlag<ObjectFlag::UnusedA>},
    {Code::PolygonTransparencies, kFlag<ObjectFlag::PolygonTransparencies>},
    {Code::Pivot, FieldAccess<&Record::pivot>()},
    {Code::BoxDisplay, kFlag<ObjectFlag::BoxDisplay>},
    {Code::UnusedFlagB, kFlag<ObjectFlag::UnusedB>},
    {Code::SplineShape, FieldAccess<&Record::splineShape>()},
    {Code::ModelEdited, kFlag<ObjectFlag::ModelEdited>},
    {Code::ScriptStale, kFlag<ObjectFlag::ScriptStale>},
    {Code::NormalMode, BitsAccess<&Record::normalMode, 2>()},
    {Code::PolygonMaterials, kFlag<ObjectFlag::PolygonMaterials>},
    {Code::MaterialFeatures, BitsAccess<&Record::materialFeatures, 12>()},
    {Code::HasMotionPath, kFlag<ObjectFlag::HasMotionPath>},
    {Code::SpareIndex, FieldAccess<&Record::spareIndex>()},
    {Code::InRegion, kFlag<ObjectFlag::InRegion>},
    {Code::SmoothByEdgeFlags, FlagAccess<&Record::options, ObjectOption::SmoothByEdgeFlags>()},
};

}  // namespace

std::optional<AttributeValue> GetObjectAttribute(ObjectId object, ObjectAttribute code) {
  const std::optional<ObjectRecord> record = ReadSceneObject(object);
  return record ? GetAttribute(kAttributes, *record, code) : std::nullopt;
}

bool SetObjectAttribute(ObjectId object, ObjectAttribute code, const AttributeValue& value) {
  std::optional<ObjectRecord> record = ReadSceneObject(object);
  // The order matters: the copy is changed before it is written, and a refused code or value stops
  // the chain, so the stored record is not touched. The inner call picks the overload for records.
  return record && SetObjectAttribute(*record, code, value) && WriteSceneObject(object, *record);
}

bool SetObjectAttribute(ObjectRecord& record, ObjectAttribute code, const AttributeValue& value) {
  return SetAttribute(kAttributes, record, code, value);
}

}  // namespace loomcast
