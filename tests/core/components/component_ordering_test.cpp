/*
 * Checks three comparisons used for sorting: the rank in which components are applied, the
 * stacking order of entities, and the order of boxes by their centre. Ranks come from the
 * factories held by a registry, stacking values from a world, and centres from the boxes alone.
 * The two sorting tests pass the comparators to std::stable_sort, so an expected order also shows
 * what becomes of ties. Pairs compared in both directions confirm that equal items are not less
 * than each other, which a standard sort requires.
 */
#include "quillmere/core/components/component_ordering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"

namespace quillmere::core {
namespace {

// A toy kind's component whose factory asks to be created first of a received spawn, and one that says nothing.
class ToyRankFactory final : public ComponentFactory {
 public:
  ToyRankFactory(std::string_view name, LoadRank rank) : name_(name), rank_(rank) {}
  std::string_view name() const override { return name_; }
  ComponentResult create(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  ComponentResult remove(WorldContext&, Entity) const override { return {}; }
  ComponentResult replace(WorldContext&, Entity, const nlohmann::json&) const override { return {}; }
  LoadRank load_rank() const override { return rank_; }

 private:
  // Views text the factory does not own, so the name must outlive it; the test passes string
  // literals.
  std::string_view name_;
  LoadRank rank_;
};

TEST(ApplyPriority, TheFactoriesRankTheirComponents) {
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<ToyRankFactory>("toy.first", LoadRank{.snapshot = 50, .received = 0}));
  registry.register_factory(std::make_unique<ToyRankFactory>("toy.plain", LoadRank{}));
  // The result is the received rank, 0, and not the snapshot rank, 50. A key without a factory
  // falls back to the plain rank, as toy.unknown shows.
  EXPECT_EQ(component_apply_priority(registry, "toy.first"), 0);
  EXPECT_EQ(component_apply_priority(registry, "toy.plain"), LoadRank::plain);
  EXPECT_EQ(component_apply_priority(registry, "toy.unknown"), LoadRank::plain);
  EXPECT_EQ(component_apply_priority(registry, "entity_type"), 0);
  EXPECT_EQ(component_apply_priority(registry, "transform"), 1);
  EXPECT_TRUE(component_apply_priority_less(registry, "toy.first", "transform"));
  // Equal ranks are not less in either direction, so a stable sort leaves such components in the
  // order they came.
  EXPECT_FALSE(component_apply_priority_less(registry, "toy.plain", "toy.unknown"));
  EXPECT_FALSE(component_apply_priority_less(registry, "toy.unknown", "toy.plain"));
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

  // `gone` stands before `without` here, so a stable sort on the value alone would leave it there;
  // the identifier comparison has to swap them.
  std::vector<Entity> entities = {high, gone, without, low};
  std::stable_sort(entities.begin(), entities.end(),
                   [&](Entity a, Entity b) { return compare_z_index(world, a, b); });
  // The despawned entity stacks as 0 and then sorts by identifier after `without`.
  EXPECT_EQ(entities, (std::vector{low, without, gone, high}));
  EXPECT_FALSE(compare_z_index(world, low, low));

  // Neither identifier was given a ZIndex, so both stack as 0 and the identifier decides. The
  // generation outweighs the index: index 7 of generation 1 comes before index 1 of generation 2.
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
  // The vertical centres are 0.5, 5.5 and 9.5.
  EXPECT_EQ(order(false), (std::vector<std::uint32_t>{0, 1, 2}));

  // Boxes that differ only in x keep their input order on the vertical axis.
  items = {item(0, {50, 0, 60, 2}), item(1, {-50, 0, -40, 2})};
  // Both vertical centres are 1, while the horizontal ones are 55 and -45 and would reverse the
  // pair.
  EXPECT_EQ(order(false), (std::vector<std::uint32_t>{0, 1}));

  // A NaN edge gives a NaN centre, and the comparison must then be false both ways.
  const DistributionItem nan_box = item(3, {std::nanf(""), 0, 1, 1});
  EXPECT_FALSE(compare_by_axis_center(true, nan_box, items[0]));
  EXPECT_FALSE(compare_by_axis_center(true, items[0], nan_box));
}

}  // namespace
}  // namespace quillmere::core
