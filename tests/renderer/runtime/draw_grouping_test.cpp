#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "quillmere/renderer/runtime/draw_item.hpp"

namespace quillmere::renderer {
namespace {

DrawItem item(std::uint32_t index, std::string_view renderer, std::array<float, 4> bounds, std::int32_t z = 0,
              std::uint8_t layer = 1) {
  DrawItem d;
  d.entity = core::Entity{index, 1};
  d.renderer = renderer;
  d.bounds = bounds;
  d.z_value = z;
  d.z_order = index;
  d.layer = layer;
  return d;
}

std::vector<std::vector<std::uint32_t>> group_entities(const std::vector<DrawGroup>& groups) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const auto& g : groups) {
    std::vector<std::uint32_t> ids;
    for (const auto& i : g.items) ids.push_back(i.entity.index);
    out.push_back(ids);
  }
  return out;
}

TEST(DrawGrouping, NonAdjacentItemsOfOneRendererMergeWhereNothingBetweenThemOverlaps) {
  const std::array<float, 4> a_box{0, 0, 10, 10};
  const std::array<float, 4> c_box{100, 0, 110, 10};
  struct Case {
    const char* name;
    std::array<float, 4> b_box;
    std::vector<std::vector<std::uint32_t>> expected;
  };
  const Case cases[] = {
      {"B overlaps neither", {50, 0, 60, 10}, {{1, 3}, {2}}},
      {"B overlaps only A", {5, 5, 20, 20}, {{1, 3}, {2}}},
      {"B overlaps only C", {95, 5, 105, 20}, {{2}, {3, 1}}},
      {"B overlaps both", {5, 5, 105, 20}, {{1}, {2}, {3}}},
  };
  for (const Case& c : cases) {
    std::vector<DrawItem> items{item(1, "shape", a_box), item(2, "text", c.b_box), item(3, "shape", c_box)};
    sort_draw_items(items);
    EXPECT_EQ(c.expected, group_entities(group_draw_items(items))) << c.name;
  }
}

TEST(DrawGrouping, BackLayerPrecedesNormalWhateverTheZValues) {
  std::vector<DrawItem> items{item(1, "a", {}, -100, 1), item(2, "b", {}, 500, 0)};
  sort_draw_items(items);
  EXPECT_EQ(2u, items[0].entity.index);
  EXPECT_EQ(1u, items[1].entity.index);
}

TEST(DrawGrouping, EqualKeysFallBackToSubOrderThenEntity) {
  DrawItem first = item(9, "a", {});
  DrawItem second = item(3, "a", {});
  DrawItem third = item(5, "a", {});
  for (DrawItem* d : {&first, &second, &third}) d->z_order = 7;
  first.sub_order = 0;
  second.sub_order = 1;
  third.sub_order = 1;
  std::vector<DrawItem> items{third, second, first};
  sort_draw_items(items);
  EXPECT_EQ(9u, items[0].entity.index);
  EXPECT_EQ(3u, items[1].entity.index);
  EXPECT_EQ(5u, items[2].entity.index);
}

TEST(DrawGrouping, TopmostIsClearedWhenAnotherRendererDrawsOverTheGroup) {
  std::vector<DrawItem> items{item(1, "a", {0, 0, 10, 10}), item(2, "b", {5, 5, 15, 15}),
                              item(3, "c", {100, 100, 110, 110})};
  sort_draw_items(items);
  const auto groups = group_draw_items(items);
  ASSERT_EQ(3u, groups.size());
  EXPECT_EQ(0, groups[0].topmost);
  EXPECT_EQ(1, groups[1].topmost);
  EXPECT_EQ(1, groups[2].topmost);
}

