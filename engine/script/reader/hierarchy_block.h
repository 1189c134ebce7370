// A script's HIERARCHY block: a tree of named links that describes part of the scene's tree.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/scene/object/object_record.h"
#include "engine/script/text/script_lines.h"

namespace loomcast {

struct HierarchyLink {
  std::optional<uint16_t> id;
  std::optional<uint16_t> sonId;
  std::optional<uint16_t> successorId;
  ObjectName name;
  ObjectId object;  ///< None until matched.
};

/// Reads up to ENDHIERARCHY or the end of the text. Links beyond the number that LINKS announced
/// are ignored.
[[nodiscard]] std::vector<HierarchyLink> ReadHierarchyLinks(ScriptLines& lines);

/// Lays the links over the subtree of `root`, the first link on the root itself. They match by
/// position, sons to first children and successors to next siblings; names play no part.
void MatchHierarchyLinks(std::span<HierarchyLink> links, ObjectId root);

}  // namespace loomcast
