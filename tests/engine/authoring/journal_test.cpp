// The undo journal's records, read back by a parser of their own that knows only the documented
// layout: a 12-byte header, then data whose sizes follow from the header and the scene.
#include <gmock/gmock.h>

#include <cstring>

#include "engine/authoring/authoring_system.h"
#include "engine/core/byte_order.h"
#include "engine/core/scope_guard.h"
#include "engine/image/image_handle.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/script/motion/motion_store.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The 12 bytes that open a record: two 16-bit words, then two 32-bit words.
struct Header {
  uint16_t object;
  uint16_t reserved;
  int32_t kind;
  uint32_t flags;
};

// The fields are loaded one by one from offsets 0, 2, 4 and 8 as little-endian values, so the
// result depends neither on this struct's layout nor on the alignment of the bytes. The caller
// makes sure that 12 bytes are there.
Header ReadHeader(std::span<const uint8_t> bytes) {
  return {LoadLittle<uint16_t>(bytes.data()), LoadLittle<uint16_t>(bytes.data() + 2),
          LoadLittle<int32_t>(bytes.data() + 4), LoadLittle<uint32_t>(bytes.data() + 8)};
}

/// What a mesh's object state record must hold, worked out from the scene before the edit.
struct MeshExpectation {
  ObjectId object;
  std::string name;
  Matrix4 world;
  ModelRecord model;
  std::vector<PolygonRecord> polygons;
  std::vector<CornerRecord> corners;
  std::vector<Vec3> vertices;
  std::vector<TextureCoordRecord> coords;
  std::vector<MaterialSlot> slots;

  size_t ModelBytes() const {
    // A model record takes 64 bytes, then each polygon 20, corner 24, vertex 12, texture
    // coordinate 12 and material slot 2. A strip of 3 triangles has 3 polygons, 9 corners, 5
    // vertices and one slot, so it needs 64 + 60 + 216 + 60 + 2 = 402 bytes before any texture
    // coordinates.
    return 64 + polygons.size() * 20 + corners.size() * 24 + vertices.size() * 12 +
           coords.size() * 12 + slots.size() * 2;
  }
  // Header, object record and the 16 floats of the world matrix come first, so the model begins at
  // byte 276 of the record.
  size_t RecordBytes() const { return 12 + 200 + 64 + ModelBytes(); }
};

// Takes copies of everything, since the edit under test may delete the object and its runs. It
// therefore has to be called before the edit, while the object still has its model.
MeshExpectation Expect(ObjectId object) {
  const ModelId model = GetSceneObject(object).Model();
  const auto all = [](auto run) { return std::vector(run.begin(), run.end()); };
  return {object,
          std::string(GetSceneObject(object).name.View()),
          GetWorldMatrix(object),
          GetModel(model),
          all(ModelPolygons(model)),
          all(ModelCorners(model)),
          all(ModelVertices(model)),
          all(ModelTextureCoords(model)),
          all(ModelMaterialSlots(model))};
}

float FloatAt(std::span<const uint8_t> bytes, size_t offset) {
  return LoadLittle<float>(bytes.data() + offset);
}

void ExpectHeader(std::span<const uint8_t> bytes, ObjectId object, int32_t kind, uint32_t flags) {
  const Header header = ReadHeader(bytes);
  EXPECT_EQ(header.object, object.Index());
  EXPECT_EQ(header.reserved, 0);
  EXPECT_EQ(header.kind, kind);
  EXPECT_EQ(header.flags, flags);
}

/// A polygon is its corner count, first slot and slot count, two bytes of padding, its colour's
/// four bytes, its flags, and four bytes of padding.
void ExpectPolygonBytes(const uint8_t* at, const PolygonRecord& polygon) {
  // The fields sit at offsets 0, 2, 4, 8 and 12 of 20 bytes. The padding at 6 and 16 is checked as
  // well, so leftover memory written into the journal would show.
  EXPECT_EQ(LoadLittle<uint16_t>(at), polygon.cornerCount);
  EXPECT_EQ(LoadLittle<uint16_t>(at + 2), polygon.firstSlot);
  EXPECT_EQ(LoadLittle<uint16_t>(at + 4), polygon.slotCount);
  EXPECT_EQ(LoadLittle<uint16_t>(at + 6), 0);
  EXPECT_THAT((std::array{at[8], at[9], at[10], at[11]}),
              ElementsAre(polygon.colour.red, polygon.colour.green, polygon.colour.blue,
                          polygon.colour.transparency));
  EXPECT_EQ(LoadLittle<uint32_t>(at + 12), polygon.flags.Bits());
  EXPECT_EQ(LoadLittle<uint32_t>(at + 16), 0u);
}

/// A corner is its vertex, two bytes of padding, its first texture coordinate, its normal, the
/// value kept with it, and two bytes of padding: each field on a boundary of its own size.
void ExpectCornerBytes(std::span<const uint8_t> bytes, size_t at, const CornerRecord& corner) {
  // 2 + 2 + 4 + 12 + 2 + 2 bytes make 24: the texture coordinate is at 4, the normal's three
  // floats start at 8, and the flags are at 20.
  EXPECT_EQ(LoadLittle<uint16_t>(bytes.data() + at), corner.vertex);
  EXPECT_EQ(LoadLittle<uint16_t>(bytes.data() + at + 2), 0);
  EXPECT_EQ(LoadLittle<uint32_t>(bytes.data() + at + 4), corner.firstTextureCoord);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(FloatAt(bytes, at + 8 + 4 * axis), corner.normal[axis]);
  }
  EXPECT_EQ(LoadLittle<uint16_t>(bytes.data() + at + 20), corner.flags.Bits());
  EXPECT_EQ(LoadLittle<uint16_t>(bytes.data() + at + 22), 0);
}

