/*
 * Exercises a spatial index that keeps one rectangle per entity and answers which of them meet a
 * query rectangle. Small cases pin the rules for corner order, touching edges, repeated inserts,
 * reused indices and non-finite input. Randomized ones apply the same edits to the tree and to a
 * plain map, then compare queries with a linear scan of that map. The bulk fill is held against
 * clearing and inserting one by one. Lists that can hold several entities are sorted before
 * comparison, as no result order is relied on.
 */
#include "quillmere/core/spatial/bounds_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using quillmere::core::BoundsTree;
using quillmere::core::Entity;
using quillmere::core::Vec2;
using quillmere::core::Rect;
using quillmere::core::rects_intersect;
using quillmere::core::scale_translate_bounds;

// Generation 1 throughout; tests that need a reused index build the other generation themselves.
Entity entity(std::uint32_t index) { return Entity::from_parts(index, 1); }

std::vector<Entity> sorted(std::vector<Entity> list) {
  std::sort(list.begin(), list.end());
  return list;
}

TEST(BoundsTree, CornersInAnyOrderFindTheSameEntities) {
  BoundsTree tree;
  tree.insert(entity(1), {2, 2, 4, 4});
  tree.insert(entity(2), {8, 8, 30, 30});
  tree.insert(entity(3), {-20, -20, -5, -5});
  EXPECT_EQ(sorted(tree.query_rect({10, 10}, {0, 0})), sorted(tree.query_rect({0, 0}, {10, 10})));
  // Entity 1 lies inside the square from 0 to 10, entity 2 overlaps it from 8 to 10, and entity 3
  // ends at -5, outside it.
  EXPECT_EQ(sorted(tree.query_rect({10, 0}, {0, 10})), (std::vector{entity(1), entity(2)}));
}

TEST(BoundsTree, TouchingCountsAsIntersecting) {
  BoundsTree tree;
  tree.insert(entity(1), {0, 0, 10, 10});
  // The rectangles share just the corner (10, 10) here and just the edge x = 10 in the next query;
  // after that a gap of 0.001 is enough to miss.
  EXPECT_EQ(tree.query_rect({10, 10}, {20, 20}), std::vector{entity(1)});
  EXPECT_EQ(tree.query_rect({10, 0}, {20, 10}), std::vector{entity(1)});
  EXPECT_TRUE(tree.query_rect({10.001f, 0}, {20, 10}).empty());
}

TEST(BoundsTree, InsertingTwiceReplacesTheRectangle) {
  BoundsTree tree;
  tree.insert(entity(4), {0, 0, 1, 1});
  // The second insert must drop the old entry as well as add the new one: a leftover would still
  // answer at (0, 0) or raise the size to 2.
  tree.insert(entity(4), {100, 100, 101, 101});
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_TRUE(tree.query_rect({0, 0}, {1, 1}).empty());
  EXPECT_EQ(tree.query_rect({100, 100}, {100.5f, 100.5f}), std::vector{entity(4)});
}

TEST(BoundsTree, RemovingAnAbsentEntityChangesNothing) {
  BoundsTree tree;
  tree.insert(entity(1), {0, 0, 1, 1});
  tree.remove(entity(2));
  tree.remove(Entity::from_parts(1, 2));  // same index, other generation
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.query_rect({0, 0}, {1, 1}), std::vector{entity(1)});
  tree.remove(entity(1));
  EXPECT_TRUE(tree.empty());
  // The wide query would expose an entry left in the tree after its entity was removed.
  EXPECT_TRUE(tree.query_rect({-1e9f, -1e9f}, {1e9f, 1e9f}).empty());
}

