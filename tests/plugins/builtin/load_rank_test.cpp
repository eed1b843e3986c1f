// The built-in kinds' answers to the load and paste hooks: where their components go when an entity's
// components are created together, and which of them a paste never stamps.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quillmere/core/clipboard/paste_helpers.hpp"
#include "quillmere/core/components/component_ordering.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "support/builtin_components.hpp"

namespace quillmere::plugins::builtin {
namespace {

using kavelo::test::builtin_components;

// Sorts by rank alone. The sort must be stable, because names of equal rank are expected to keep
// the order they came in, and an unstable sort could shuffle the many names that share rank 10.
std::vector<std::string> sorted_by_apply_priority(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return core::component_apply_priority_less(builtin_components(), a, b);
  });
  return names;
}

TEST(ApplyPriority, Ranks) {
  struct Case {
    const char* name;
    std::uint8_t rank;
  };
  // Ranks 0 to 4 belong to exact names, and everything else falls to 10. A capital letter, a
  // trailing space or an empty name is enough to miss, and "layout-item" does not inherit the 3 of
  // "layout".
  const Case cases[] = {{"entity_type", 0}, {"transform", 1}, {"disable-shape-text", 2}, {"layout", 3},
                        {"shape", 4},       {"layout-item", 10}, {"shape-element.geometry", 10},
                        {"text.content", 10}, {"bounds", 10}, {"Transform", 10}, {"transform ", 10}, {"", 10}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(core::component_apply_priority(builtin_components(), row.name), row.rank);
  }
}

TEST(ApplyPriority, StableSortExamples) {
  // The input ranks are 4, 10, 1, 0, 10, 3. Sorted they read 0, 1, 3, 4, 10, 10, with
  // "text.content" still ahead of "bounds" as in the input.
  EXPECT_EQ(sorted_by_apply_priority({"shape", "text.content", "transform", "entity_type", "bounds", "layout"}),
            (std::vector<std::string>{"entity_type", "transform", "layout", "shape", "text.content", "bounds"}));
  EXPECT_EQ(sorted_by_apply_priority({"bounds", "shape", "shape-element.geometry", "text.content"}),
            (std::vector<std::string>{"shape", "bounds", "shape-element.geometry", "text.content"}));
  const std::vector<std::string> only_rank_ten = {"text.content", "layout-item", "bounds", "shape-element.geometry"};
  EXPECT_EQ(sorted_by_apply_priority(only_rank_ten), only_rank_ten);
  // Neither name comes before the other, so the sort treats them as equivalent; a comparison that
  // held both ways would break the ordering std::stable_sort requires.
  EXPECT_FALSE(core::component_apply_priority_less(builtin_components(), "bounds", "group"));
  EXPECT_FALSE(core::component_apply_priority_less(builtin_components(), "group", "bounds"));
}

// Being structural is separate from rank: "bounds" and "layout-item" are structural at rank 10,
// while "shape" has rank 4 and is not.
TEST(StructuralTypes, ExactKeysOnly) {
  for (const char* key : {"transform", "bounds", "entity_type", "parent", "locked", "group", "group.member",
                          "group.members", "disable-shape-text", "layout", "layout-item"}) {
    EXPECT_TRUE(core::is_structural_component_type(builtin_components(), key)) << key;
  }
  EXPECT_FALSE(core::is_structural_component_type(builtin_components(), "Transform"));
  EXPECT_FALSE(core::is_structural_component_type(builtin_components(), "shape"));
}

}  // namespace
}  // namespace quillmere::plugins::builtin
