#include "quillmere/core/spatial/bounds_tree.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>
#include <utility>

// GCC 12 reports false -Warray-bounds and -Wmaybe-uninitialized inside the R*-tree's fixed-capacity node arrays
// once they are inlined here; the diagnostics point into the library, not at this file's code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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

}  // namespace

// Named rather than file-local: it is part of the type of a member of BoundsTree::Impl, which has linkage.
namespace detail {

// Removal looks for an equal entry among the leaves whose nodes cover the stored box; entries are unique per
// entity, so the entity alone identifies one and no float comparison is needed.
struct BoundsEntryEqual {
  bool operator()(const TreeEntry& a, const TreeEntry& b) const { return a.second == b.second; }
};

}  // namespace detail

namespace {

using Tree = bgi::rtree<TreeEntry, bgi::rstar<16, 4>, bgi::indexable<TreeEntry>, detail::BoundsEntryEqual>;

TreeBox to_box(const Rect& r) { return TreeBox{TreePoint{r.min_x, r.min_y}, TreePoint{r.max_x, r.max_y}}; }

// A rectangle given with min above max on an axis is stored reordered: the tree's removal descends only into
// nodes whose envelope covers the stored box, which an inverted box never satisfies.
Rect ordered(const Rect& r) {
  return Rect{std::min(r.min_x, r.max_x), std::min(r.min_y, r.max_y), std::max(r.min_x, r.max_x),
              std::max(r.min_y, r.max_y)};
}

}  // namespace

struct BoundsTree::Impl {
  // The stored rectangle of each entity: the records packed back to back and a table from entity index to
  // record, so that finding one is two array reads, and an index filled in entity order reads both arrays in
  // order instead of visiting a hash node per entity. One record per index: a world never holds two
  // generations of an index at once, so a later generation takes over the record an earlier one left behind.
  class RectMap {
   public:
    struct Record {
      Entity entity;
      Rect rect;
    };

    const Record* find(Entity entity) const {
      const std::uint32_t at = place_of(entity);
      return at == none ? nullptr : &records_[at];
    }
    // Stores the rectangle; the record this replaced (its entity and rectangle), if any.
    std::optional<Record> insert_or_assign(Entity entity, const Rect& rect) {
      if (entity.index >= places_.size()) {
        places_.resize(std::max<std::size_t>(std::size_t{entity.index} + 1, places_.size() * 2), none);
      }
      std::uint32_t& at = places_[entity.index];
      if (at == none) {
        at = static_cast<std::uint32_t>(records_.size());
        records_.push_back(Record{entity, rect});
        return std::nullopt;
      }
      const Record replaced = records_[at];
      records_[at] = Record{entity, rect};
      return replaced;
    }
    // The record of the entity's index, whatever its generation; none when the index holds nothing.
    const Record* find_index(std::uint32_t index) const {
      if (index >= places_.size() || places_[index] == none) return nullptr;
      return &records_[places_[index]];
    }
    void erase(Entity entity) {
      const std::uint32_t at = place_of(entity);
      if (at == none) return;
      places_[entity.index] = none;
      if (at + 1 != records_.size()) {
        records_[at] = records_.back();
        places_[records_[at].entity.index] = at;
      }
      records_.pop_back();
    }
    void clear() {
      for (const Record& record : records_) places_[record.entity.index] = none;
      records_.clear();
    }
    void reserve(std::size_t count) { records_.reserve(count); }
    std::size_t size() const { return records_.size(); }
    const std::vector<Record>& records() const { return records_; }

   private:
    static constexpr std::uint32_t none = 0xffffffffu;

    std::uint32_t place_of(Entity entity) const {
      if (entity.index >= places_.size()) return none;
      const std::uint32_t at = places_[entity.index];
      return at != none && records_[at].entity == entity ? at : none;
    }

    std::vector<Record> records_;
    std::vector<std::uint32_t> places_;  // by entity index
  };

  Tree tree;
  RectMap rects;
};

BoundsTree::BoundsTree() : impl_(std::make_unique<Impl>()) {}
BoundsTree::~BoundsTree() = default;
BoundsTree::BoundsTree(BoundsTree&&) noexcept = default;
BoundsTree& BoundsTree::operator=(BoundsTree&&) noexcept = default;

void BoundsTree::insert(Entity entity, const Rect& rect) {
  remove(entity);
  // An earlier generation of the index is gone from the world: its rectangle goes with it.
  if (const Impl::RectMap::Record* left = impl_->rects.find_index(entity.index)) remove(left->entity);
  if (!rect.is_finite()) return;
  const Rect stored = ordered(rect);
  impl_->rects.insert_or_assign(entity, stored);
  impl_->tree.insert(TreeEntry{to_box(stored), entity});
}

void BoundsTree::assign(std::span<const std::pair<Entity, Rect>> rects) {
  clear();
  impl_->rects.reserve(rects.size());
  bool repeated = false;
  for (const auto& [entity, rect] : rects) {
    if (!rect.is_finite()) {
      if (const Impl::RectMap::Record* held = impl_->rects.find_index(entity.index)) {
        impl_->rects.erase(held->entity);
        repeated = true;
      }
      continue;
    }
    repeated = impl_->rects.insert_or_assign(entity, ordered(rect)).has_value() || repeated;
  }
  std::vector<TreeEntry> entries;
  entries.reserve(impl_->rects.size());
  if (repeated) {
    // An entity listed more than once keeps only its last finite rectangle, which the map holds.
    for (const auto& [entity, rect] : impl_->rects.records()) entries.push_back(TreeEntry{to_box(rect), entity});
  } else {
    for (const auto& [entity, rect] : rects) {
      if (rect.is_finite()) entries.push_back(TreeEntry{to_box(ordered(rect)), entity});
    }
  }
  // The range constructor packs the entries; insert() of a range would place them one at a time.
  impl_->tree = Tree(entries.begin(), entries.end());
}

void BoundsTree::remove(Entity entity) {
  const Impl::RectMap::Record* found = impl_->rects.find(entity);
  if (!found) return;
  impl_->tree.remove(TreeEntry{to_box(found->rect), entity});
  impl_->rects.erase(entity);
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
  const Impl::RectMap::Record* found = impl_->rects.find(entity);
  if (!found) return std::nullopt;
  return found->rect;
}

std::size_t BoundsTree::size() const { return impl_->rects.size(); }

void BoundsTree::clear() {
  impl_->tree.clear();
  impl_->rects.clear();
}

}  // namespace quillmere::core

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
