// The order of a container's members under its sort, and the plug-in's smaller shared operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/layout_operations.hpp"
#include "model/member_order.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

// One member of an ordering case: its order and, optionally, its value under the key "k".
struct OrderingMember {
  // Left implicit on purpose: the case tables write a member as {2} or {5, SortValue{...}}, and an
  // explicit constructor would reject those braces.
  OrderingMember(std::int32_t member_order, std::optional<SortValue> member_value = std::nullopt)
      : order(member_order), value(std::move(member_value)) {}
  std::int32_t order = 0;
  std::optional<SortValue> value;
};

// One sort and its result. In the first case the orders 2, 1, 1 give {1, 2, 0}: the two members of
// order 1 come first, the earlier spawned ahead, and the member of order 2 ends last.
struct OrderingCase {
  const char* name;
  std::vector<OrderingMember> members;  // spawned in this order: entity ids ascend with the index
  std::optional<LayoutSortSpec> sort;
  std::vector<std::size_t> expected;  // indices into members, in layout order
};

class LayoutOrderingWorld : public ::testing::Test {
 protected:
  // Returns the keys in the order of the given members, so a position in the result is also an
  // index into the case's table. A member without a value gets no metadata component at all, and
  // the others carry an unrelated entry ahead of "k", so the lookup has to go by key and not by
  // position.
  std::vector<LayoutMemberKey> spawn_members(const std::vector<OrderingMember>& members) {
    std::vector<LayoutMemberKey> keys;
    for (const auto& member : members) {
      const core::Entity entity = world.spawn();
      if (member.value) {
        (void)world.insert_component(
            entity, core::LayoutSortMetadata{{{"other", "Other", true}, {"k", "Key", *member.value}}});
      }
      keys.push_back({entity, member.order});
    }
    return keys;
  }

  std::vector<std::size_t> sorted_indices(const std::vector<LayoutMemberKey>& keys,
                                          const std::optional<LayoutSortSpec>& sort) {
    // Sorts a copy, because the unsorted keys are needed below to turn each sorted key back into
    // its index.
    std::vector<LayoutMemberKey> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [&](const LayoutMemberKey& a, const LayoutMemberKey& b) {
      return compare_layout_members(a, b, sort, world);
    });
    std::vector<std::size_t> indices;
    for (const auto& key : sorted) {
      // The search finds exactly one match, since each key holds an entity of its own even where
      // the orders are equal.
      indices.push_back(static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin()));
    }
    return indices;
  }

  core::WorldContext world;
};

// Members the sort key cannot separate fall back to ascending order and then entity, and a
// descending sort does not turn that fallback round. With orders 1, 3, 2, 3 and added_to_layout
// descending, the two members of order 3 come first, still in entity order, giving {1, 3, 2, 0}.
TEST_F(LayoutOrderingWorld, MembersComeOutInTheirSortedOrder) {
  const LayoutSortSpec asc{"k", false};
  // A missing value ranks after every value, and descending reverses that as well: with values
  // only on members 1 and 3, the unvalued 0 and 2 lead in their fallback order, then 2.0, then
  // 1.0.
  const LayoutSortSpec desc{"k", true};
  const LayoutSortSpec added_desc{"added_to_layout", true};
  // In the last case NaN and the missing value tie, so their orders 0 and 3 decide: 1.0, 5.0, NaN,
  // none, which is {2, 1, 0, 3}.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<OrderingCase> cases = {
      {"no sort: order, then entity", {{2}, {1}, {1}}, std::nullopt, {1, 2, 0}},
      {"added_to_layout descending keeps ties by entity", {{1}, {3}, {2}, {3}}, added_desc, {1, 3, 2, 0}},
      {"added_to_layout ascending", {{1}, {3}, {2}}, LayoutSortSpec{"added_to_layout", false}, {0, 2, 1}},
      {"a key nobody has is the fallback ascending", {{2}, {1}, {3}}, LayoutSortSpec{"none", false}, {1, 0, 2}},
      {"a key nobody has is the fallback descending", {{2}, {1}, {3}}, LayoutSortSpec{"none", true}, {1, 0, 2}},
      {"partial key ascending: valued first",
       {{0}, {1, SortValue{2.0}}, {2}, {3, SortValue{1.0}}},
       asc,
       {3, 1, 0, 2}},
      {"partial key descending: unvalued first",
       {{0}, {1, SortValue{2.0}}, {2}, {3, SortValue{1.0}}},
       desc,
       {0, 2, 1, 3}},
      {"case-only difference falls back to order",
       {{5, SortValue{std::string("Apple")}}, {4, SortValue{std::string("apple")}}},
       asc,
       {1, 0}},
      {"Zebra after apple",
       {{0, SortValue{std::string("Zebra")}}, {1, SortValue{std::string("apple")}}},
       asc,
       {1, 0}},
      {"a prefix comes first",
       {{0, SortValue{std::string("abc")}}, {1, SortValue{std::string("AB")}}},
       asc,
       {1, 0}},
      {"number before text before boolean",
       {{0, SortValue{true}}, {1, SortValue{std::string("a")}}, {2, SortValue{7.0}}},
       asc,
       {2, 1, 0}},
      {"false before true", {{0, SortValue{true}}, {1, SortValue{false}}}, asc, {1, 0}},
      {"descending numbers", {{0, SortValue{1.0}}, {1, SortValue{3.0}}, {2, SortValue{2.0}}}, desc, {1, 2, 0}},
      {"NaN sorts as no value",
       {{0, SortValue{nan}}, {1, SortValue{5.0}}, {2, SortValue{1.0}}, {3}},
       asc,
       {2, 1, 0, 3}},
  };
  for (const auto& c : cases) {
    // The world is not emptied between cases, so members of earlier cases stay in it; only the
    // keys of this case take part in the sort.
    const auto keys = spawn_members(c.members);
    EXPECT_EQ(sorted_indices(keys, c.sort), c.expected) << c.name;
  }
}