/// An object state record of a mesh: the header, the object record, the world matrix, then the
/// model record and its runs. `flags` are the model (0x02), the object record (0x04) and, for a
/// model with material slots, the materials (0x08).
void CheckMeshRecord(std::span<const uint8_t> bytes, const MeshExpectation& mesh, int32_t kind,
                     uint32_t flags = 0x0E) {
  // The reads below take their offsets from the expectation and do not check them against the
  // span, so a wrong size has to stop here. The assertion returns from this helper alone; the
  // calling test goes on.
  ASSERT_EQ(bytes.size(), mesh.RecordBytes());
  ExpectHeader(bytes, mesh.object, kind, flags);
  // The object record opens with the name, read here up to its first zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 12)), mesh.name);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(FloatAt(bytes, 12 + 200 + 4 * i), mesh.world.m[i]);
  // The model record: bounds, first indices, counts and flags, each on a boundary of its size.
  const uint8_t* model = bytes.data() + 12 + 264;
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(LoadLittle<float>(model + 4 * axis), mesh.model.minimum[axis]);
    EXPECT_EQ(LoadLittle<float>(model + 12 + 4 * axis), mesh.model.maximum[axis]);
  }
  EXPECT_EQ(LoadLittle<uint32_t>(model + 24), mesh.model.firstPolygon);
  EXPECT_EQ(LoadLittle<uint32_t>(model + 28), mesh.model.firstCorner);
  EXPECT_EQ(LoadLittle<uint32_t>(model + 32), mesh.model.firstVertex);
  EXPECT_EQ(LoadLittle<uint16_t>(model + 36), mesh.model.firstMaterialSlot);
  EXPECT_EQ(LoadLittle<uint16_t>(model + 38), 0);  // Padding after the first material slot.
  EXPECT_EQ(LoadLittle<uint32_t>(model + 40), mesh.model.firstTextureCoord);
  // The counts of polygons, corners, vertices and slots are 16-bit, while that of the texture
  // coordinates takes 32 bits. The largest strip used with this check has 36,000 corners, which
  // still fits.
  EXPECT_EQ(LoadLittle<uint16_t>(model + 44), mesh.polygons.size());
  EXPECT_EQ(LoadLittle<uint16_t>(model + 46), mesh.corners.size());
  EXPECT_EQ(LoadLittle<uint16_t>(model + 48), mesh.vertices.size());
  EXPECT_EQ(LoadLittle<uint16_t>(model + 50), mesh.slots.size());
  EXPECT_EQ(LoadLittle<uint32_t>(model + 52), mesh.coords.size());
  EXPECT_EQ(model[56], mesh.model.kind);
  EXPECT_EQ(model[57], mesh.model.modelSlotCount);
  EXPECT_EQ(LoadLittle<uint16_t>(model + 58), 0);  // Padding before the flags.
  EXPECT_EQ(LoadLittle<uint32_t>(model + 60), mesh.model.flags.Bits());

  // Then each run whole, in the order of the model record's counts.
  size_t at = 12 + 264 + 64;
  for (const PolygonRecord& polygon : mesh.polygons) {
    ExpectPolygonBytes(bytes.data() + at, polygon);
    at += 20;
  }
  for (const CornerRecord& corner : mesh.corners) {
    ExpectCornerBytes(bytes, at, corner);
    at += 24;
  }
  for (const Vec3& vertex : mesh.vertices) {
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(FloatAt(bytes, at + 4 * axis), vertex[axis]);
    at += 12;
  }
  for (const TextureCoordRecord& coord : mesh.coords) {
    EXPECT_EQ(LoadLittle<int32_t>(bytes.data() + at), coord.u);
    EXPECT_EQ(LoadLittle<int32_t>(bytes.data() + at + 4), coord.v);
    EXPECT_EQ(LoadLittle<int32_t>(bytes.data() + at + 8), coord.w);
    at += 12;
  }
  for (const MaterialSlot& slot : mesh.slots) {
    EXPECT_EQ(LoadLittle<uint16_t>(bytes.data() + at), slot.Index());
    at += 2;
  }
}

/// A strip of triangles with one material slot, named.
ObjectId AddStrip(std::string name, int triangles) {
  // Triangle i uses vertices i, i + 1 and i + 2, so a strip of n triangles has n + 2 vertices and
  // 3n corners: 10 triangles give 12 vertices and 30 corners.
  std::vector<Vec3> vertices;
  std::vector<std::vector<int>> polygons;
  for (int i = 0; i < triangles + 2; ++i) vertices.push_back(MakeVec3(i, i % 2, 0.5 * i));
  for (int i = 0; i < triangles; ++i) polygons.push_back({i, i + 1, i + 2});
  const ObjectId object = AddMesh(vertices, polygons);
  SetObjectName(object, name);
  // Every field of the runs differs from its neighbours, so that a field written in another's
  // place shows.
  const ModelId model = GetSceneObject(object).Model();
  // n runs on from the polygons into the corners. With 10 triangles the polygons use 0 to 9, and
  // the first corner gets n = 10: normal (2.5, -5, 1/11) and flags 1 + 10 % 3 = 2.
  int n = 0;
  for (PolygonRecord& polygon : EditModelPolygons(model)) {
    // The casts wrap past 255, so polygon 254 has the colour 254, 255, 0, 1; neighbouring bytes
    // still differ.
    polygon.colour = {uint8_t(n), uint8_t(n + 1), uint8_t(n + 2), uint8_t(n + 3)};
    // The increment stands in the last statement of the loop, so the colour above and the flags
    // use the same n.
    polygon.flags = Flags<PolygonFlag>::FromBits(0x100u | (n++ & 1u));
  }
  for (CornerRecord& corner : EditModelCorners(model)) {
    corner.normal = MakeVec3(0.25 * n, -0.5 * n, 1.0 / (n + 1));
    corner.flags = Flags<CornerFlag>::FromBits(uint16_t(1 + n++ % 3));
  }
  const MaterialId material = AddMaterial(object);
  // This slot is what adds the materials flag 0x08 to the object's state record; a box without
  // slots has 0x06 where a strip has 0x0E.
  EXPECT_TRUE(AppendModelMaterialSlot(model, material));
  for (PolygonRecord& polygon : EditModelPolygons(model)) polygon.slotCount = 1;
  return object;
}

