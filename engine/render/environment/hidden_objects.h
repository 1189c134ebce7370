// Objects hidden for the length of a pass: whatever the pass does, they are shown again when it
// ends.
#pragma once

#include <utility>
#include <vector>

#include "engine/scene/ids.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {

class HiddenObjects {
 public:
  HiddenObjects() = default;
  explicit HiddenObjects(std::vector<ObjectId> objects) : objects_(std::move(objects)) {
    for (const ObjectId object : objects_) HideObject(object);
  }
  HiddenObjects(const HiddenObjects&) = delete;
  HiddenObjects& operator=(const HiddenObjects&) = delete;
  ~HiddenObjects() {
    for (const ObjectId object : objects_) ShowObject(object);
  }

 private:
  std::vector<ObjectId> objects_;
};

}  // namespace loomcast
