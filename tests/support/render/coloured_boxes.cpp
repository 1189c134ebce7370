/*
 * Adds flat-coloured boxes that are drawn unlit, and reflects a box's bounds in the plane z = 0.
 */
#include "tests/support/render/coloured_boxes.h"

#include "engine/scene/object/object_table.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {

ObjectId AddColouredBox(const Box3& box, Pixel colour) {
  const ObjectId object = AddBox(box);
  ObjectRecord& record = GetSceneObject(object);
  record.colour = ToSceneColour(colour);
  record.highlightStrength = 0;
  record.flags.Set(ObjectFlag::Unlit);
  return object;
}

Box3 MirroredInZ(const Box3& box) {
  // Negating z reverses its order, so the two ends swap: -10 to 25 becomes -25 to 10.
  return {{box.minimum.x, box.minimum.y, -box.maximum.z},
          {box.maximum.x, box.maximum.y, -box.minimum.z}};
}

}  // namespace loomcast
