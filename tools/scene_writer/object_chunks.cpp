// Objects, lights and cameras.

#include <algorithm>

#include "tools/scene_writer/output.h"
#include "tools/scene_writer/plan.h"

namespace loomcast::scene_writer {
namespace {

// These values go into the file, so their order is fixed: both object layouts shift them into a
// flag word, where kSpecialCamera, being 4, needs a third bit.
enum ObjectType { kMesh, kLight, kCamera, kGroup, kSpecialCamera };

ObjectType TypeOf(const Node& node) {
  if (node.mesh) return kMesh;
  if (node.light) return kLight;
  if (node.camera) return node.camera->special ? kSpecialCamera : kCamera;
  return kGroup;
}

// The mesh is tested first, so lights, cameras and groups answer false and callers need no check
// of their own.
template <typename Predicate>
bool AnyFace(const Node& node, Predicate predicate) {
  return node.mesh && std::ranges::any_of(node.mesh->faces, predicate);
}

bool HasFaceColours(const Node& node) {
  return AnyFace(node, [](const Face& face) { return face.colour.has_value(); });
}

// A coloured face counts only if it differs from its node: a face at 128 gives true on a node at
// 0, and false on a node at 128.
bool HasFaceTransparency(const Node& node) {
  return AnyFace(node, [&node](const Face& face) {
    return face.colour && face.colour->transparency != node.colour.transparency;
  });
}

bool HasFaceReflection(const Node& node, Reflection reflection) {
  return AnyFace(node, [reflection](const Face& face) {
    return face.material && face.material->reflection == reflection;
  });
}

/// A link only says whether there is such an object.
int Marker(bool present) { return present ? 0 : kNone; }

/// An object's options, and the float in which files without materials pack two picture numbers.
struct MapOptions {
  uint32_t bits = 0;
  float pictures = 0.0f;
};

// Looks at the node's own materials, not at those of its groups or faces. A later layer of the
// same sort replaces the earlier picture; Mirror and Environment share the low half. A sphere map
// of picture 3 alone gives bits 2 and 255 + 256 * 3 = 1023; an environment of picture 1 beside it
// makes that bits 3 and 1 + 768 = 769.
MapOptions OldReflections(const Node& node) {
  uint32_t bits = 0;
  int first = 0xFF;
  int second = 0xFF;
  for (const Material& material : node.materials) {
    if (material.reflection == Reflection::SphereMap) {
      bits |= 2;
      second = material.picture;
    } else if (material.reflection != Reflection::None) {
      bits |= material.reflection == Reflection::Environment ? 1 : 4;
      first = material.picture;
    }
  }
  return {bits, bits == 0 ? 0.0f : static_cast<float>(first + 256 * second)};
}

/// What an object stores of one material's features.
uint32_t Summary(uint32_t flagWord) {
  const auto any = [flagWord](int first, int count) {
    return ((flagWord >> first) & ((1u << count) - 1)) != 0;
  };
  // Indexed by the two bits in which FlagWord stores the Reflection value, so the entries must
  // keep that enum's order. A plain texture has the summary 1; the same picture projected from the
  // view has 0x201.
  constexpr uint32_t kByReflection[] = {0, 0x08, 0x40, 0x04};
  return AtBit(0, any(0, 2)) | AtBit(1, any(4, 2)) | AtBit(4, any(26, 1)) | AtBit(5, any(6, 2)) |
         AtBit(7, any(21, 2)) | AtBit(8, any(23, 2)) | kByReflection[(flagWord >> 8) & 3] |
         AtBit(9, ((flagWord >> 10) & 0xF) == kProjectedFromView);
}

// Digits below 8 take the old form whatever the layout, and the old layout with a higher digit
// stores zeros. Otherwise the features of all the object's slots are merged, including those
// inherited from groups and those of single faces.
MapOptions OptionsOf(const Plan& plan, const PlannedObject& object) {
  if (plan.OldPictures()) return OldReflections(*object.node);
  if (!plan.HasSlots()) return {};

  MapOptions options;
  for (const int slot : object.slots) options.bits |= Summary(FlagWord(plan.materials[slot]));
  if (object.node->materialSummary) options.bits = *object.node->materialSummary;
  return options;
}

void WriteObject(Output& out, const Plan& plan, const PlannedObject& object) {
  const Node& node = *object.node;
  const MapOptions options = OptionsOf(plan, object);
  const bool faceSlots =
      plan.HasSlots() && static_cast<int>(object.slots.size()) > object.modelSlots;

  out.Matrix(node.matrix).Text(node.name, 9).Vector({}).Vector({}).Vector(node.pivot);
  out.F32(node.highlightStrength, node.highlightSize, options.pictures).Rgbt(node.colour);
  // Lights and cameras store model 0, which no mesh has because models count from 1; groups store
  // kNone.
  out.U16(TypeOf(node) == kGroup ? kNone : object.model, node.spline ? object.shape : kNone);
  out.U16(kNone, Marker(object.hasNextSibling), Marker(!node.children.empty()), kNone);
  out.U16(AtBit(0, /*visible*/ true) | AtBit(1, node.shading) |
          AtBit(5, node.shading != Shading::Faceted) | AtBit(7, node.cullsBackFaces) |
          AtBit(8, node.flipsFaces) | AtBit(9, TypeOf(node)) | AtBit(13, /*in use*/ true));
  out.U16(AtBit(1, HasFaceColours(node)) | AtBit(3, HasFaceTransparency(node)) |
          AtBit(4, faceSlots) | AtBit(11, node.unlit) |
          AtBit(12, HasFaceReflection(node, Reflection::SphereMap)) |
          AtBit(13, HasFaceReflection(node, Reflection::Environment)) |
          AtBit(14, HasFaceReflection(node, Reflection::Mirror)));
  out.U16(options.bits | AtBit(12, node.smoothsByEdge));
  out.Zeros(16).Zeros(2);  // Script state, then reserved.
}

// With sixteen floats to a matrix, the fields add up to the 175 bytes that Plan::ObjectSize gives
// for this layout, so a field added or widened here must be matched there.
void WriteOldObject(Output& out, const Plan& plan, const PlannedObject& object) {
  const Node& node = *object.node;
  const MapOptions options = OptionsOf(plan, object);

  // An old light is a bulb at its object's origin, and casts shadows when shaded per pixel.
  Matrix4 matrix = node.matrix;
  Shading shading = node.shading;
  if (node.light) {
    matrix.Translate(node.light->position);
    shading = node.light->castsShadows ? Shading::PerPixel : Shading::Faceted;
  }
  // Relies on the order of Shading: Metallic follows PerPixel and so counts as per pixel too. Bit
  // 10 of a later word tells the two apart.
  const bool perPixel = shading >= Shading::PerPixel;

  out.U16(TypeOf(node) == kGroup ? kNone : object.model).Text(node.name, 9);
  out.U16(Marker(object.hasNextSibling), kNone).Matrix(matrix);
  out.F32(0, node.highlightStrength, node.highlightSize, 0).Rgbt(node.colour);
  out.Vector({}).Vector({});
  out.U16(AtBit(0, /*visible*/ true) | AtBit(2, shading == Shading::Faceted ? 0 : 2) |
          AtBit(5, node.cullsBackFaces) | AtBit(6, node.flipsFaces) | AtBit(7, TypeOf(node)) |
          AtBit(12, /*in use*/ true) | AtBit(14, perPixel) | AtBit(15, HasFaceColours(node)));
  out.U16(Marker(!node.children.empty())).F32(options.pictures).Zeros(10);
  out.U16(AtBit(1, HasFaceTransparency(node)) | AtBit(2, options.bits) |
          AtBit(10, shading == Shading::Metallic));
  out.Vector(node.pivot).U16(0, node.spline ? object.shape : kNone).U32(0).Zeros(12);
}

}  // namespace

// Records keep the plan's order, in which a node is followed by its whole subtree and then by its
// next sibling. That order is what makes bare child and sibling markers enough to rebuild the
// tree.
Bytes EncodeObjects(const Plan& plan) {
  Output out;
  out.U8(5).U32(plan.objects.size() * plan.ObjectSize());
  for (const PlannedObject& object : plan.objects)
    plan.OldLayout() ? WriteOldObject(out, plan, object) : WriteObject(out, plan, object);
  return out.Take();
}

Bytes EncodeLights(const Plan& plan) {
  const std::vector<const PlannedObject*> lights = plan.With(&Node::light);
  Output out;
  out.U16(lights.size());
  for (const PlannedObject* object : lights) {
    const Light& light = *object->node->light;
    out.U16(object->number);
    out.Vector(light.position).Vector({}).Vector(light.target).Vector({});
    out.F32(light.coneAngle, light.hotSpotFalloff, light.hotSpotSize, light.highlightSize,
            light.attenuationDistance);
    // Bits 5 and 6 are set for what the light lacks, so a default light stores 0. One that casts
    // shadows and has no specular part stores 4 + 64 = 68.
    out.U16(AtBit(2, light.castsShadows) | AtBit(4, light.attenuates) | AtBit(5, !light.diffuse) |
            AtBit(6, !light.specular));
    out.U8(light.kind, 0);
  }
  return out.Take();
}

Bytes EncodeCameras(const Plan& plan) {
  std::vector<const PlannedObject*> cameras = plan.With(&Node::camera);
  // Below digit 6 only the first camera is kept, in step with the planner, which gives later ones
  // no number of their own. The size test also keeps resize from growing an empty list by a null
  // pointer.
  if (plan.format.digit < 6 && cameras.size() > 1) cameras.resize(1);
  Output out;
  out.U16(cameras.size());
  for (const PlannedObject* object : cameras) {
    const Camera& camera = *object->node->camera;
    out.U16(object->number, object->number).Matrix(camera.placement).Matrix(camera.orientation);
    out.Vector(camera.eye).F32(camera.targetDistance, camera.lens).U16(TypeOf(*object->node));
    if (!plan.OldLayout()) out.F32(1);
  }
  return out.Take();
}

}  // namespace loomcast::scene_writer
