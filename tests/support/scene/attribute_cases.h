// Checking that each attribute code reaches its own field of a record, and no other.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/scene/attribute.h"

namespace loomcast {

template <typename Code, typename Record>
struct AttributeCase {
  int code;
  AttributeValue value;
  /// Does directly what storing the value should do.
  void (*effect)(Record&);
};

/// `stored` is the record that `get` and `set` reach by `handle`. Each case starts from it as it is
/// now.
template <typename Code, typename Record>
void ExpectAttributes(auto handle, Record& stored, auto get, auto set,
                      std::initializer_list<AttributeCase<Code, Record>> cases) {
  const Record start = stored;
  for (const auto& [code, value, effect] : cases) {
    SCOPED_TRACE(code);
    Record expected = start;
    effect(expected);
    EXPECT_FALSE(expected == start);
    EXPECT_TRUE(set(handle, static_cast<Code>(code), value));
    EXPECT_TRUE(stored == expected);
    EXPECT_TRUE(get(handle, static_cast<Code>(code)) == value);
    stored = start;
  }
  EXPECT_FALSE(get(handle, Code{}));
  EXPECT_FALSE(set(handle, Code{}, 1));
}

}  // namespace loomcast
