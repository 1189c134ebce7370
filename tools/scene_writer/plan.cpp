/*
 * Flattens the scene's tree, depth first, into numbered objects and one shared list of materials.
 * On the way down, each group passes its layers on to the nodes below it, and each mesh turns its
 * layers into slots and gives every face a run of them. The queries at the end read those runs to
 * tell which picture or how many texture positions a face stores. The plan refers to the scene and
 * points at its nodes, so the scene must outlive it and stay unchanged.
 */
#include "tools/scene_writer/plan.h"

#include <stdexcept>

namespace loomcast::scene_writer {
namespace {

class Planner {
 public:
  explicit Planner(Plan& plan) : plan_(plan) {}

  /// `inherited` are the materials of the groups above.
  void AddChildren(const Parent& parent, const std::vector<int>& inherited) {
    for (const Node& node : parent.children) {
      if (node.name.size() > 9) throw std::invalid_argument("Name too long: " + node.name);
      PlannedObject object{.node = &node,
                           .number = NextNumber(node),
                           .model = node.mesh ? ++models_ : 0,
                           .shape = node.spline ? ++shapes_ : 0,
                           .hasNextSibling = &node != &parent.children.back()};

      std::vector<int> layers = inherited;
      // Taken before the node's materials are added, since masks count from the node's first
      // material.
      const int firstMaterial = static_cast<int>(plan_.materials.size());
      for (const Material& material : node.materials)
        layers.push_back(AddMaterial(material, object, firstMaterial, true));
      if (node.mesh) LayOutSlots(object, layers, firstMaterial);

      // The list gets a copy, so the object's slots must be laid out by now.
      plan_.objects.push_back(object);
      // A mesh's own layers stop at that mesh; nodes below it get only what it inherited.
      AddChildren(node, node.mesh ? inherited : layers);
    }
  }

 private:
  // Below digit 6, a further camera takes the next number without using it up: camera, camera,
  // mesh get 0, 1, 1. An object's number may therefore differ from its place in the list.
  int NextNumber(const Node& node) {
    // The oldest files count one camera only.
    if (node.camera && ++cameras_ > 1 && plan_.format.digit < 6) return numbered_;
    return numbered_++;
  }

  int AddMaterial(const Material& material, const PlannedObject& owner, int firstOfOwner,
                  bool modelWide) {
    PlannedMaterial planned{.material = material,
                            .owner = owner.number,
                            .modelWide = modelWide,
                            .ofGroup = !owner.node->mesh};
    if (material.mask) planned.mask = firstOfOwner + *material.mask;
    plan_.materials.push_back(planned);
    return static_cast<int>(plan_.materials.size()) - 1;
  }

  // Faces of one mesh with equal materials share an entry. Model-wide entries are passed over,
  // because their flag word differs.
  int FaceMaterial(const Material& material, const PlannedObject& owner, int firstOfOwner) {
    for (int i = firstOfOwner; i < static_cast<int>(plan_.materials.size()); ++i) {
      if (!plan_.materials[i].modelWide && plan_.materials[i].material == material) return i;
    }
    return AddMaterial(material, owner, firstOfOwner, false);
  }

  /// A face with a material of its own gets a run that repeats the model's slots and adds that one.
  void LayOutSlots(PlannedObject& object, const std::vector<int>& layers, int firstOfOwner) {
    // If the model has material 0 and only the second of two faces has its own, material 1, the
    // slots become 0, 0, 1 and the runs {0, 1} and {1, 2}.
    object.slots = layers;
    object.modelSlots = static_cast<int>(layers.size());
    for (const Face& face : object.node->mesh->faces) {
      SlotRun run{0, object.modelSlots};
      // A hole shares the run of the face before it, and a material of its own is ignored.
      if (face.hole && !object.faceRuns.empty()) {
        run = object.faceRuns.back();
      } else if (face.material) {
        run = {static_cast<int>(object.slots.size()), object.modelSlots + 1};
        object.slots.insert(object.slots.end(), layers.begin(), layers.end());
        object.slots.push_back(FaceMaterial(*face.material, object, firstOfOwner));
      }
      object.faceRuns.push_back(run);
    }
    // Counts slots, not faces: in the example above, material 0 has two uses.
    for (const int material : object.slots) ++plan_.materials[material].uses;
  }

  Plan& plan_;
  int numbered_ = 0;
  int models_ = 0;
  int shapes_ = 0;
  int cameras_ = 0;
};

}  // namespace

Plan::Plan(const Scene& sceneToPlan, Format fileFormat) : scene(sceneToPlan), format(fileFormat) {
  Planner(*this).AddChildren(scene, {});
}

std::optional<PictureNumber> Plan::OldPictureOf(const PlannedObject& object, size_t face) const {
  if (!OldPictures()) return std::nullopt;
  const SlotRun run = object.faceRuns[face];
  // Searches from the top layer down, so a face's own texture wins over the model's. An empty run,
  // or one of reflections only, gives no picture.
  for (int slot = run.first + run.count - 1; slot >= run.first; --slot) {
    const Material& material = materials[object.slots[slot]].material;
    if (material.reflection != Reflection::None) continue;
    if (material.picture > 15) throw std::invalid_argument("Old files number 16 pictures");
    return material.picture;
  }
  return std::nullopt;
}

int Plan::LayersOf(const PlannedObject& object, size_t face) const {
  if (HasSlots()) return object.faceRuns[face].count;
  return !OldLayout() && OldPictureOf(object, face) ? 1 : 0;
}

int Plan::TextureCoordCount(const PlannedObject& object) const {
  const std::vector<Face>& faces = object.node->mesh->faces;
  int count = 0;
  for (size_t i = 0; i < faces.size(); ++i)
    count += LayersOf(object, i) * static_cast<int>(faces[i].corners.size());
  return count;
}

}  // namespace loomcast::scene_writer