// With a NaN equal to every number, 1 < 3, 3 ~ NaN and NaN ~ 1 would break the strict weak order that a
// sort relies on; as no value, NaN is simply greater than every number.
TEST_F(LayoutOrderingWorld, NaNKeepsTheComparisonAStrictWeakOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<OrderingMember> members;
  // Every third member is NaN, and the rest repeat the values 5, 4, 2 and 1. Orders run through 0
  // to 4, so ties reach each level of the comparison: members 0 and 15 are both NaN with order 0,
  // and only their entities tell them apart.
  for (int i = 0; i < 24; ++i) {
    const double number = i % 3 == 0 ? nan : static_cast<double>((i * 11) % 6);
    members.emplace_back((i * 7) % 5, SortValue{number});
  }
  const auto keys = spawn_members(members);
  const LayoutSortSpec sort{"k", false};
  auto less = [&](const LayoutMemberKey& a, const LayoutMemberKey& b) { return compare_layout_members(a, b, sort, world); };
  // Goes through every pair and triple of the 24 keys: no key is less than itself, no two are less
  // than each other, and less carries over from a, b and b, c to a, c.
  for (const auto& a : keys) {
    EXPECT_FALSE(less(a, a));
    for (const auto& b : keys) {
      if (less(a, b)) {
        EXPECT_FALSE(less(b, a));
      }
      for (const auto& c : keys) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c));
        }
      }
    }
  }
}

// Of two entries with the same key the first one wins, giving 1.0 and not 2.0. Keys are matched
// with their case, so "b" does not find "B", and an entity without metadata has no value.
TEST_F(LayoutOrderingWorld, TheSortValueIsTheFirstEntryOfTheKey) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::LayoutSortMetadata{{{"a", "A", 1.0}, {"a", "A2", 2.0}, {"B", "B", false}}});
  EXPECT_EQ(layout_sort_value(world, entity, "a"), std::optional<SortValue>(1.0));
  EXPECT_EQ(layout_sort_value(world, entity, "b"), std::nullopt);
  EXPECT_EQ(layout_sort_value(world, world.spawn(), "a"), std::nullopt);
}

// Both sides are lowered before their bytes are compared, so a difference in case alone gives
// equal, and a text that is a prefix of the other comes first.
TEST(LayoutLowerCase, ComparesTheUnicodeLowerCaseBytes) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    std::strong_ordering expected;
  };
  const std::vector<Case> cases = {
      {"ASCII case", "HeLLo", "hello", std::strong_ordering::equal},
      {"Cyrillic case", "\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8", std::strong_ordering::equal},
      {"dotted capital I lowers to i and a combining dot", "\xC4\xB0", "i\xCC\x87", std::strong_ordering::equal},
      {"dotted capital I is not a plain i", "\xC4\xB0", "i", std::strong_ordering::greater},
      {"invalid bytes kept as they are", "a\xFF", "A\xFF", std::strong_ordering::equal},
      {"an invalid byte after a letter", "a\xFF", "ab", std::strong_ordering::greater},
      {"prefix first", "ab", "ABC", std::strong_ordering::less},
      {"empty first", "", "a", std::strong_ordering::less},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_lower_case(c.a, c.b), c.expected) << c.name;
}

// Order decides before the entity does: first has the highest entity index, 9, yet its negative
// order puts it in front. The other two share order 0, so index 2 precedes index 3.
TEST(LayoutMemberOrder, OrdersByOrderThenEntity) {
  const LayoutPluginMember first{core::Entity{9, 1}, {}, -1};
  const LayoutPluginMember second{core::Entity{2, 1}, {}, 0};
  const LayoutPluginMember third{core::Entity{3, 1}, {}, 0};
  EXPECT_TRUE(member_order_less(first, second));
  EXPECT_TRUE(member_order_less(second, third));
  EXPECT_FALSE(member_order_less(third, second));
  EXPECT_FALSE(member_order_less(second, second));
}