class Journal : public SceneTest {
 protected:
  // Collects spans, not bytes, with the newest buffer first. They point into the journal's own
  // storage, so a test has to fetch them again after an edit that replaces the journal.
  std::vector<std::span<const uint8_t>> Buffers() const {
    std::vector<std::span<const uint8_t>> buffers;
    for (std::span<const uint8_t> buffer : journal().Buffers()) buffers.push_back(buffer);
    return buffers;
  }
  UndoJournal& journal() const { return system_.Journal(); }

  static void SelectAll(std::initializer_list<ObjectId> objects) {
    // The hierarchy scope brings the children along with each object, so a parent is enough to
    // select its whole branch.
    for (ObjectId object : objects) Selection().SelectObject(object, SelectScope::Hierarchy);
  }

  /// Every buffer holds whole records, or nothing: one, or more where the buffer after it could
  /// not be made and the records went on into it.
  void ExpectSound() const {
    // The link table has a header and 12 bytes for every object slot, whether the slot is in use
    // or not.
    const size_t linkTable = 12 + 12 * ObjectCount();
    for (std::span<const uint8_t> buffer : Buffers()) {
      // An empty buffer is allowed: it was made, but no record went into it.
      if (buffer.empty()) continue;
      ASSERT_GE(buffer.size(), 12u);
      const Header header = ReadHeader(buffer);
      EXPECT_EQ(header.reserved, 0);
      // A link table has a known size, so anything beyond it must start with another whole header,
      // and that record must be an object state or a deletion. A table cut short fails the first
      // assertion.
      if (header.kind == 29) {
        ASSERT_GE(buffer.size(), linkTable);
        if (buffer.size() == linkTable) continue;
        // An object's record followed it.
        ASSERT_GE(buffer.size(), linkTable + 12);
        const Header next = ReadHeader(buffer.subspan(linkTable));
        EXPECT_EQ(next.reserved, 0);
        EXPECT_THAT(next.kind, testing::AnyOf(51, 53));
      } else if (header.kind == 48 && buffer.size() > 12) {
        // The first entry names a material, and its reserved word is zero.
        EXPECT_EQ(LoadLittle<uint16_t>(buffer.data() + 14), 0);
      }
    }
    // Once the journal has failed or been emptied it must not keep any buffer, not even an empty
    // one.
    if (!journal().State().Has(JournalState::Live)) {
      EXPECT_THAT(Buffers(), IsEmpty());
    }
  }

  // Mutable lets the const helpers above hand out a journal that can still be edited.
  mutable AuthoringSystem system_;
  // Declared after the system so that the hook is withdrawn before the system is destroyed. Scene
  // functions such as the purge reach the journal through this hook.
  ScopedValue<AuthoringServices*> installed_{InstalledHooks().authoring, &system_};
};

TEST_F(Journal, AGroupOfDeletionsHoldsEachObjectOverTheLinkTableAndTheMaterials) {
  const ObjectId first = AddStrip("First", 10);
  // The polygons alone take 12,000 * 20 = 240,000 bytes, well over 131,072.
  const ObjectId large = AddStrip("Large", 12000);  // Past 128 KB.
  const ObjectId third = AddStrip("Third", 3);
  // The third strip becomes a child of the first, so selecting the first deletes it too. It also
  // takes on the first strip's translation, set on the next line, in its world matrix.
  Reparent(first, third);
  GetSceneObject(first).matrix = Matrix4::Translation({5, 6, 7});
  const std::vector<MeshExpectation> meshes{Expect(first), Expect(large), Expect(third)};
  ASSERT_GT(meshes[1].RecordBytes(), 128u * 1024);
  // Three links for each slot are noted before the purge, since deleting the objects changes the
  // links that the table must have kept.
  std::vector<uint16_t> links;
  for (int i = 0; i < ObjectCount(); ++i) {
    const ObjectRecord& object = GetSceneObject(ObjectId(i));
    links.insert(links.end(),
                 {object.firstChild.Index(), object.backLink.Index(), object.nextSibling.Index()});
  }
  const int materials = MaterialCount();

  SelectAll({first, large});
  PurgeSelectedObjects({.journal = true, .asGroup = true});
  ASSERT_FALSE(IsObjectInUse(large));

  // Newest first: the three objects, as they were deleted, then what the journal wrote once.
  const auto buffers = Buffers();
  ASSERT_EQ(buffers.size(), 5u);
  CheckMeshRecord(buffers[0], meshes[2], 53);
  CheckMeshRecord(buffers[1], meshes[1], 53);
  CheckMeshRecord(buffers[2], meshes[0], 53);

  const std::span<const uint8_t> table = buffers[3];
  EXPECT_EQ(ReadHeader(table).kind, 29);
  // There are three links for each object, so 12 * links.size() / 3 comes to 12 bytes an object.
  ASSERT_EQ(table.size(), 12u + 12 * links.size() / 3);
  for (size_t i = 0; i < links.size() / 3; ++i) {
    const uint8_t* entry = table.data() + 12 + 12 * i;
    // A last word of -1 marks a slot not in use. Its other bytes do not describe that slot, so
    // they are left out here; the test of the unused slot looks at them.
    if (LoadLittle<int32_t>(entry + 8) == -1) continue;
    // An entry is first child, back link, next sibling and the object's own index, two bytes each,
    // then the 4-byte mark.
    EXPECT_EQ(LoadLittle<uint16_t>(entry), links[3 * i]);
    EXPECT_EQ(LoadLittle<uint16_t>(entry + 2), links[3 * i + 1]);
    EXPECT_EQ(LoadLittle<uint16_t>(entry + 4), links[3 * i + 2]);
    EXPECT_EQ(LoadLittle<uint16_t>(entry + 6), i);
  }

  const std::span<const uint8_t> states = buffers[4];
  EXPECT_EQ(ReadHeader(states).kind, 48);
  // Eight bytes for each material that existed before the purge, after the header.
  EXPECT_EQ(states.size(), 12u + 8 * materials);
  // The purge opened the group itself and must close it again, or later edits would pile up in the
  // same journal.
  EXPECT_FALSE(journal().IsGroupOpen());
}

