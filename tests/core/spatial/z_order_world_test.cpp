/*
 * Checks draw order on whole worlds: the layer taken from marker components, the levels given to a
 * list of entries, and the full and partial passes over all elements. Elements are sorted by
 * stacking value and then by entity, and each gets a level one above the highest earlier element
 * it overlaps in its layer. Children and attached table cells take the level of what they hang on.
 * Levels land in the ZOrder component and only real changes are recorded, so many tests clear the
 * change records before the call they examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/z_order.hpp"
#include "support/table_kind_traits.hpp"

namespace {

using namespace quillmere::core;

// Placed elements have levels from 1 up, so 0 clearly stands for an entity without a ZOrder.
std::uint32_t level_of(const WorldContext& world, Entity entity) {
  const auto order = world.get<ZOrder>(entity);
  return order ? order->level : 0;
}

bool z_index_marked(const WorldContext& world) {
  // An entry with an empty set counts as unmarked, so finding the type is not enough.
  const auto found = world.changes.changed_by_type.find(TypeId::of<ZIndex>());
  return found != world.changes.changed_by_type.end() && !found->second.empty();
}

TEST(SyncZLayer, FollowsTheMarkers) {
  WorldContext world;
  const Entity e = world.spawn();
  ASSERT_TRUE(world.insert_component(e, BackLayer{}));
  ASSERT_TRUE(world.insert_component(e, OverlayLayer{}));
  sync_z_layer(world, e);
  EXPECT_EQ(*world.get<ZIndex>(e), (ZIndex{0, 2}));  // overlay wins

  ASSERT_TRUE(world.remove_component<OverlayLayer>(e));
  // Inserting and removing components records changes too. Clearing here makes sure the mark
  // checked below comes from sync_z_layer itself.
  world.changes.clear();
  sync_z_layer(world, e);
  EXPECT_EQ(world.get<ZIndex>(e)->layer, 0);
  EXPECT_TRUE(z_index_marked(world));

  world.changes.clear();
  sync_z_layer(world, e);  // nothing moved: nothing recorded
  EXPECT_FALSE(z_index_marked(world));
}

TEST(SyncZLayer, KeepsTheStackingValue) {
  WorldContext world;
  const Entity e = world.spawn();
  ASSERT_TRUE(world.insert_component(e, ZIndex{7, 1}));
  ASSERT_TRUE(world.insert_component(e, OverlayLayer{}));
  sync_z_layer(world, e);
  EXPECT_EQ(*world.get<ZIndex>(e), (ZIndex{7, 2}));
}

// Sort by (stacking value, entity) and compare every element with every earlier one.
std::vector<std::uint32_t> oracle_levels(const WorldContext& world, std::vector<ZOrderEntry> entries,
                                         std::vector<Entity>& order) {
  // An entity without a ZIndex sorts as value 0. The bits of the entity break ties and are unique,
  // so no two keys are equal and the order is fully determined although std::sort is not stable.
  const auto key = [&world](Entity e) {
    const auto z = world.get<ZIndex>(e);
    return std::pair{z ? z->value : 0, e.to_bits()};
  };
  std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return key(a.entity) < key(b.entity); });
  std::vector<std::uint32_t> levels(entries.size());
  // The entries came in by value, so sorting leaves the caller's list as it was. The sorted order
  // goes back through this parameter, with levels[i] belonging to order[i].
  order.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint32_t highest = 0;
    for (std::size_t j = 0; j < i; ++j) {
      if (rects_overlap(entries[j].rect, entries[i].rect)) highest = std::max(highest, levels[j]);
    }
    levels[i] = highest + 1;
    order.push_back(entries[i].entity);
  }
  return levels;
}

std::vector<ZOrderEntry> spawn_random_entries(WorldContext& world, std::mt19937& random, bool clustered) {
  std::uniform_real_distribution<float> spread(0.0f, 8000.0f);
  std::uniform_real_distribution<float> extent(1.0f, 300.0f);
  std::normal_distribution<float> jitter(0.0f, 50.0f);
  std::uniform_int_distribution<int> stacking(-20, 20);
  std::vector<std::pair<float, float>> centres;
  for (int i = 0; i < 30; ++i) centres.emplace_back(spread(random), spread(random));
  std::vector<ZOrderEntry> entries;
  for (int i = 0; i < 5000; ++i) {
    // Some identifiers of a later generation, so that ties in the stacking value are broken by generation.
    Entity e = world.spawn();
    // The entity spawned just above stays in the world without an entry; only its replacement is
    // placed.
    if (i % 9 == 0) {
      e = Entity::from_parts(100000 + static_cast<std::uint32_t>(i), 3);
      world.spawn_at(e);
    }
    // One entity in four has no ZIndex and sorts as 0. The others share 41 values, so ties are
    // common and the tie-break is well exercised.
    if (i % 4 != 0) {
      EXPECT_TRUE(world.insert_component(e, ZIndex{stacking(random), 1}));
    }
    float x = spread(random);
    float y = spread(random);
    if (clustered) {
      const auto [cx, cy] = centres[static_cast<std::size_t>(i) % centres.size()];
      x = std::round(cx + jitter(random));
      y = std::round(cy + jitter(random));
    }
    entries.push_back({e, {x, y, x + std::round(extent(random)), y + std::round(extent(random))}});
  }
  return entries;
}

TEST(AssignZOrders, EqualsPairwiseOracle) {
  std::mt19937 random(5);
  ZOrderHierarchy hierarchy;
  struct Case {
    const char* name;
    bool clustered;
    std::size_t sorted_run;  // entries handed over in stacking order before the shuffled rest
  };
  // sorted_run is where the shuffle begins: 0 mixes all 5000 entries, 4990 leaves only the last
  // ten out of order, and 5000 gives an empty range to shuffle.
  const Case cases[] = {{"random", false, 0}, {"clustered", true, 0}, {"sorted with a shuffled tail", true, 4990},
                        {"already sorted", false, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldContext world;
    auto entries = spawn_random_entries(world, random, c.clustered);
    std::vector<Entity> order;
    const auto expected = oracle_levels(world, entries, order);
    // Handed over in the oracle's order, each entity with its own rectangle.
    std::unordered_map<std::uint64_t, Rect> rect_of;
    // The rectangles are copied out first because the next loop overwrites entries in place, and
    // would otherwise lose some before they were read.
    for (const ZOrderEntry& entry : entries) rect_of.emplace(entry.entity.to_bits(), entry.rect);
    for (std::size_t i = 0; i < order.size(); ++i) entries[i] = {order[i], rect_of.at(order[i].to_bits())};
    std::shuffle(entries.begin() + static_cast<std::ptrdiff_t>(c.sorted_run), entries.end(), random);
    assign_z_orders(hierarchy, world, entries);
    for (std::size_t i = 0; i < order.size(); ++i) {
      // assign_z_orders sorts the caller's entries in place, so afterwards position i must hold
      // the same entity as in the oracle.
      ASSERT_EQ(entries[i].entity, order[i]) << "sorted position " << i;
      ASSERT_EQ(level_of(world, order[i]), expected[i]) << to_string(order[i]);
    }
  }
}

TEST(AssignZOrders, UnchangedLevelsRecordNothing) {
  WorldContext world;
  const Entity a = world.spawn();
  const Entity b = world.spawn();
  // Neither has a ZIndex, so both count as 0 and the entity decides: a comes first and b, which
  // overlaps it, gets level 2.
  std::vector<ZOrderEntry> entries = {{a, {0, 0, 10, 10}}, {b, {5, 5, 15, 15}}};
  ZOrderHierarchy hierarchy;
  assign_z_orders(hierarchy, world, entries);
  EXPECT_EQ(level_of(world, a), 1u);
  EXPECT_EQ(level_of(world, b), 2u);
  world.changes.clear();
  // Read after the first call, which does write levels. The second call must leave both the
  // records and the counter alone.
  const auto counter = world.change_counter;
  assign_z_orders(hierarchy, world, entries);
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(world.change_counter, counter);

  entries[1].rect = {50, 50, 60, 60};  // no longer overlapping: level 1, recorded
  assign_z_orders(hierarchy, world, entries);
  EXPECT_EQ(level_of(world, b), 1u);
  EXPECT_TRUE(world.changes.changed_entities_of<ZOrder>().contains(b));
}

TEST(AssignZOrders, EqualValuesOrderByGenerationThenIndex) {
  WorldContext world;
  // The parts are index and generation. This entity has the lower index but the higher generation,
  // and the two rectangles are equal, so the levels show which part is compared first.
  const Entity later = Entity::from_parts(1, 2);
  const Entity earlier = Entity::from_parts(7, 1);
  world.spawn_at(later);
  world.spawn_at(earlier);
  std::vector<ZOrderEntry> entries = {{later, {0, 0, 10, 10}}, {earlier, {0, 0, 10, 10}}};
  ZOrderHierarchy hierarchy;
  assign_z_orders(hierarchy, world, entries);
  EXPECT_EQ(level_of(world, earlier), 1u);
  EXPECT_EQ(level_of(world, later), 2u);
}

// Only the position is applied, not scale or rotation. That is enough here because the boxes in
// these tests have scale 1 and no rotation.
Rect plain_world_rect(const BoundingBox& b, const Transform& t) {
  return {b.min.x + t.position.x, b.min.y + t.position.y, b.max.x + t.position.x, b.max.y + t.position.y};
}

Entity spawn_box(WorldContext& world, float x, float y, float size) {
  const Entity e = world.spawn();
  EXPECT_TRUE(world.insert_component(e, BoundingBox{{0, 0}, {size, size}}));
  EXPECT_TRUE(world.insert_component(e, Transform{{x, y}, {1, 1}, 0, 0}));
  return e;
}

TEST(RecomputeZOrders, LayersAreLevelledApartAndChildrenInherit) {
  WorldContext world;
  quillmere::core::test::install_table_kind_traits(world);
  const Entity back = spawn_box(world, 0, 0, 10);
  ASSERT_TRUE(world.insert_component(back, BackLayer{}));
  // This has the same rectangle as back and overlay. All three still get level 1, because elements
  // in different layers are not measured against each other.
  const Entity lower = spawn_box(world, 0, 0, 10);
  const Entity upper = spawn_box(world, 5, 5, 10);
  ASSERT_TRUE(world.insert_component(upper, ZIndex{3, 1}));
  const Entity overlay = spawn_box(world, 0, 0, 10);
  ASSERT_TRUE(world.insert_component(overlay, OverlayLayer{}));
  // Moved away by its transform: overlaps nothing.
  const Entity far = spawn_box(world, 500, 500, 10);

  const Entity child = spawn_box(world, 0, 0, 1);
  ASSERT_TRUE(world.insert_component(child, Parent{upper}));
  const Entity grandchild = spawn_box(world, 0, 0, 1);
  ASSERT_TRUE(world.insert_component(grandchild, Parent{child}));

  // Same rectangle as upper, but value 9 against 3 sorts it later. With lower at 1 and upper at 2,
  // it gets level 3.
  const Entity table = spawn_box(world, 5, 5, 10);
  ASSERT_TRUE(world.insert_component(table, ZIndex{9, 1}));
  // The cell spans 0 to 2 and does not touch its table at 5 to 15, so the level 3 expected below
  // can only be inherited through the group.
  const Entity cell = spawn_box(world, 0, 0, 2);
  ASSERT_TRUE(world.insert_component(cell, EntityType{"table-cell"}));
  ASSERT_TRUE(world.insert_component(cell, GroupMember{table}));

  const Entity orphan = spawn_box(world, 0, 0, 1);
  ASSERT_TRUE(world.insert_component(orphan, Parent{Entity::from_parts(9999, 1)}));

  ZOrderHierarchy hierarchy;
  recompute_z_orders(hierarchy, world, plain_world_rect);

  EXPECT_EQ(world.get<ZIndex>(back)->layer, 0);
  EXPECT_EQ(world.get<ZIndex>(overlay)->layer, 2);
  EXPECT_FALSE(world.get<ZIndex>(lower));  // no marker, no ZIndex: left alone
  EXPECT_EQ(level_of(world, back), 1u);
  EXPECT_EQ(level_of(world, overlay), 1u);
  EXPECT_EQ(level_of(world, lower), 1u);
  EXPECT_EQ(level_of(world, far), 1u);
  EXPECT_EQ(level_of(world, upper), 2u);
  EXPECT_EQ(level_of(world, table), 3u);
  EXPECT_EQ(level_of(world, child), 2u);
  EXPECT_EQ(level_of(world, grandchild), 2u);
  EXPECT_EQ(level_of(world, cell), 3u);
  EXPECT_EQ(level_of(world, orphan), 0u);  // its parent is gone: no level to inherit
}

TEST(IsAttachedTableCell, NeedsTheKindAndALiveGroup) {
  WorldContext world;
  quillmere::core::test::install_table_kind_traits(world);
  const Entity table = world.spawn();
  const Entity cell = world.spawn();
  ASSERT_TRUE(world.insert_component(cell, EntityType{"table-cell"}));
  // The kind alone is not enough without a group.
  EXPECT_FALSE(is_attached_table_cell(world, cell));
  ASSERT_TRUE(world.insert_component(cell, GroupMember{table}));
  EXPECT_TRUE(is_attached_table_cell(world, cell));
  // The cell is not edited here. The answer changes only because the entity its GroupMember names
  // is no longer alive.
  ASSERT_TRUE(world.despawn(table));
  EXPECT_FALSE(is_attached_table_cell(world, cell));

  const Entity other = world.spawn();
  // The group of this one is alive, so only the kind can make the check fail: the name must match
  // as a whole, not just begin alike.
  ASSERT_TRUE(world.insert_component(other, EntityType{"table-cells"}));
  ASSERT_TRUE(world.insert_component(other, GroupMember{cell}));
  EXPECT_FALSE(is_attached_table_cell(world, other));
}

}  // namespace

// Two worlds built and edited alike, one kept in draw order by the full recompute and one by updates that
// re-place only what changed: after every frame of random edits (moves, resizes, restacking, new elements
// on top and below, parents gained and lost, layer markers, deletions, and edits made after the frame's
// update, as the frame's systems make them) every element has the same level in both.
TEST(UpdateZOrders, GivesTheLevelsOfTheFullRecomputeAfterRandomEdits) {
  std::mt19937 random(31337);
  std::uniform_real_distribution<float> coordinate(0.0f, 400.0f);
  std::uniform_real_distribution<float> size(4.0f, 60.0f);
  std::uniform_int_distribution<int> what(0, 99);
  std::size_t partial = 0;
  std::size_t full = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    WorldContext full_world;
    WorldContext kept_world;
    WorldContext* worlds[] = {&full_world, &kept_world};
    for (WorldContext* world : worlds) quillmere::core::test::install_table_kind_traits(*world);
    // Position i in both lists names the same element, once in each world. The edits and the final
    // comparison rely on this, so both lists must always grow together.
    std::vector<Entity> entities[2];
    // Takes finished values, so the random numbers are drawn once per element and both worlds get
    // the same ones. Drawing inside the loop would make the worlds drift apart.
    const auto spawn = [&](float x, float y, float s, std::int32_t z) {
      for (int w = 0; w < 2; ++w) {
        const Entity e = spawn_box(*worlds[w], x, y, s);
        EXPECT_TRUE(worlds[w]->insert_component(e, ZIndex{z, 1}));
        entities[w].push_back(e);
      }
    };
    for (int i = 0; i < 150; ++i) spawn(coordinate(random), coordinate(random), size(random), i % 7);
    // Table cells hang on a few of them: deleting such a table lets its cells stand on their own.
    for (int i = 0; i < 12; ++i) {
      const std::size_t table = static_cast<std::size_t>(random() % 150);
      const float x = coordinate(random), y = coordinate(random);
      for (int w = 0; w < 2; ++w) {
        const Entity cell = spawn_box(*worlds[w], x, y, 8);
        EXPECT_TRUE(worlds[w]->insert_component(cell, EntityType{"table-cell"}));
        EXPECT_TRUE(worlds[w]->insert_component(cell, GroupMember{entities[w][table]}));
        EXPECT_TRUE(worlds[w]->insert_component(cell, ZIndex{3, 1}));
        entities[w].push_back(cell);
      }
    }
    ZOrderHierarchy hierarchies[2];
    // Carries what the partial updates know from one frame to the next, so it belongs to one world
    // and lives for the whole run.
    ZOrderLayers kept;
    // The kind is a number from 0 to 99 that sets how often each edit happens: 45 in 100 move, 15
    // resize, 8 restack, 6 toggle a parent, 6 toggle the overlay marker, 3 delete, 10 add an
    // element on top and 7 add one with a low stacking value.
    const auto edit = [&](int kind) {
      if (entities[0].empty()) return;
      // All values are drawn before the loop over the worlds, even those this kind does not use,
      // so both worlds get the same edit. Deleted entities stay in the lists, which keeps the
      // indices aligned.
      const std::size_t i = static_cast<std::size_t>(random() % entities[0].size());
      const float x = coordinate(random), y = coordinate(random), s = size(random);
      const std::int32_t z = static_cast<std::int32_t>(random() % 9);
      const std::size_t j = static_cast<std::size_t>(random() % entities[0].size());
      for (int w = 0; w < 2; ++w) {
        WorldContext& world = *worlds[w];
        const Entity e = entities[w][i];
        // A deleted element is skipped in both worlds alike, since every deletion is made in both.
        if (!world.world.contains(e)) continue;
        if (kind < 45) {
          EXPECT_TRUE(world.insert_component(e, Transform{{x, y}, {1, 1}, 0, 0}));
        } else if (kind < 60) {
          EXPECT_TRUE(world.insert_component(e, BoundingBox{{0, 0}, {s, s * 0.5f}}));
        } else if (kind < 68) {
          // Only the stacking value changes; the layer is carried over, with 1 for an element that
          // has no ZIndex.
          const auto layer = world.get<ZIndex>(e) ? world.get<ZIndex>(e)->layer : std::uint8_t{1};
          EXPECT_TRUE(world.insert_component(e, ZIndex{z, layer}));
        } else if (kind < 74) {
          // Only a direct self-parent is ruled out below. Two elements can still become each
          // other's parent, and both ways of updating must agree on that as well.
          if (world.world.has<Parent>(e)) {
            EXPECT_TRUE(world.remove_component<Parent>(e));
          } else if (j != i && world.world.contains(entities[w][j])) {
            EXPECT_TRUE(world.insert_component(e, Parent{entities[w][j]}));
          }
        } else if (kind < 80) {
          // Only the marker is toggled. Bringing the layer in the ZIndex into line is left to the
          // update under test.
          if (world.world.has<OverlayLayer>(e)) {
            EXPECT_TRUE(world.remove_component<OverlayLayer>(e));
          } else {
            EXPECT_TRUE(world.insert_component(e, OverlayLayer{}));
          }
        } else if (kind < 83) {
          world.despawn(e);
        }
      }
      // Other edits use values from 0 to 8, and this one grows with the list, so each new element
      // sorts after all earlier ones. Spawning stays outside the loop above because spawn already
      // adds to both worlds.
      if (kind >= 83 && kind < 93) spawn(x, y, s, 100 + static_cast<std::int32_t>(entities[0].size()));  // on top
      if (kind >= 93) spawn(x, y, s, z);  // somewhere below
    };
    for (int frame = 0; frame < 60; ++frame) {
      // One to four edits a frame leave most of the 162 or more elements untouched, which is the
      // situation partial updates are for.
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < edits; ++k) edit(what(random));
      recompute_z_orders(hierarchies[0], full_world, plain_world_rect);
      update_z_orders(hierarchies[1], kept, kept_world, plain_world_rect);
      for (std::size_t i = 0; i < entities[0].size(); ++i) {
        // Deleted elements have no level to compare; the liveness in one world stands for both.
        if (!full_world.world.contains(entities[0][i])) continue;
        ASSERT_EQ(level_of(kept_world, entities[1][i]), level_of(full_world, entities[0][i]))
            << "frame " << frame << " element " << i;
      }
      // What the frame's systems change after the update is seen by the next one.
      if (what(random) < 40) edit(what(random) % 60);
      // This must come before the clear, which drops the records. The late edit above happened
      // after the update, so without this note the next update would not learn of it. The full
      // world needs no such note, as it recomputes everything.
      note_cleared_changes(kept, kept_world.changes);
      full_world.changes.clear();
      kept_world.changes.clear();
    }
    partial += kept.partial_updates();
    full += kept.full_recomputes();
  }
  // Equal levels alone would also be reached if every update fell back to a full recompute. These
  // counts, summed over 12 runs of 60 frames, make sure that both paths were really taken.
  EXPECT_GT(partial, 200u);
  EXPECT_GT(full, 12u);
}
