#include "quillmere/core/spatial/bounds_tree.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <utility>

// GCC 12 reports false -Warray-bounds and -Wmaybe-uninitialized inside the R*-tree's fixed-capacity node arrays
// once they are inlined here; the diagnostics point into the library, not at this file's code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

namespace quillmere::core {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using TreePoint = bg::model::point<float, 2, bg::cs::cartesian>;
using TreeBox = bg::model::box<TreePoint>;
using TreeEntry = std::pair<TreeBox, Entity>;

// Removal looks for an equal entry among the leaves whose nodes cover the stored box; entries are unique per
// entity, so the entity alone identifies one and no float comparison is needed.
struct EntryEqual {
  bool operator()(const TreeEntry& a, const TreeEntry& b) const { return a.second == b.second; }
};

using Tree = bgi::rtree<TreeEntry, bgi::rstar<16, 4>, bgi::indexable<TreeEntry>, EntryEqual>;

TreeBox to_box(const Rect& r) { return TreeBox{TreePoint{r.min_x, r.min_y}, TreePoint{r.max_x, r.max_y}}; }

// A rectangle given with min above max on an axis is stored reordered: the tree's removal descends only into
// nodes whose envelope covers the stored box, which an inverted box never satisfies.
Rect ordered(const Rect& r) {
  return Rect{std::min(r.min_x, r.max_x), std::min(r.min_y, r.max_y), std::max(r.min_x, r.max_x),
              std::max(r.min_y, r.max_y)};
}

}  // namespace

struct BoundsTree::Impl {
  Tree tree;
  std::unordered_map<Entity, Rect> rects;
};

BoundsTree::BoundsTree() : impl_(std::make_unique<Impl>()) {}
BoundsTree::~BoundsTree() = default;
BoundsTree::BoundsTree(BoundsTree&&) noexcept = default;
BoundsTree& BoundsTree::operator=(BoundsTree&&) noexcept = default;

void BoundsTree::insert(Entity entity, const Rect& rect) {
  remove(entity);
  if (!rect.is_finite()) return;
  const Rect stored = ordered(rect);
  impl_->rects.emplace(entity, stored);
  impl_->tree.insert(TreeEntry{to_box(stored), entity});
}

void BoundsTree::assign(std::span<const std::pair<Entity, Rect>> rects) {
  clear();
  impl_->rects.reserve(rects.size());
  bool repeated = false;
  for (const auto& [entity, rect] : rects) {
    if (!rect.is_finite()) {
      repeated = impl_->rects.erase(entity) > 0 || repeated;
      continue;
    }
    const auto [stored, inserted] = impl_->rects.insert_or_assign(entity, ordered(rect));
    repeated = repeated || !inserted;
  }
  std::vector<TreeEntry> entries;
  entries.reserve(impl_->rects.size());
  if (repeated) {
    // An entity listed more than once keeps only its last finite rectangle, which the map holds.
    for (const auto& [entity, rect] : impl_->rects) entries.push_back(TreeEntry{to_box(rect), entity});
  } else {
    for (const auto& [entity, rect] : rects) {
      if (rect.is_finite()) entries.push_back(TreeEntry{to_box(ordered(rect)), entity});
    }
  }
  // The range constructor packs the entries; insert() of a range would place them one at a time.
  impl_->tree = Tree(entries.begin(), entries.end());
}

void BoundsTree::remove(Entity entity) {
  const auto found = impl_->rects.find(entity);
  if (found == impl_->rects.end()) return;
  impl_->tree.remove(TreeEntry{to_box(found->second), entity});
  impl_->rects.erase(found);
}

void BoundsTree::query_rect_into(Vec2 a, Vec2 b, std::vector<Entity>& out) const {
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) return;
  if (impl_->tree.empty()) return;
  const TreeBox query{TreePoint{std::min(a.x, b.x), std::min(a.y, b.y)},
                      TreePoint{std::max(a.x, b.x), std::max(a.y, b.y)}};
  // Boost's intersects() on boxes is closed, as ours is: touching boxes intersect.
  impl_->tree.query(bgi::intersects(query),
                    boost::iterators::make_function_output_iterator([&out](const TreeEntry& e) { out.push_back(e.second); }));
}

std::vector<Entity> BoundsTree::query_rect(Vec2 a, Vec2 b) const {
  std::vector<Entity> out;
  query_rect_into(a, b, out);
  return out;
}

std::optional<Rect> BoundsTree::rect_of(Entity entity) const {
  const auto found = impl_->rects.find(entity);
  if (found == impl_->rects.end()) return std::nullopt;
  return found->second;
}

std::size_t BoundsTree::size() const { return impl_->rects.size(); }

void BoundsTree::clear() {
  impl_->tree.clear();
  impl_->rects.clear();
}

}  // namespace quillmere::core

#pragma GCC diagnostic pop
