/*
 * Checks how draw items are sorted, gathered into groups per renderer, and divided between a live
 * and a background pass. Items are normally sorted with sort_draw_items and then passed to
 * group_draw_items, which may join items that are not neighbours as long as no overlapping item
 * would change its place in the drawing order. Small hand-made boards pin down single rules. The
 * oracle namespace states the same rules as plain pairwise loops, and random boards require both
 * versions to give equal groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "quillmere/renderer/runtime/draw_item.hpp"

namespace quillmere::renderer {
namespace {

// The index also serves as z_order, so items of equal layer and z sort by index unless a test
// overwrites z_order. Layer 0 is the back, 1 is normal and 2 is the overlay.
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

// Keeps the order of the groups and of the items within them, since both are part of what the
// tests expect.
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
  // When B overlaps only C, item 3 cannot go back into item 1's batch, as it would then be drawn
  // before B, so it opens a batch of its own. Item 1 does not touch B, so its batch then moves
  // forward into item 3's and is appended there, which gives {3, 1} and not {1, 3}.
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
  // The back item has the far higher z, 500 against -100, so only a comparison that looks at the
  // layer first puts it in front of the list.
  std::vector<DrawItem> items{item(1, "a", {}, -100, 1), item(2, "b", {}, 500, 0)};
  sort_draw_items(items);
  EXPECT_EQ(2u, items[0].entity.index);
  EXPECT_EQ(1u, items[1].entity.index);
}

TEST(DrawGrouping, EqualKeysFallBackToSubOrderThenEntity) {
  DrawItem first = item(9, "a", {});
  DrawItem second = item(3, "a", {});
  DrawItem third = item(5, "a", {});
  // item() set z_order to the index, which would decide the order by itself; making it equal lets
  // the later keys decide. Entity 9 then leads through its lower sub_order, and 3 precedes 5 by
  // entity.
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
  // Item 2 overlaps item 1 and is drawn later by another renderer, which clears the flag of group
  // 0. Item 3 touches neither, so the other two groups keep theirs.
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
  // The items go straight to grouping, as sorting would bring each layer together and remove the
  // situations under test.
  for (const Case& c : cases) EXPECT_EQ(c.expected, group_entities(group_draw_items(c.items))) << c.name;
}

TEST(DrawGrouping, OverlappingItemsOfOneRendererStayOneGroupInDrawOrder) {
  std::vector<DrawItem> items;
  // All forty boxes coincide, yet they stay together: an item is blocked only by overlapping items
  // in a later batch, not by those in its own.
  for (std::uint32_t i = 1; i <= 40; ++i) items.push_back(item(i, "a", {0, 0, 10, 10}));
  items.push_back(item(41, "b", {5, 5, 6, 6}));
  // Item 41 lies between and overlaps, so item 42 cannot join the first forty, nor can their batch
  // move forward to item 42.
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
  // The tag goes into the left bound, which the draw order ignores but item equality compares, so
  // two swapped items of equal keys make the lists differ.
  const auto random_item = [&](float tag) {
    DrawItem d = item(small(random), "a", {tag, 0, 0, 0}, static_cast<std::int32_t>(small(random)),
                      static_cast<std::uint8_t>(small(random) % 3));
    // Only four values are possible, replacing the index that item() put there, so equal keys are
    // frequent.
    d.z_order = small(random);
    return d;
  };
  struct Case {
    const char* name;
    std::size_t sorted;
    std::size_t appended;
  };
  // The lengths cover a list with no tail, a short tail, a tail longer than the sorted run, no
  // sorted run at all, and nothing to sort.
  const Case cases[] = {{"already sorted", 200, 0},   {"a few re-prepared at the end", 200, 3},
                        {"tail longer than the run", 5, 100}, {"nothing sorted first", 0, 50},
                        {"empty", 0, 0}};
  for (const Case& c : cases) {
    std::vector<DrawItem> items;
    for (std::size_t i = 0; i < c.sorted; ++i) items.push_back(random_item(float(i)));
    std::stable_sort(items.begin(), items.end(), draw_order_less);
    // Tags of the tail start at 1000, above the at most 200 used in the sorted run, so each tag in
    // a list is unique.
    for (std::size_t i = 0; i < c.appended; ++i) items.push_back(random_item(float(1000 + i)));
    std::vector<DrawItem> expected = items;
    // One stable sort of the whole list is the reference: on equal keys, items of the run stay
    // ahead of those of the tail.
    std::stable_sort(expected.begin(), expected.end(), draw_order_less);
    sort_draw_items(items);
    EXPECT_EQ(expected, items) << c.name;
  }
}

// The grouping rules written out pair by pair, quadratic and plain, to hold the indexed grouping against.
namespace oracle {

using Bounds = std::array<float, 4>;

bool all_zero(const Bounds& b) { return b[0] == 0.0f && b[1] == 0.0f && b[2] == 0.0f && b[3] == 0.0f; }
// Takes the corners as stored, min of the first and max of the second, whereas meet accepts them
// in either order.
Bounds unite(const Bounds& a, const Bounds& b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}
// Closed rectangles, either corner order.
bool meet(const Bounds& a, const Bounds& b) {
  return std::min(a[0], a[2]) <= std::max(b[0], b[2]) && std::min(b[0], b[2]) <= std::max(a[0], a[2]) &&
         std::min(a[1], a[3]) <= std::max(b[1], b[3]) && std::min(b[1], b[3]) <= std::max(a[1], a[3]);
}
// An all-zero box counts as nothing gathered yet, so leading zero rectangles are skipped, but a
// later one is united like the rest. {0, 0, 0, 0} then {5, 5, 8, 8} gives {5, 5, 8, 8}; the
// reverse order gives {0, 0, 8, 8}. The result therefore depends on item order.
Bounds board_bounds(const std::vector<DrawItem>& items) {
  Bounds box{};
  for (const DrawItem& i : items) box = all_zero(box) ? i.bounds : unite(box, i.bounds);
  return box;
}
// Counts every item, leading zero rectangles included, and needs at least one item because it
// starts from front().
Bounds full_bounds(const std::vector<DrawItem>& items) {
  Bounds box = items.front().bounds;
  for (const DrawItem& i : items) box = unite(box, i.bounds);
  return box;
}
bool same_key(const DrawItem& a, const DrawGroup& g) {
  return a.renderer == g.renderer && a.group_key_a == g.group_key_a && a.group_key_b == g.group_key_b &&
         a.layer == g.layer;
}
bool same_key(const DrawGroup& a, const DrawGroup& b) {
  return a.renderer == b.renderer && a.group_key_a == b.group_key_a && a.group_key_b == b.group_key_b &&
         a.layer == b.layer;
}
// The layer is not compared because same_key lets only items of one layer into a batch.
bool group_less(const DrawItem& a, const DrawItem& b) {
  if (a.z_key() != b.z_key()) return a.z_key() < b.z_key();
  if (a.sub_order != b.sub_order) return a.sub_order < b.sub_order;
  return entity_order_key(a.entity) < entity_order_key(b.entity);
}

// Works in four steps: place each item in a batch, sort within batches, merge batches forward,
// then set topmost. target[i] remembers the batch of item i so that later items can tell whether
// it stands in their way.
std::vector<DrawGroup> group(const std::vector<DrawItem>& items) {
  std::vector<DrawGroup> batches;
  std::vector<std::size_t> target(items.size());
  std::size_t layer_start = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only items of the current run of a layer can block. With layers 1, 0, 1, 1 the run restarts
    // at index 2, so the last item is tested against the third alone.
    if (i > 0 && items[i].layer != items[i - 1].layer) layer_start = i;
    // The latest batch made for the key; blocked by an item of this layer's run placed in a later batch.
    std::size_t chosen = batches.size();
    // Searches backwards and stops at the first batch with the same key, even if blocked; older
    // batches of that key are not tried.
    for (std::size_t b = batches.size(); b-- > 0;) {
      if (!same_key(items[i], batches[b])) continue;
      bool blocked = false;
      for (std::size_t j = layer_start; j < i; ++j) blocked = blocked || (target[j] > b && meet(items[j].bounds, items[i].bounds));
      if (!blocked) chosen = b;
      break;
    }
    if (chosen == batches.size()) {
      // The group's z_key and sub_order come from the item that opens it and stay so, even if
      // sorting or merging later puts another item first.
      DrawGroup g;
      g.renderer = items[i].renderer;
      g.z_key = items[i].z_key();
      g.group_key_a = items[i].group_key_a;
      g.group_key_b = items[i].group_key_b;
      g.sub_order = items[i].sub_order;
      g.layer = items[i].layer;
      batches.push_back(g);
    }
    target[i] = chosen;
    batches[chosen].items.push_back(items[i]);
  }
  // Sorting has to come before the boxes are measured, since board_bounds depends on the order of
  // the items.
  for (DrawGroup& g : batches) std::stable_sort(g.items.begin(), g.items.end(), group_less);

  const std::size_t count = batches.size();
  std::vector<Bounds> box(count), full(count);
  std::vector<bool> alive(count, true);
  for (std::size_t i = 0; i < count; ++i) {
    box[i] = board_bounds(batches[i].items);
    full[i] = full_bounds(batches[i].items);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Looks for the nearest later batch of the same key. Such a batch is still alive, because a
    // pass of this loop clears only its own index i.
    std::size_t j = i + 1;
    while (j < count && !same_key(batches[i], batches[j])) ++j;
    if (j == count) continue;
    bool blocked = false;
    for (std::size_t k = i + 1; k < j; ++k) blocked = blocked || (alive[k] && meet(box[k], box[i]));
    if (blocked) continue;
    // Continues the board_bounds rule as if i's items followed j's: while j's box is still zero
    // the gathering starts afresh with box[i], otherwise every item of i counts, hence full[i].
    box[j] = all_zero(box[j]) ? box[i] : unite(box[j], full[i]);
    full[j] = unite(full[j], full[i]);
    // The moved items go to the end without sorting again, so a merged group holds j's items first
    // and then i's.
    batches[j].items.insert(batches[j].items.end(), batches[i].items.begin(), batches[i].items.end());
    // The loop runs upwards, so batch j may itself move further forward later and take i's items
    // with it.
    alive[i] = false;
  }
  std::vector<DrawGroup> merged;
  for (std::size_t i = 0; i < count; ++i) {
    if (alive[i]) merged.push_back(std::move(batches[i]));
  }
  // A group loses topmost when a later group of the same layer but another renderer meets its box;
  // later groups of its own renderer do not count. Boxes are measured anew from the merged lists.
  for (std::size_t i = 0; i < merged.size(); ++i) {
    bool covered = false;
    for (std::size_t t = i + 1; t < merged.size(); ++t) {
      covered = covered || (merged[t].layer == merged[i].layer && merged[t].renderer != merged[i].renderer &&
                            meet(board_bounds(merged[t].items), board_bounds(merged[i].items)));
    }
    merged[i].topmost = covered ? 0 : 1;
  }
  return merged;
}

}  // namespace oracle

// Random boards of few renderers, keys and layers on a small area, so that batches block and merge often;
// rectangles include empty, zero-sized and reversed ones.
TEST(DrawGrouping, MatchesThePairwiseRulesOnRandomBoards) {
  std::mt19937 random(11);
  const std::string_view renderers[] = {"a", "b", "c"};
  struct Case {
    const char* name;
    std::size_t items;
    float area;
    bool sorted;
    bool one_key;
    // Some rectangles reach far beyond the rest, cover everything or are unbounded.
    bool outliers = false;
  };
  const Case cases[] = {{"sorted, crowded", 300, 40.0f, true, false},
                        {"sorted, sparse", 300, 400.0f, true, false},
                        {"sorted, many batches over a wide board", 1500, 1500.0f, true, false},
                        {"unsorted, crowded", 200, 40.0f, false, false},
                        {"unsorted, sparse", 200, 400.0f, false, false},
                        {"one key, unsorted", 200, 100.0f, false, true},
                        {"sorted, with far, covering and unbounded rectangles", 600, 200.0f, true, false, true},
                        {"unsorted, with far, covering and unbounded rectangles", 300, 60.0f, false, false, true},
                        {"single item", 1, 10.0f, true, false},
                        {"empty", 0, 10.0f, true, false}};
  for (const Case& c : cases) {
    for (int round = 0; round < 20; ++round) {
      std::uniform_real_distribution<float> where(0.0f, c.area);
      std::uniform_int_distribution<int> small(0, 5);
      std::vector<DrawItem> items;
      for (std::size_t i = 0; i < c.items; ++i) {
        // Whole coordinates and sides in steps of 3 make edges coincide often, which tests that
        // rectangles that merely touch count as overlapping.
        const float x = std::round(where(random));
        const float y = std::round(where(random));
        const float w = float(small(random) * 3);
        std::array<float, 4> bounds{x, y, x + w, y + w};
        // Each condition draws its own number, so a later choice can replace an earlier one; a
        // reversed rectangle may overwrite a zero one.
        if (small(random) == 0) bounds = {0, 0, 0, 0};
        if (small(random) == 1) bounds = {x + w, y + w, x, y};
        if (c.outliers && small(random) == 2) {
          const float inf = std::numeric_limits<float>::infinity();
          // Huge, half-open, unbounded, distant and board-covering rectangles put strain on an
          // index that expects items of similar size and place.
          const std::array<float, 4> far[] = {{-1e9f, -1e9f, 1e9f, 1e9f},
                                              {x, y, inf, y + w},
                                              {-inf, -inf, inf, inf},
                                              {x * 1000.0f, y * 1000.0f, x * 1000.0f + w, y * 1000.0f + w},
                                              {0, 0, c.area, c.area}};
          bounds = far[random() % std::size(far)];
        }
        DrawItem d = item(static_cast<std::uint32_t>(i + 1), c.one_key ? renderers[0] : renderers[small(random) % 3],
                          bounds, small(random) % 3, static_cast<std::uint8_t>(c.one_key ? 1 : small(random) % 3));
        d.group_key_a = c.one_key ? 0 : static_cast<std::uint64_t>(small(random) % 2);
        // Replacing the unique index with 0 to 5 creates ties in z_order, which the unique entity
        // index then settles.
        d.z_order = static_cast<std::uint32_t>(small(random));
        items.push_back(d);
      }
      if (c.sorted) sort_draw_items(items);
      // Whole groups are compared, so keys, topmost and the order of items must agree as well as
      // the membership.
      EXPECT_EQ(oracle::group(items), group_draw_items(items)) << c.name << " round " << round;
    }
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
  // Limits of 50 and 4 allow just 51 * 5 = 255 distinct entities among 3000, so many share an
  // index and differ by generation; limits of 0 make every entity the same.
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
      // Every seventh entry copies an earlier one, for example entry 10 copies entry 5, so repeats
      // occur even where random values would hardly collide.
      entities.push_back(i % 7 == 3 && i > 0 ? entities[i / 2] : core::Entity{index(random), generation(random)});
    }
    std::vector<core::Entity> expected = entities;
    // std::sort is not stable, but it is enough as a reference when entities of equal key are
    // identical, as swapping them changes nothing.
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
  // The two calls split the list: with true, items that are in the overlay or in the set; with
  // false, the remainder. Input order is kept in both.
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
  // Item 3 is not in the moving set and goes to the live pass only because its layer is 2, while
  // item 2 stays in the background.
  mixed.items = {item(2, "y", {}), item(3, "y", {}, 0, 2)};
  const core::EntitySet moving{core::Entity{1, 1}};
  const auto live = select_pass_groups({moving_only, mixed}, moving, true);
  const auto background = select_pass_groups({moving_only, mixed}, moving, false);
  ASSERT_EQ(2u, live.size());
  EXPECT_EQ(1u, live[1].items.size());
  EXPECT_EQ(3u, live[1].items[0].entity.index);
  // The first group has only the moving entity, so nothing of it is left for the background and it
  // is dropped; the mixed group therefore takes index 0 here but index 1 in the live pass.
  ASSERT_EQ(1u, background.size());
  EXPECT_EQ(2u, background[0].items[0].entity.index);
}

}  // namespace
}  // namespace quillmere::renderer
