/*
 * Reads and writes the attributes of the scratch object by number and compares them with the
 * record behind them. Get and Set turn plain integers into attribute codes, and Changed supplies a
 * differing value of whatever type a code holds, so a loop can cover the codes without knowing
 * their types. The other tests cover stored flag bits, narrow fields, refused calls and long
 * names.
 */
#include "engine/scene/object/object_attributes.h"

#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using ObjectAttributesTest = SceneTest;

// Codes run from 1 to here without gaps, which the index code - 1 below relies on. The next number
// up must be refused.
constexpr int kLastCode = 41;

/// A value of the same type with every bit or component changed from that of a blank record.
AttributeValue Changed(const AttributeValue& value) {
  // Flipping every bit changes the field however narrow it is: 0 becomes -1, which a one-bit field
  // keeps as 1.
  if (const auto* number = std::get_if<int32_t>(&value)) return ~*number;
  if (std::holds_alternative<float>(value)) return 2.5f;
  if (std::holds_alternative<Vec3>(value)) return Vec3{1, 2, 3};
  if (std::holds_alternative<Matrix4>(value)) return Matrix4::RotationX(30);
  if (std::holds_alternative<SceneColour>(value)) return SceneColour{1, 2, 3, 4};
  return ObjectName("Changed");
}

std::optional<AttributeValue> Get(int code) {
  return GetObjectAttribute(kScratchObject, ObjectAttribute(code));
}

bool Set(int code, const AttributeValue& value) {
  return SetObjectAttribute(kScratchObject, ObjectAttribute(code), value);
}

TEST_F(ObjectAttributesTest, EachCodeChangesItsOwnFieldOnly) {
  for (int code = 1; code <= kLastCode; ++code) {
    WriteSceneObject(kScratchObject, {});
    std::vector<AttributeValue> before;
    for (int other = 1; other <= kLastCode; ++other) before.push_back(Get(other).value());

    ASSERT_TRUE(Set(code, Changed(before[code - 1])));
    for (int other = 1; other <= kLastCode; ++other) {
      // Equality is expected for the other codes and inequality for the code just set, so two
      // codes that share bits fail here.
      EXPECT_EQ(Get(other) == before[other - 1], other != code) << code << " and " << other;
    }
    ASSERT_TRUE(Set(code, before[code - 1]));
    // Comparing the whole record also catches a change to a field that no code reads.
    EXPECT_EQ(GetSceneObject(kScratchObject), ObjectRecord()) << code;
  }
}

TEST_F(ObjectAttributesTest, FlagCodesReachTheBitsThatFilesStore) {
  const std::pair<int, int> kCodesAndBits[] = {
      {9, 28},  {13, 0},  {14, 29}, {16, 7},  {18, 13}, {19, 15}, {26, 16}, {27, 17},
      {28, 18}, {30, 23}, {31, 26}, {33, 24}, {34, 25}, {36, 19}, {38, 27}, {40, 30}};
  // The whole flag word is compared, so a code must set its own bit and no other: code 9 has to
  // give 1u << 28 exactly.
  for (const auto& [code, bit] : kCodesAndBits) {
    WriteSceneObject(kScratchObject, {});
    ASSERT_TRUE(Set(code, 1));
    EXPECT_EQ(GetSceneObject(kScratchObject).flags.Bits(), 1u << bit) << code;
  }
}

TEST_F(ObjectAttributesTest, ValuesAreCutToTheirFields) {
  const struct {
    int code, given, kept;
  } kCases[] = {{13, 2, 0}, {13, 3, 1},      {16, 6, 2},      {15, 0x13, 3},
                {35, 5, 1}, {37, -1, 0xFFF}, {3, -1, 0xFFFF}, {21, -7, -7}};
  for (const auto& [code, given, kept] : kCases) {
    ASSERT_TRUE(Set(code, given));
    EXPECT_TRUE(Get(code) == AttributeValue(kept)) << code;
  }
}

TEST_F(ObjectAttributesTest, RefusesBadHandlesCodesAndTypes) {
  const ObjectId object = AddEmptyMesh();
  const ObjectRecord before = GetSceneObject(object);
  for (int code : {0, kLastCode + 1, 101}) {
    EXPECT_FALSE(GetObjectAttribute(object, ObjectAttribute(code)));
    EXPECT_FALSE(SetObjectAttribute(object, ObjectAttribute(code), 1));
  }
  // A number of the wrong type is refused and not converted, in either direction.
  EXPECT_FALSE(SetObjectAttribute(object, ObjectAttribute::CurrentInterval, 1.0f));
  EXPECT_FALSE(SetObjectAttribute(object, ObjectAttribute::ElapsedDuration, 1));
  // Only one mesh has been added, so handle 2 names no live object.
  EXPECT_FALSE(GetObjectAttribute(ObjectId(2), ObjectAttribute::Visible));
  EXPECT_FALSE(SetObjectAttribute(ObjectId(2), ObjectAttribute::Visible, 1));
  EXPECT_EQ(GetSceneObject(object), before);
}

TEST_F(ObjectAttributesTest, RenamedObjectIsFoundByItsFirst31Bytes) {
  const ObjectId object = AddEmptyMesh();
  ASSERT_TRUE(SetObjectAttribute(object, ObjectAttribute::Name, ObjectName(std::string(40, 'n'))));
  EXPECT_EQ(FindObjectByName(std::string(31, 'n')), object);
  // The stored name is cut to 31 bytes but the name searched for is not, so the full 40 bytes
  // match nothing.
  EXPECT_FALSE(FindObjectByName(std::string(40, 'n')));
}

}  // namespace
}  // namespace loomcast