// An index a world hands out again belongs to a new entity: the rectangle the old one left behind (its
// despawn never reached the index) must not be found for either of them afterwards.
TEST(BoundsTree, ALaterGenerationOfAnIndexTakesOverWhatTheEarlierLeft) {
  const Entity old_one = Entity::from_parts(3, 1);
  const Entity new_one = Entity::from_parts(3, 2);
  BoundsTree tree;
  tree.insert(old_one, {0, 0, 1, 1});
  tree.insert(entity(5), {50, 50, 51, 51});
  // Inserting generation 2 of index 3 evicts generation 1, so two entities remain, not three.
  tree.insert(new_one, {10, 10, 11, 11});
  EXPECT_EQ(tree.size(), 2u);
  EXPECT_FALSE(tree.rect_of(old_one).has_value());
  EXPECT_TRUE(tree.query_rect({0, 0}, {1, 1}).empty());
  EXPECT_EQ(tree.query_rect({10, 10}, {11, 11}), std::vector{new_one});
  tree.remove(old_one);  // gone already: the new entity keeps its rectangle
  tree.remove(entity(5));
  ASSERT_TRUE(tree.rect_of(new_one).has_value());
  EXPECT_EQ(tree.rect_of(new_one)->min_x, 10);

  // The same in one bulk fill, listed in either order: the later entry wins, and a broken rectangle for the
  // index forgets it.
  for (const bool old_first : {true, false}) {
    std::vector<std::pair<Entity, Rect>> rects{{old_one, Rect{0, 0, 1, 1}}, {new_one, Rect{10, 10, 11, 11}}};
    if (!old_first) std::swap(rects[0], rects[1]);
    tree.assign(rects);
    // List position decides, not the generation: with the pair swapped, the older generation is
    // the one kept.
    const Entity kept = rects[1].first;
    EXPECT_EQ(tree.size(), 1u) << old_first;
    EXPECT_EQ(tree.query_rect({-100, -100}, {100, 100}), std::vector{kept}) << old_first;
    EXPECT_FALSE(tree.rect_of(rects[0].first).has_value()) << old_first;
  }
  const float inf = std::numeric_limits<float>::infinity();
  // Both entries use index 3, so the infinite max_x of the later one also discards the finite
  // rectangle listed before it.
  tree.assign(std::vector<std::pair<Entity, Rect>>{{old_one, Rect{0, 0, 1, 1}}, {new_one, Rect{0, 0, inf, 1}}});
  EXPECT_TRUE(tree.empty());
  EXPECT_TRUE(tree.query_rect({-100, -100}, {100, 100}).empty());
}

TEST(BoundsTree, NonFiniteRectanglesNeverEnter) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  BoundsTree tree;
  tree.insert(entity(1), {0, 0, 1, 1});
  tree.insert(entity(1), {0, 0, inf, 1});  // the move to a broken rectangle forgets the old one
  // A single bad coordinate rejects the whole rectangle. Entity 3 shows that infinite ends are
  // rejected even when they are in order.
  tree.insert(entity(2), {nan, 0, 1, 1});
  tree.insert(entity(3), {-inf, -inf, inf, inf});
  EXPECT_TRUE(tree.empty());
  EXPECT_FALSE(tree.rect_of(entity(1)).has_value());
  EXPECT_TRUE(tree.query_rect({-inf, -inf}, {inf, inf}).empty());
}