// Grouping fed without sorting first: a layer that comes back, and batches whose items arrive out of order.
TEST(DrawGrouping, UnsortedInputGroupsAsTheRulesSay) {
  const std::array<float, 4> box{0, 0, 10, 10};
  const std::array<float, 4> far{500, 500, 510, 510};
  struct Case {
    const char* name;
    std::vector<DrawItem> items;
    std::vector<std::vector<std::uint32_t>> expected;
  };
  const Case cases[] = {
      // 3 opens the returning layer's first batch; it must still keep 4 out of 1's batch.
      {"first batch of a returning layer blocks",
       {item(1, "a", box), item(2, "b", far, 0, 0), item(3, "c", box), item(4, "a", box)},
       {{1}, {2}, {3}, {4}}},
      {"returning layer with nothing in the way",
       {item(1, "a", box), item(2, "b", far, 0, 0), item(3, "c", far), item(4, "a", box)},
       {{1, 4}, {2}, {3}}},
      {"one batch given in reverse comes out in order",
       {item(5, "a", box), item(4, "a", box), item(3, "a", box)},
       {{3, 4, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, group_entities(group_draw_items(c.items))) << c.name;
}

TEST(DrawGrouping, OverlappingItemsOfOneRendererStayOneGroupInDrawOrder) {
  std::vector<DrawItem> items;
  for (std::uint32_t i = 1; i <= 40; ++i) items.push_back(item(i, "a", {0, 0, 10, 10}));
  items.push_back(item(41, "b", {5, 5, 6, 6}));
  items.push_back(item(42, "a", {0, 0, 10, 10}));
  sort_draw_items(items);
  const auto groups = group_entities(group_draw_items(items));
  ASSERT_EQ(3u, groups.size());
  ASSERT_EQ(40u, groups[0].size());
  for (std::uint32_t i = 0; i < 40; ++i) EXPECT_EQ(i + 1, groups[0][i]);
  EXPECT_EQ((std::vector<std::uint32_t>{41}), groups[1]);
  EXPECT_EQ((std::vector<std::uint32_t>{42}), groups[2]);
}

// Items of equal draw keys told apart by their bounds: sorting must keep them in the order they came.
TEST(DrawGrouping, SortingASortedListWithAnAppendedTailIsOneStableSort) {
  std::mt19937 random(5);
  std::uniform_int_distribution<std::uint32_t> small(0, 3);
  const auto random_item = [&](float tag) {
    DrawItem d = item(small(random), "a", {tag, 0, 0, 0}, static_cast<std::int32_t>(small(random)),
                      static_cast<std::uint8_t>(small(random) % 3));
    d.z_order = small(random);
    return d;
  };
  struct Case {
    const char* name;
    std::size_t sorted;
    std::size_t appended;
  };
  const Case cases[] = {{"already sorted", 200, 0},   {"a few re-prepared at the end", 200, 3},
                        {"tail longer than the run", 5, 100}, {"nothing sorted first", 0, 50},
                        {"empty", 0, 0}};
  for (const Case& c : cases) {
    std::vector<DrawItem> items;
    for (std::size_t i = 0; i < c.sorted; ++i) items.push_back(random_item(float(i)));
    std::stable_sort(items.begin(), items.end(), draw_order_less);
    for (std::size_t i = 0; i < c.appended; ++i) items.push_back(random_item(float(1000 + i)));
    std::vector<DrawItem> expected = items;
    std::stable_sort(expected.begin(), expected.end(), draw_order_less);
    sort_draw_items(items);
    EXPECT_EQ(expected, items) << c.name;
  }
}

TEST(SortByEntityOrder, MatchesAComparisonSortOfTheOrderKey) {
  std::mt19937 random(9);
  struct Case {
    const char* name;
    std::size_t count;
    std::uint32_t max_index;
    std::uint32_t max_generation;
  };
  const Case cases[] = {{"empty", 0, 10, 1},
                        {"short list", 40, 1000, 3},
                        {"board of dense indices", 5000, 6000, 1},
                        {"later generations decide", 3000, 50, 4},
                        {"full-width keys with repeats", 2000, 0xffffffffu, 0xffffffffu},
                        {"one repeated entity", 1000, 0, 0}};
  for (const Case& c : cases) {
    std::uniform_int_distribution<std::uint32_t> index(0, c.max_index);
    std::uniform_int_distribution<std::uint32_t> generation(0, c.max_generation);
    std::vector<core::Entity> entities;
    for (std::size_t i = 0; i < c.count; ++i) {
      entities.push_back(i % 7 == 3 && i > 0 ? entities[i / 2] : core::Entity{index(random), generation(random)});
    }
    std::vector<core::Entity> expected = entities;
    std::sort(expected.begin(), expected.end(),
              [](core::Entity a, core::Entity b) { return entity_order_key(a) < entity_order_key(b); });
    sort_by_entity_order(entities);
    EXPECT_EQ(expected, entities) << c.name;
  }
}

TEST(DrawItemFilter, LiveLayerTakesOverlayItemsAndItemsOfTheSet) {
  const core::Entity a{1, 1};
  const core::Entity b{2, 1};
  DrawItem overlay_a = item(1, "x", {}, 0, 2);
  DrawItem normal_a = item(1, "x", {});
  DrawItem normal_b = item(2, "x", {});
  const std::vector<DrawItem> items{overlay_a, normal_a, normal_b};
  const core::EntitySet set{a};
  EXPECT_EQ((std::vector<DrawItem>{overlay_a, normal_a}), draw_items_filter(items, set, true));
  EXPECT_EQ((std::vector<DrawItem>{normal_b}), draw_items_filter(items, set, false));
  (void)b;
}

TEST(SelectPassGroups, TwoPassesDrawEveryItemOnceAndDropEmptyGroups) {
  DrawGroup moving_only;
  moving_only.renderer = "x";
  moving_only.items = {item(1, "x", {})};
  DrawGroup mixed;
  mixed.renderer = "y";
  mixed.items = {item(2, "y", {}), item(3, "y", {}, 0, 2)};
  const core::EntitySet moving{core::Entity{1, 1}};
  const auto live = select_pass_groups({moving_only, mixed}, moving, true);
  const auto background = select_pass_groups({moving_only, mixed}, moving, false);
  ASSERT_EQ(2u, live.size());
  EXPECT_EQ(1u, live[1].items.size());
  EXPECT_EQ(3u, live[1].items[0].entity.index);
  ASSERT_EQ(1u, background.size());
  EXPECT_EQ(2u, background[0].items[0].entity.index);
}

}  // namespace
}  // namespace quillmere::renderer