// The smaller y goes first whatever the x, so (50, 1) precedes (0, 2). A NaN y is neither smaller
// nor larger than the other y and leaves the decision to x: 1 against 2 is less, 3 against 2 is
// not.
TEST(LayoutPointRowOrder, OrdersByRowThenColumnWithNaNFallingThrough) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    core::Vec2 a;
    core::Vec2 b;
    bool less;
  };
  const std::vector<Case> cases = {
      {"higher row first", {50, 1}, {0, 2}, true},
      {"lower row after", {0, 2}, {50, 1}, false},
      {"same row by x", {1, 5}, {2, 5}, true},
      {"NaN y falls to x", {1, nan}, {2, 0}, true},
      {"NaN y falls to x, not less", {3, nan}, {2, 0}, false},
      {"NaN x is not less", {nan, 0}, {2, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(point_row_order_less(c.a, c.b), c.less) << c.name;
}

// Only an entry whose type is the text "layout-item" is dropped. An entry without a type, or with
// a number as its type, has to pass through without an error.
TEST(LayoutComponentFilter, DropsOnlyMemberships) {
  const json list = json::parse(R"([{"type": "transform"}, {"type": "layout-item"}, {"value": 1}, {"type": 5}])");
  json kept = json::array();
  for (const auto& component : list) {
    if (keep_non_layout_item_component(component)) kept.push_back(component);
  }
  EXPECT_EQ(kept, json::parse(R"([{"type": "transform"}, {"value": 1}, {"type": 5}])"));
}

TEST_F(LayoutOrderingWorld, ContainersAtAPointIncludeTheirEdgesAndNeverManualOnes) {
  // The local box is 100 wide and 50 high around the origin, so at scale 1 and position (100, 100)
  // it covers x from 50 to 150 and y from 75 to 125.
  auto container = [&](LayoutMode mode, core::Vec2 position, core::Vec2 scale) {
    const core::Entity entity = world.spawn();
    LayoutContainer settings;
    settings.mode = mode;
    (void)world.insert_component(entity, settings);
    (void)world.insert_component(entity, core::BoundingBox{{-50, -25}, {50, 25}});
    core::Transform transform;
    transform.position = position;
    transform.scale = scale;
    (void)world.insert_component(entity, transform);
    return entity;
  };
  const core::Entity grid = container(LayoutMode::grid, {100, 100}, {1, 1});
  // A scale of -2 swaps the left and right edges and doubles the width, so this one covers x from
  // 0 to 200. The hit test has to put the edges in order again and take the area as positive.
  const core::Entity mirrored = container(LayoutMode::grid, {100, 100}, {-2, 1});
  (void)container(LayoutMode::none, {100, 100}, {1, 1});
  auto at = [&](core::Vec2 point) {
    std::vector<std::pair<core::Entity, float>> found;
    for (const auto& hit : layout_containers_at(world, point)) found.emplace_back(hit.entity, hit.area);
    return found;
  };
  // This point is the exact far corner of the unscaled container, so edges count as inside. The
  // areas are 100 * 50 = 5000 and 200 * 50 = 10000, the smaller listed first; the manual container
  // at the same place is not listed.
  EXPECT_EQ(at({150, 125}), (std::vector<std::pair<core::Entity, float>>{{grid, 5000.0f}, {mirrored, 10000.0f}}));
  EXPECT_EQ(at({0, 75}), (std::vector<std::pair<core::Entity, float>>{{mirrored, 10000.0f}}));
  // One unit below the edge at y = 125 shared by both boxes, so nothing is found.
  EXPECT_TRUE(at({100, 126}).empty());
}

TEST(LayoutDragRecord, IsFoundOnlyUnderItsNameAndType) {
  core::InteractionState interaction;
  EXPECT_EQ(layout_drag_state(interaction), nullptr);
  // The name is right but the stored value is a string; the lookup must answer null and not read
  // it as a LayoutDragState.
  interaction.set_tool_state(layout_drag_state_name, std::string("not a drag"));
  EXPECT_EQ(layout_drag_state(interaction), nullptr);
  LayoutDragState drag;
  drag.dragged = core::Entity{4, 1};
  drag.target_index = 3;
  // Replaces the string stored under the same name, after which the lookup finds the record with
  // the values set above.
  set_layout_drag_state(interaction, drag);
  ASSERT_NE(layout_drag_state(interaction), nullptr);
  EXPECT_EQ(layout_drag_state(interaction)->target_index, 3u);
  EXPECT_EQ(layout_drag_state(interaction)->dragged, (core::Entity{4, 1}));
}

}  // namespace
}  // namespace quillmere::plugins::layout