TEST(BoundsTree, InvertedRectangleIsStoredOrderedAndStaysRemovable) {
  BoundsTree tree;
  tree.insert(entity(1), {10, 10, 0, 0});
  // Each axis is put in order, so 10 to 0 becomes 0 to 10. The query repeated after the removal
  // confirms that nothing stays behind because of the inverted input.
  EXPECT_EQ(tree.rect_of(entity(1)), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(tree.query_rect({5, 5}, {6, 6}), std::vector{entity(1)});
  tree.remove(entity(1));
  EXPECT_TRUE(tree.query_rect({5, 5}, {6, 6}).empty());
}

TEST(BoundsTree, NanQueryFindsNothing) {
  BoundsTree tree;
  tree.insert(entity(1), {0, 0, 10, 10});
  // One NaN coordinate empties the answer, though the other three would match the stored square.
  EXPECT_TRUE(tree.query_rect({std::numeric_limits<float>::quiet_NaN(), 0}, {10, 10}).empty());
}

// Random inserts, moves and removals, then 10,000 random queries compared with a linear scan of the map the
// test keeps itself.
TEST(BoundsTree, QueriesEqualALinearScan) {
  // A fixed seed makes the generator produce the same sequence on each run, so a failure can be
  // repeated.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> coordinate(-5000.0f, 5000.0f);
  std::uniform_real_distribution<float> extent(0.0f, 300.0f);
  std::uniform_int_distribution<std::uint32_t> pick(0, 2999);
  const auto random_rect = [&] {
    const float x = coordinate(random);
    const float y = coordinate(random);
    // Extents are at least 0, so the rectangle is already ordered and the map can keep it as
    // drawn.
    return Rect{x, y, x + extent(random), y + extent(random)};
  };

  BoundsTree tree;
  std::unordered_map<Entity, Rect> expected;
  for (int step = 0; step < 12000; ++step) {
    // 12,000 steps over 3,000 indices give each about four on average, so inserts often act as
    // moves, and a removal can name an absent entity.
    const Entity e = entity(pick(random));
    if (step % 7 == 3) {
      tree.remove(e);
      expected.erase(e);
    } else {
      // Whole-number corners now and then, so that touching edges occur.
      Rect r = random_rect();
      if (step % 5 == 0) r = Rect{std::floor(r.min_x), std::floor(r.min_y), std::floor(r.max_x), std::floor(r.max_y)};
      tree.insert(e, r);
      expected[e] = r;
    }
  }
  ASSERT_EQ(tree.size(), expected.size());

  for (int query = 0; query < 10000; ++query) {
    Rect q = random_rect();
    // Multiples of 4 are even, so the whole-number queries go in with their corners unswapped.
    if (query % 4 == 0) q = Rect{std::floor(q.min_x), std::floor(q.min_y), std::floor(q.max_x), std::floor(q.max_y)};
    std::vector<Entity> scan;
    for (const auto& [e, r] : expected) {
      if (rects_intersect(r, q)) scan.push_back(e);
    }
    // Corners swapped on odd queries.
    const auto found = query % 2 ? tree.query_rect({q.max_x, q.min_y}, {q.min_x, q.max_y})
                                 : tree.query_rect({q.min_x, q.min_y}, {q.max_x, q.max_y});
    ASSERT_EQ(sorted(found), sorted(scan)) << "query " << query;
  }
}

// assign() must leave what clearing and then inserting each rectangle in list order leaves: the last
// rectangle of a repeated entity, nothing for one whose last rectangle is broken, inverted rectangles
// ordered, and nothing of what was stored before.
TEST(BoundsTree, AssignEqualsClearingThenInsertingEach) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<Entity, Rect>> rects;
  };
  const Case cases[] = {
      {"Distinct", {{entity(1), {0, 0, 1, 1}}, {entity(2), {5, 5, 6, 6}}, {entity(3), {10, 0, 0, 10}}}},
      {"RepeatedKeepsTheLast", {{entity(1), {0, 0, 1, 1}}, {entity(2), {5, 5, 6, 6}}, {entity(1), {50, 50, 60, 60}}}},
      {"BrokenLastForgetsTheEntity", {{entity(1), {0, 0, 1, 1}}, {entity(2), {5, 5, 6, 6}}, {entity(1), {0, 0, inf, 1}}}},
      {"BrokenThenFinite", {{entity(1), {nan, 0, 1, 1}}, {entity(1), {2, 2, 3, 3}}}},
      {"OnlyBroken", {{entity(1), {-inf, -inf, inf, inf}}}},
      {"Empty", {}},
  };
  for (const Case& assign_case : cases) {
    SCOPED_TRACE(assign_case.name);
    BoundsTree inserted;
    BoundsTree assigned;
    // Entity 9 is stored in both trees first, so anything assign() failed to discard would show up
    // in the size, in rect_of or in the widest query.
    for (BoundsTree* tree : {&inserted, &assigned}) tree->insert(entity(9), {-100, -100, -90, -90});
    inserted.clear();
    for (const auto& [e, r] : assign_case.rects) inserted.insert(e, r);
    assigned.assign(assign_case.rects);

    ASSERT_EQ(assigned.size(), inserted.size());
    for (const std::uint32_t index : {1u, 2u, 3u, 9u}) EXPECT_EQ(assigned.rect_of(entity(index)), inserted.rect_of(entity(index)));
    // The areas tell the cases apart: (55, 55) lies in the repeated entity's last rectangle, and
    // the point (2.5, 2.5) in the finite one that follows a broken entry.
    for (const Rect& q : {Rect{-1000, -1000, 1000, 1000}, Rect{0, 0, 1, 1}, Rect{55, 55, 56, 56}, Rect{2.5f, 2.5f, 2.5f, 2.5f}}) {
      EXPECT_EQ(sorted(assigned.query_rect({q.min_x, q.min_y}, {q.max_x, q.max_y})),
                sorted(inserted.query_rect({q.min_x, q.min_y}, {q.max_x, q.max_y})));
    }
  }
}

