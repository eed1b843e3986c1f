#include <gtest/gtest.h>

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