// An edit's code, the kind its record carries, and the bytes that follow the header. Code and kind
// can differ: several codes share the object state record, kind 51, and vary in which parts it
// holds.
struct KindCase {
  int32_t code;
  int32_t kind;
  size_t dataBytes;
};

TEST_F(Journal, EachKindHasItsLayout) {
  const ObjectId mesh = AddBox();
  // The box has no script, light or spline shape, so its state consists of the object record with
  // the matrix, the model, or both: 200 + 64, the model's bytes, or their sum.
  const size_t model = Expect(mesh).ModelBytes();
  for (const auto [code, kind, dataBytes] : {KindCase{1, 1, 12},
                                             {2, 2, 12},
                                             {3, 3, 32},
                                             {4, 4, 4},
                                             {5, 5, 28},
                                             {6, 6, 28},
                                             {7, 7, 4},
                                             {8, 8, 4},
                                             {13, 13, 0},
                                             {14, 14, 0},
                                             {15, 15, 6},
                                             {26, 26, 4},
                                             {27, 27, 356},
                                             {31, 31, 8},
                                             {33, 33, 16},
                                             {34, 34, 4},
                                             {35, 35, 24},
                                             {36, 36, 48},
                                             {37, 37, 30},
                                             {38, 38, 0},
                                             {49, 49, 0},
                                             {50, 50, 0},
                                             {11, 51, 200 + 64 + model},
                                             {16, 51, model},
                                             {25, 51, 200 + 64 + model},
                                             {30, 30, 836},
                                             {12, 51, model},
                                             {17, 51, model},
                                             {21, 51, 200 + 64},
                                             {23, 51, 200 + 64 + model}}) {
    // No group is open, so each edit replaces the one before and there is a single buffer on every
    // turn. The same seven values go to each code, whether or not its record has room for them.
    journal().RecordEdit(code, mesh, {.values = {1.5, 2.5, -0.0, 3, 4, 5, 6}});
    const auto buffers = Buffers();
    ASSERT_EQ(buffers.size(), 1u) << code;
    EXPECT_EQ(ReadHeader(buffers[0]).kind, kind) << code;
    EXPECT_EQ(buffers[0].size(), 12 + dataBytes) << code;
  }
}

TEST_F(Journal, TheLinkTableRepeatsTheEntryBeforeAnUnusedSlot) {
  const ObjectId before = AddBox();
  const ObjectId gone = AddBox();
  const ObjectId after = AddBox();
  DeleteSceneObject(gone);
  // A first value other than zero asks for the link table in addition to the object's state.
  journal().RecordEdit(24, after, {.values = {1}});
  const auto buffers = Buffers();
  ASSERT_EQ(buffers.size(), 2u);
  const Header state = ReadHeader(buffers[0]);
  EXPECT_EQ(state.kind, 51);
  EXPECT_EQ(state.object, after.Index());
  EXPECT_EQ(buffers[0].size(), 12 + 200 + 64 + Expect(after).ModelBytes());

  const std::span<const uint8_t> table = buffers[1];
  EXPECT_EQ(ReadHeader(table).kind, 29);
  EXPECT_EQ(ReadHeader(table).flags, 0u);
  ASSERT_EQ(table.size(), 12u + 12 * ObjectCount());
  const auto entry = [&](ObjectId object) { return table.subspan(12 + 12 * object.Index(), 12); };
  // The comparison below needs the two slots side by side, since a slot not in use repeats the
  // entry directly before it.
  ASSERT_EQ(gone.Index(), before.Index() + 1);
  // The first eight bytes are the three links and the index, so the unused slot even carries the
  // index of the object before it. The mark in the last four bytes, -1 against 0, is what tells
  // them apart.
  EXPECT_TRUE(std::equal(entry(gone).begin(), entry(gone).begin() + 8, entry(before).begin()));
  EXPECT_EQ(LoadLittle<int32_t>(entry(gone).data() + 8), -1);
  EXPECT_EQ(LoadLittle<uint16_t>(entry(after).data() + 6), after.Index());
  EXPECT_EQ(LoadLittle<int32_t>(entry(after).data() + 8), 0);

  // Without a1 there is no link table.
  journal().RecordEdit(24, after);
  EXPECT_EQ(Buffers().size(), 1u);
}

