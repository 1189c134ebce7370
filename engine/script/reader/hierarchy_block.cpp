/*
 * Parses link lines into a flat list in which ids stand for the tree, then walks that tree and the
 * object tree in step to give links their objects. Reading resolves no ids; matching does, so a
 * son may be named before its own LINK line.
 */
#include "engine/script/reader/hierarchy_block.h"

#include <map>
#include <utility>

#include "engine/scene/object/object_table.h"
#include "engine/script/text/tokenizer.h"

namespace loomcast {
namespace {

// A missing number reads as 0, and a larger one keeps its low 16 bits, so 65537 becomes 1.
uint16_t ReadLinkNumber(std::string_view& text) {
  return static_cast<uint16_t>(ReadIntegerToken(text).value_or(0));
}

ObjectName ReadLinkName(std::string_view text) {
  if (const auto quoted = ReadQuotedString(text)) return *quoted;
  return ReadToken(text).value_or("");
}

}  // namespace

std::vector<HierarchyLink> ReadHierarchyLinks(ScriptLines& lines) {
  std::vector<HierarchyLink> links;
  size_t announced = 0;
  HierarchyLink* current = nullptr;
  while (auto line = lines.Next(ScriptLines::kShortLine)) {
    if (line->Is("ENDHIERARCHY")) break;
    if (line->Is("LINKS")) {
      announced = ReadLinkNumber(line->arguments);
      links.clear();
      current = nullptr;
    } else if (line->Is("LINK")) {
      // After LINKS 2, a third LINK clears current, so its SON and SUC lines are passed over too.
      // Growing the list may move its elements, but current is set anew each time.
      current = links.size() < announced ? &links.emplace_back() : nullptr;
      if (!current) continue;
      current->id = ReadLinkNumber(line->arguments);
      current->name = ReadLinkName(line->arguments);
    } else if (line->Is("SON") && current) {
      current->sonId = ReadLinkNumber(line->arguments);
    } else if (line->Is("SUC") && current) {
      current->successorId = ReadLinkNumber(line->arguments);
    }
  }
  return links;
}

void MatchHierarchyLinks(std::span<HierarchyLink> links, ObjectId root) {
  if (links.empty()) return;
  std::map<std::optional<uint16_t>, HierarchyLink*> byId;
  // If two links have the same id, the later one is found.
  for (HierarchyLink& link : links) byId[link.id] = &link;

  // Every step goes down or along the object tree, so links that form a ring do no harm.
  std::vector<std::pair<HierarchyLink*, ObjectId>> pending{{&links.front(), root}};
  const auto follow = [&](std::optional<uint16_t> id, ObjectId object) {
    const auto link = byId.find(id);
    if (id && object && link != byId.end()) pending.emplace_back(link->second, object);
  };
  while (!pending.empty()) {
    const auto [link, object] = pending.back();
    pending.pop_back();
    link->object = object;
    // The siblings of the root lie outside its subtree, so they are not followed.
    if (object != root) follow(link->successorId, GetSceneObject(object).nextSibling);
    follow(link->sonId, GetSceneObject(object).firstChild);
  }
}

}  // namespace loomcast