// A packed tree takes later moves and removals as one built by insertion does.
TEST(BoundsTree, AssignedTreeKeepsAnsweringAsALinearScanAfterEdits) {
  std::mt19937 random(20261215);
  std::uniform_real_distribution<float> coordinate(-5000.0f, 5000.0f);
  std::uniform_real_distribution<float> extent(0.0f, 300.0f);
  std::uniform_int_distribution<std::uint32_t> pick(0, 4999);
  const auto random_rect = [&] {
    const float x = coordinate(random);
    const float y = coordinate(random);
    return Rect{x, y, x + extent(random), y + extent(random)};
  };

  std::vector<std::pair<Entity, Rect>> initial;
  std::unordered_map<Entity, Rect> expected;
  for (std::uint32_t index = 0; index < 5000; ++index) {
    initial.emplace_back(entity(index), random_rect());
    // Copies the rectangle just stored; a second random_rect() call would draw a different one.
    expected[entity(index)] = initial.back().second;
  }
  BoundsTree tree;
  tree.assign(initial);
  for (int step = 0; step < 3000; ++step) {
    // All 5,000 indices start out stored, so an insert is a move unless an earlier step removed
    // the entity.
    const Entity e = entity(pick(random));
    if (step % 3 == 0) {
      tree.remove(e);
      expected.erase(e);
    } else {
      const Rect r = random_rect();
      tree.insert(e, r);
      expected[e] = r;
    }
  }
  ASSERT_EQ(tree.size(), expected.size());
  for (int query = 0; query < 2000; ++query) {
    const Rect q = random_rect();
    std::vector<Entity> scan;
    for (const auto& [e, r] : expected) {
      if (rects_intersect(r, q)) scan.push_back(e);
    }
    ASSERT_EQ(sorted(tree.query_rect({q.min_x, q.min_y}, {q.max_x, q.max_y})), sorted(scan)) << "query " << query;
  }
}

TEST(ScaleTranslateBounds, MirrorsThenMoves) {
  struct Case {
    const char* name;
    Rect input;
    float dx, dy, sx, sy;
    Rect expected;
  };
  // Scaling comes before the offset: in the first case x 1 to 3 times -1 gives -3 to -1 once
  // ordered, and adding 10 gives 7 to 9.
  const Case cases[] = {
      {"negative x scale mirrors", {1, 2, 3, 4}, 10, 0, -1, 2, {7, 4, 9, 8}},
      {"identity", {1, 2, 3, 4}, 0, 0, 1, 1, {1, 2, 3, 4}},
      {"both negative", {1, 2, 3, 4}, 0, 0, -2, -1, {-6, -4, -2, -2}},
      {"zero scale collapses at the offset", {1, 2, 3, 4}, 5, 6, 0, 0, {5, 6, 5, 6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale_translate_bounds(c.input, c.dx, c.dy, c.sx, c.sy), c.expected) << c.name;
  }
}

}  // namespace