TEST_F(Journal, AnObjectEditWhileAScriptIsActiveKeepsItsStateAndAnEmptyPath) {
  // Stands in for the scene's observer and reports a script as active until the test turns it off.
  struct Script : SceneObserver {
    bool active = true;
    bool IsScriptActive() const override { return active; }
  } script;
  const ScopedValue<SceneObserver*> observer{InstalledHooks().observer, &script};
  const ObjectId box = AddBox({{-1, -2, -3}, {4, 5, 6}});
  SetObjectName(box, "Box");
  GetSceneObject(box).matrix = Matrix4::Translation({5, 6, 7});
  const MeshExpectation mesh = Expect(box);
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.slots.size(), 0u);

  journal().RecordEdit(11, box);
  ASSERT_EQ(Buffers().size(), 1u);
  const std::span<const uint8_t> bytes = Buffers()[0];
  // The bytes of path data after the path record's own header.
  constexpr size_t kPathBytes = 343;
  // There are three headers: one for the whole record, one inside the object's state, which
  // RecordBytes already counts, and one for the path.
  ASSERT_EQ(bytes.size(), 12 + mesh.RecordBytes() + 12 + kPathBytes);
  // A header of its own; the object's state with the model and the object record, but no
  // materials, as the box has no material slot; then the path record, header and all, empty.
  ExpectHeader(bytes, box, 11, 0x06);
  CheckMeshRecord(bytes.subspan(12, mesh.RecordBytes()), mesh, 11, 0x06);
  const Matrix4 world = Matrix4::Translation({5, 6, 7});
  // The nested record begins 12 bytes in and has a header of 12, so its object record starts at
  // byte 24 and its matrix at 224. These literal values check the layout apart from what Expect
  // read out of the scene.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(FloatAt(bytes, 24 + 200 + 4 * i), world.m[i]) << i;
  // The model record opens with its bounds, the least corner first.
  const float bounds[] = {-1, -2, -3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FloatAt(bytes, 24 + 264 + 4 * i), bounds[i]) << i;
  const std::span<const uint8_t> path = bytes.subspan(12 + mesh.RecordBytes());
  ExpectHeader(path, box, 11, 0);
  EXPECT_TRUE(std::ranges::all_of(path.subspan(12), [](uint8_t b) { return b == 0; }));

  // Without a script the same edit keeps only the object's state.
  script.active = false;
  journal().RecordEdit(11, box);
  ASSERT_EQ(Buffers().size(), 1u);
  // Both the kind and the size change: kind 51 in place of 11, with neither the outer header nor
  // the path.
  CheckMeshRecord(Buffers()[0], mesh, 51, 0x06);
}

TEST_F(Journal, ALinkEditWithoutAFirstValueKeepsOnlyTheObjectsState) {
  const ObjectId parent = AddBox();
  const ObjectId child = AddBox({{0, 0, 0}, {2, 3, 4}});
  Reparent(parent, child);
  GetSceneObject(parent).matrix = Matrix4::Translation({-3, 2, 1});
  const MeshExpectation mesh = Expect(child);

  // The first value alone decides: it is zero, so there is no link table even though the values
  // after it are not zero.
  journal().RecordEdit(24, child, {.values = {0, 7, 8}});
  ASSERT_EQ(Buffers().size(), 1u);
  EXPECT_FALSE(journal().State().Has(JournalState::LinkTableWritten));
  // The world matrix is the parent's, the child's own being the identity.
  const Matrix4 world = Matrix4::Translation({-3, 2, 1});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mesh.world.m[i], world.m[i]) << i;
  CheckMeshRecord(Buffers()[0], mesh, 51, 0x06);
}

