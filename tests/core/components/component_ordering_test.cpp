#include "quillmere/core/components/component_ordering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quillmere/core/components/core_components.hpp"

namespace quillmere::core {
namespace {

std::vector<std::string> sorted_by_apply_priority(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return component_apply_priority_less(a, b); });
  return names;
}

TEST(ApplyPriority, Ranks) {
  struct Case {
    const char* name;
    std::uint8_t rank;
  };
  const Case cases[] = {{"entity_type", 0}, {"transform", 1}, {"disable-shape-text", 2}, {"layout", 3},
                        {"shape", 4},       {"layout-item", 10}, {"shape-element.geometry", 10},
                        {"text.content", 10}, {"bounds", 10}, {"Transform", 10}, {"transform ", 10}, {"", 10}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(component_apply_priority(row.name), row.rank);
  }
}

TEST(ApplyPriority, StableSortExamples) {
  EXPECT_EQ(sorted_by_apply_priority({"shape", "text.content", "transform", "entity_type", "bounds", "layout"}),
            (std::vector<std::string>{"entity_type", "transform", "layout", "shape", "text.content", "bounds"}));
  EXPECT_EQ(sorted_by_apply_priority({"bounds", "shape", "shape-element.geometry", "text.content"}),
            (std::vector<std::string>{"shape", "bounds", "shape-element.geometry", "text.content"}));
  const std::vector<std::string> only_rank_ten = {"text.content", "layout-item", "bounds", "shape-element.geometry"};
  EXPECT_EQ(sorted_by_apply_priority(only_rank_ten), only_rank_ten);
  EXPECT_FALSE(component_apply_priority_less("bounds", "group"));
  EXPECT_FALSE(component_apply_priority_less("group", "bounds"));
}

TEST(StackingOrder, ByValueThenIdentifier) {
  WorldContext world;
  const Entity high = world.spawn();
  const Entity low = world.spawn();
  const Entity without = world.spawn();
  const Entity gone = world.spawn();
  ASSERT_TRUE(world.insert_component(high, ZIndex{5, ZIndex::normal_layer}));
  ASSERT_TRUE(world.insert_component(low, ZIndex{-3, ZIndex::normal_layer}));
  ASSERT_TRUE(world.insert_component(gone, ZIndex{9, ZIndex::normal_layer}));
  ASSERT_TRUE(world.despawn(gone));

  std::vector<Entity> entities = {high, gone, without, low};
  std::stable_sort(entities.begin(), entities.end(),
                   [&](Entity a, Entity b) { return compare_z_index(world, a, b); });
  // The despawned entity stacks as 0 and then sorts by identifier after `without`.
  EXPECT_EQ(entities, (std::vector{low, without, gone, high}));
  EXPECT_FALSE(compare_z_index(world, low, low));

  const Entity later_generation = Entity::from_parts(1, 2);
  const Entity earlier_generation = Entity::from_parts(7, 1);
  EXPECT_TRUE(compare_z_index(world, earlier_generation, later_generation));
  EXPECT_FALSE(compare_z_index(world, later_generation, earlier_generation));
}

TEST(CentreOrder, AlongTheChosenAxis) {
  const auto item = [](std::uint32_t index, Rect rect) { return DistributionItem{Entity::from_parts(index, 1), rect}; };
  std::vector<DistributionItem> items = {item(0, {0, 0, 10, 1}), item(1, {4, 5, 6, 6}), item(2, {-2, 9, 4, 10})};
  const auto order = [&](bool horizontal) {
    auto sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const DistributionItem& a, const DistributionItem& b) {
      return compare_by_axis_center(horizontal, a, b);
    });
    std::vector<std::uint32_t> indices;
    for (const auto& entry : sorted) indices.push_back(entry.entity.index);
    return indices;
  };
  EXPECT_EQ(order(true), (std::vector<std::uint32_t>{2, 0, 1}));  // centres 5, 5, 1
  EXPECT_EQ(order(false), (std::vector<std::uint32_t>{0, 1, 2}));

  // Boxes that differ only in x keep their input order on the vertical axis.
  items = {item(0, {50, 0, 60, 2}), item(1, {-50, 0, -40, 2})};
  EXPECT_EQ(order(false), (std::vector<std::uint32_t>{0, 1}));

  const DistributionItem nan_box = item(3, {std::nanf(""), 0, 1, 1});
  EXPECT_FALSE(compare_by_axis_center(true, nan_box, items[0]));
  EXPECT_FALSE(compare_by_axis_center(true, items[0], nan_box));
}

}  // namespace
}  // namespace quillmere::core