TEST_F(Journal, ACameraRecordAndTheScriptStateBlockHoldWhatTheySay) {
  journal().RecordEdit(22, CurrentCameraObject());
  ASSERT_EQ(Buffers().size(), 1u);
  // A camera's state carries the flag 0x20 and no object record, matrix or model.
  EXPECT_EQ(ReadHeader(Buffers()[0]).flags, 0x20u);
  ASSERT_EQ(Buffers()[0].size(), 12u + 160);

  // An object without a script: no motion list, no snapshots, and zeros for the absent ones.
  const ObjectId mesh = AddBox();
  HideObject(mesh);
  journal().RecordEdit(30, mesh);
  const std::span<const uint8_t> block = Buffers()[0].subspan(12);
  ASSERT_EQ(block.size(), 836u);
  EXPECT_EQ(LoadLittle<int32_t>(block.data()), 0);      // The motion list's head.
  EXPECT_EQ(LoadLittle<int32_t>(block.data() + 8), 0);  // Hidden.
  // The words at 4 and from 12 to 23 are not checked here; from byte 24 on, all of the block is
  // expected to be zero.
  for (size_t offset = 24; offset < 36; offset += 4) {
    EXPECT_EQ(LoadLittle<int32_t>(block.data() + offset), 0) << offset;
  }
  EXPECT_TRUE(std::all_of(block.begin() + 36, block.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(Journal, LightAndCameraStatesHoldTheirFieldsInOrder) {
  // The four vectors count from 1 to 12, so the float at offset 4 * i must be i + 1, and two
  // swapped fields would show at once.
  LightRecord light{.localPosition = {1, 2, 3},
                    .worldPosition = {4, 5, 6},
                    .localTarget = {7, 8, 9},
                    .worldTarget = {10, 11, 12},
                    .coneAngle = 0.5f,
                    .hotSpotFalloff = 0.25f,
                    .hotSpotSize = 0.75f,
                    .highlightSize = 2,
                    .attenuationDistance = 120};
  light.flags = Flags<LightFlag>::FromBits(0x5);
  light.kind = LightKind::Spot;
  const ObjectId lamp = CreateLight(light);
  ASSERT_TRUE(lamp);
  // Code 17 keeps what the object is made of: a light's own record here, a mesh's model in the
  // table of kinds, and the model with its spline shape further down.
  journal().RecordEdit(17, lamp);
  ASSERT_EQ(Buffers().size(), 1u);
  std::span<const uint8_t> bytes = Buffers()[0];
  // Four vectors take 48 bytes and five floats 20, so the flags are at 68 and the kind is the byte
  // at 72; the record ends with two zero bytes at 74.
  ASSERT_EQ(bytes.size(), 12u + 76);
  ExpectHeader(bytes, lamp, 51, 0x10);
  const std::span<const uint8_t> lit = bytes.subspan(12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(FloatAt(lit, 4 * i), float(i + 1)) << i;
  const float values[] = {0.5f, 0.25f, 0.75f, 2, 120};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FloatAt(lit, 48 + 4 * i), values[i]) << i;
  EXPECT_EQ(LoadLittle<uint32_t>(lit.data() + 68), 0x5u);
  EXPECT_EQ(lit[72], static_cast<uint8_t>(LightKind::Spot));
  EXPECT_THAT(lit.subspan(74), ElementsAre(0, 0));

  // The camera: its object, the two matrices, the eye, distance, lens, icon scale, then its kind.
  const CameraRecord& camera = CurrentCamera();
  journal().RecordEdit(22, CurrentCameraObject());
  // The second edit replaced the journal, so the span has to be taken again.
  bytes = Buffers()[0];
  ASSERT_EQ(bytes.size(), 12u + 160);
  ExpectHeader(bytes, CurrentCameraObject(), 51, 0x20);
  const std::span<const uint8_t> seen = bytes.subspan(12);
  // Index and padding take 4 bytes and the two matrices 64 each, which puts the eye at 132, the
  // three single floats at 144, 148 and 152, and the 16-bit kind at 156. With two bytes of padding
  // that makes 160.
  EXPECT_EQ(LoadLittle<uint16_t>(seen.data()), camera.object.Index());
  EXPECT_EQ(LoadLittle<uint16_t>(seen.data() + 2), 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(FloatAt(seen, 4 + 4 * i), camera.placement.m[i]) << i;
    EXPECT_EQ(FloatAt(seen, 68 + 4 * i), camera.orientation.m[i]) << i;
  }
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(FloatAt(seen, 132 + 4 * axis), camera.eye[axis]);
  EXPECT_EQ(FloatAt(seen, 144), camera.targetDistance);
  EXPECT_EQ(FloatAt(seen, 148), camera.lens);
  EXPECT_EQ(FloatAt(seen, 152), camera.iconScale);
  EXPECT_EQ(LoadLittle<int16_t>(seen.data() + 156), static_cast<int16_t>(camera.kind));
  EXPECT_EQ(LoadLittle<uint16_t>(seen.data() + 158), 0);
}

TEST_F(Journal, ASplineShapeFollowsTheModelWithItsControlPoints) {
  const ObjectId box = AddBox();
  const std::vector<ControlPointRecord> points{
      {.position = {1, 2, 3}, .weight = 0.5f, .tension = 2, .bias = 3, .spareValue = -7},
      {.position = {4, 5, 6}, .spareBits = 0b101},
      {.position = {-1, -2, -3}, .weight = 4}};
  // A shape is put together in the scratch slot and then committed: begin, fill in the record,
  // write its control points, commit. The count has to match the number of points written.
  ASSERT_TRUE(BeginSplineShapeBuild());
  GetSplineShape(kScratchShape) = {.owner = box,
                                   .controlPointCount = uint32_t(points.size()),
                                   .pointsPerRow = 3,
                                   .steps = 9,
                                   .kind = ShapeKind::Curve,
                                   .flags = ShapeFlag::ClosedRows,
                                   .minimum = {-1, -2, -3},
                                   .maximum = {4, 5, 6},
                                   .spareVectorA = {10, 11, 12},
                                   .spareVectorB = {13, 14, 15},
                                   .spareVectorC = {16, 17, 18}};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteControlPoint(kScratchShape, i, points[i]));
  const ShapeId shape = CommitSplineShape();
  ASSERT_TRUE(shape);
  // The object must also name its shape; the journal is given the object alone, and finds the
  // shape from there.
  GetSceneObject(box).splineShape = shape;
  const size_t model = Expect(box).ModelBytes();

  journal().RecordEdit(17, box);
  ASSERT_EQ(Buffers().size(), 1u);
  const std::span<const uint8_t> bytes = Buffers()[0];
  // The shape's record takes 84 bytes and each control point 32, so the three points add 96 after
  // it.
  ASSERT_EQ(bytes.size(), 12 + model + 84 + 32 * points.size());
  // 0x02 stands for the model, as in the other state records, and 0x01 is added for the spline
  // shape.
  ExpectHeader(bytes, box, 51, 0x03);
  const std::span<const uint8_t> record = bytes.subspan(12 + model, 84);
  EXPECT_EQ(LoadLittle<uint16_t>(record.data()), box.Index());
  EXPECT_EQ(LoadLittle<uint16_t>(record.data() + 2), 0);
  // The committed shape is asked for its first control point, because the test did not choose that
  // place itself.
  EXPECT_EQ(LoadLittle<uint32_t>(record.data() + 4), GetSplineShape(shape).firstControlPoint);
  EXPECT_EQ(LoadLittle<uint32_t>(record.data() + 8), 3u);
  EXPECT_EQ(LoadLittle<uint32_t>(record.data() + 12), 3u);
  // The number of steps is a single byte, followed by three zero bytes.
  EXPECT_THAT(record.subspan(16, 4), ElementsAre(9, 0, 0, 0));
  // The first and second vectors, the bounds, the flags with the kind, the third vector.
  const float vectors[] = {10, 11, 12, 13, 14, 15, -1, -2, -3, 4, 5, 6};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(FloatAt(record, 20 + 4 * i), vectors[i]) << i;
  EXPECT_EQ(LoadLittle<uint32_t>(record.data() + 68), 0x200u | 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FloatAt(record, 72 + 4 * i), float(16 + i)) << i;

  for (size_t i = 0; i < points.size(); ++i) {
    // The position takes 12 bytes, then come three floats, a signed and an unsigned 32-bit value.
    // Fields not set above are compared with the defaults that the point itself holds.
    const std::span<const uint8_t> point = bytes.subspan(12 + model + 84 + 32 * i, 32);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(FloatAt(point, 4 * axis), points[i].position[axis]) << i;
    }
    EXPECT_EQ(FloatAt(point, 12), points[i].weight) << i;
    EXPECT_EQ(FloatAt(point, 16), points[i].tension) << i;
    EXPECT_EQ(FloatAt(point, 20), points[i].bias) << i;
    EXPECT_EQ(LoadLittle<int32_t>(point.data() + 24), points[i].spareValue) << i;
    EXPECT_EQ(LoadLittle<uint32_t>(point.data() + 28), points[i].spareBits) << i;
  }
}

TEST_F(Journal, TheScriptStateBlockIsFollowedByTheObjectsMotionRecords) {
  const ObjectId mesh = AddBox();
  const MotionHandle interval = AllocMotionRecord();
  const MotionHandle command = AllocMotionRecord();
  ASSERT_TRUE(interval && command);
  // The two records are linked both ways, interval first, so the journal can follow the list from
  // the object's first record.
  GetMotionRecord(interval) = {.code = MotionCommandCode::ClosedInterval,
                               .flags = MotionFlag::NeedsBaseModel,
                               .next = command,
                               .value = 150,
                               .easing = {EasingMode::None, -1, -1, -1}};
  GetMotionRecord(command) = {.code = MotionCommandCode::Rotate,
                              .payloadLength = 4,
                              .previous = interval,
                              .value = 90,
                              .easing = {EasingMode::Accelerate, 25, 30, 0.5f}};
  GetSceneObject(mesh).firstMotionRecord = interval;

  journal().RecordEdit(30, mesh);
  ASSERT_EQ(Buffers().size(), 1u);
  const std::span<const uint8_t> bytes = Buffers()[0];
  // 836 bytes of script state, then 40 for each of the two motion records, in list order.
  ASSERT_EQ(bytes.size(), 12u + 836 + 2 * 40);
  // The head is stored as a record number. An object without motion records has zero in this
  // place.
  EXPECT_EQ(LoadLittle<int32_t>(bytes.data() + 12), int32_t(StoredRecordNumber(interval)));
  struct Expected {
    int32_t code;
    uint32_t length, flags, next, previous;
    float value;
    int32_t easing;
    float e1, e2, e3;
  };
  // Links are record numbers too, with 0 at either end of the list. Codes, flags and easing modes
  // are written out as plain numbers, so a change to an enumerator's value would show here.
  const Expected expected[] = {{-1, 0, 1, StoredRecordNumber(command), 0, 150, 0, -1, -1, -1},
                               {3, 4, 0, 0, StoredRecordNumber(interval), 90, 2, 25, 30, 0.5f}};
  for (int i = 0; i < 2; ++i) {
    const std::span<const uint8_t> motion = bytes.subspan(12 + 836 + 40 * i, 40);
    const Expected& e = expected[i];
    EXPECT_EQ(LoadLittle<int32_t>(motion.data()), e.code) << i;
    EXPECT_EQ(LoadLittle<uint32_t>(motion.data() + 4), e.length) << i;
    EXPECT_EQ(LoadLittle<uint32_t>(motion.data() + 8), e.flags) << i;
    EXPECT_EQ(LoadLittle<uint32_t>(motion.data() + 12), e.next) << i;
    EXPECT_EQ(LoadLittle<uint32_t>(motion.data() + 16), e.previous) << i;
    EXPECT_EQ(FloatAt(motion, 20), e.value) << i;
    EXPECT_EQ(LoadLittle<int32_t>(motion.data() + 24), e.easing) << i;
    EXPECT_EQ(FloatAt(motion, 28), e.e1) << i;
    EXPECT_EQ(FloatAt(motion, 32), e.e2) << i;
    EXPECT_EQ(FloatAt(motion, 36), e.e3) << i;
  }
  // The object lets go of the list before the records are freed, so it never refers to a freed
  // record.
  GetSceneObject(mesh).firstMotionRecord = kNoMotionRecord;
  FreeMotionRecord(command);
  FreeMotionRecord(interval);
}

TEST_F(Journal, CodeFortyFiveFailsTheEditAndAFreshJournalForcesOutUnusedPictures) {
  const ObjectId mesh = AddBox();
  journal().RecordEdit(4, mesh);
  ASSERT_EQ(Buffers().size(), 1u);
  // The edit reports success although it is the one that throws the journal away.
  EXPECT_TRUE(journal().RecordEdit(45, mesh));
  EXPECT_THAT(Buffers(), IsEmpty());
  EXPECT_FALSE(journal().State().Has(JournalState::Live));

  // Kept when unused, which only a forced purge overrides.
  const ImageHandle unused = AddPicture();
  ResolveImageHandle(unused)->TextureCache().flags.Set(TextureCacheFlag::KeepWhenUnused);
  GetImageRegistry().CheckForUnusedImages();
  // Code 45 left no live journal, so this edit starts a fresh one, and that start is what removes
  // the picture.
  journal().RecordEdit(4, mesh);
  EXPECT_EQ(ResolveImageHandle(unused), nullptr);
}

TEST_F(Journal, ValuesAreStoredAsTheirKindsSay) {
  const ObjectId mesh = AddBox();
  // The first two values are stored as floats, the last two as truth words: 3 becomes 1.
  journal().RecordEdit(33, mesh, {.values = {1.5, 2.5, -0.0, 3}});
  std::span<const uint8_t> data = Buffers()[0].subspan(12);
  EXPECT_EQ(FloatAt(data, 0), 1.5f);
  EXPECT_EQ(FloatAt(data, 4), 2.5f);
  EXPECT_EQ(LoadLittle<int32_t>(data.data() + 8), 0);  // Negative zero counts as zero.
  EXPECT_EQ(LoadLittle<int32_t>(data.data() + 12), 1);

  journal().RecordEdit(3, mesh, {.values = {1, 2, 3, 4, 5, 6}, .extra = 0x1122334455667788});
  data = Buffers()[0].subspan(12);
  // The 64-bit extra goes in as two words, the low one first. The six floats follow from byte 8,
  // the last at 28, which fills the 32 bytes of kind 3.
  EXPECT_EQ(LoadLittle<uint32_t>(data.data()), 0x55667788u);
  EXPECT_EQ(LoadLittle<uint32_t>(data.data() + 4), 0x11223344u);
  EXPECT_EQ(FloatAt(data, 8 + 4 * 5), 6.0f);

  journal().RecordEdit(36, mesh, {.values = {7.9, 0.25, 0.5, -8.9, 9.5, 10}});
  data = Buffers()[0].subspan(12);
  EXPECT_EQ(LoadLittle<uint32_t>(data.data()), mesh.Index());
  // The values change places in this kind: the fourth comes right after the object's index, then
  // the first. Fractions are cut off towards zero, so -8.9 gives -8 and 7.9 gives 7, while the
  // second value keeps its double precision.
  EXPECT_EQ(LoadLittle<int32_t>(data.data() + 4), -8);
  EXPECT_EQ(LoadLittle<int32_t>(data.data() + 8), 7);
  EXPECT_EQ(LoadLittle<double>(data.data() + 24), 0.25);
  EXPECT_EQ(LoadLittle<int32_t>(data.data() + 40), 9);
}

TEST_F(Journal, RefusedIgnoredAndRepeatedEdits) {
  const ObjectId mesh = AddBox();
  // Compaction is ignored, and says so.
  EXPECT_FALSE(journal().RecordEdit(48, mesh));
  EXPECT_TRUE(journal().State().Has(JournalState::LastRefused));
  EXPECT_THAT(Buffers(), IsEmpty());

  // An edit without a record empties the journal, yet reports itself recorded.
  journal().RecordEdit(4, mesh);
  for (int32_t code : {32, 9, 0, 51}) {
    EXPECT_TRUE(journal().RecordEdit(code, mesh));
    EXPECT_THAT(Buffers(), IsEmpty());
    EXPECT_FALSE(journal().State().Has(JournalState::Live));
  }

  // Outside a group each edit replaces the journal.
  journal().RecordEdit(4, mesh);
  journal().RecordEdit(7, mesh);
  ASSERT_EQ(Buffers().size(), 1u);
  EXPECT_EQ(ReadHeader(Buffers()[0]).kind, 7);

  // Within a group that failed, later edits are refused.
  journal().RecordEdit(46, {});
  journal().RecordEdit(32, mesh);
  EXPECT_FALSE(journal().RecordEdit(4, mesh));
  journal().RecordEdit(47, {});
  EXPECT_TRUE(journal().RecordEdit(4, mesh));
  EXPECT_EQ(Buffers().size(), 1u);
}

TEST_F(Journal, DeletingAnObjectNotInUseWritesOnlyTheLinkTable) {
  const ObjectId mesh = AddBox();
  DeleteSceneObject(mesh);
  // The link table is written first, then a buffer for the object's state, which stays empty
  // because there is no object left to describe. Being newer, the empty buffer comes first in the
  // list.
  journal().RecordEdit(20, mesh);
  const auto buffers = Buffers();
  ASSERT_EQ(buffers.size(), 2u);
  EXPECT_THAT(buffers[0], IsEmpty());
  EXPECT_EQ(ReadHeader(buffers[1]).kind, 29);
}

TEST_F(Journal, EachFailedAllocationLeavesJournalAndSceneSound) {
  std::vector<ObjectId> meshes;
  const int runs = FailEachAllocation(
      [&] {
        // Each run may stop at a different point of the purge, so the scene and the journal are
        // both built again before the next. Otherwise what one failure left behind would be
        // carried into the following run.
        ResetWholeScene();
        system_.Reset();
        // The middle strip needs more than 128 KB, as its 9,000 corners alone take 216,000 bytes,
        // so the large record goes through failing allocations too.
        meshes = {AddStrip("A", 20), AddStrip("B", 3000), AddStrip("C", 5)};
        SelectAll({meshes[0], meshes[1], meshes[2]});
      },
      [&] {
        PurgeSelectedObjects({.journal = true, .asGroup = true});
        return 0;
      },
      [&](int) {
        ExpectSound();
        EXPECT_EQ(FindSceneFault(), "");
      });
  // A purge with a journal must allocate several times; very few runs would mean that the failures
  // did not reach it.
  EXPECT_GT(runs, 3);
}

TEST_F(Journal, ABufferThatCannotBeMadeLeavesTheOldHeadOrWritesNothing) {
  const ObjectId mesh = AddBox();
  // Within a group the record goes on into the head before it.
  journal().RecordEdit(46, {});
  journal().RecordEdit(4, mesh, {.values = {9}});
  {
    // The failure lasts for this block alone. HasFailed confirms that the edit did ask for memory
    // and was refused.
    const ScopedAllocationFailure failure(1);
    EXPECT_TRUE(journal().RecordEdit(7, mesh, {.values = {5}}));
    EXPECT_TRUE(failure.HasFailed());
  }
  ASSERT_EQ(Buffers().size(), 1u);
  const std::span<const uint8_t> head = Buffers()[0];
  // Kinds 4 and 7 both have 4 bytes of data, so each record takes 16 bytes and the second header
  // starts at byte 16.
  ASSERT_EQ(head.size(), 2 * (12 + 4u));
  EXPECT_EQ(ReadHeader(head).kind, 4);
  EXPECT_EQ(ReadHeader(head.subspan(16)).kind, 7);
  EXPECT_TRUE(journal().State().Has(JournalState::LastRecorded));
  // The group has to end here, or the edits below would be added to its journal and not start a
  // fresh one.
  journal().RecordEdit(47, {});

  // A fresh journal has no head to fall back on: the edit counts as recorded and leaves nothing,
  // or, when the start selection cannot be kept, fails the journal.
  bool nothingWritten = false;
  FailEachAllocation([] {}, [&] { return journal().RecordEdit(4, mesh, {.values = {9}}); },
                     [&](bool recorded) {
                       EXPECT_TRUE(recorded);
                       ExpectSound();
                       const bool live = journal().State().Has(JournalState::Live);
                       nothingWritten |= live && Buffers().empty();
                       if (!Buffers().empty()) {
                         EXPECT_EQ(ReadHeader(Buffers()[0]).kind, 4);
                       }
                     });
  EXPECT_TRUE(nothingWritten);
}

}  // namespace
}  // namespace loomcast
