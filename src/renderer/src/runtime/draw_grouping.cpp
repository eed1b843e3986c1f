#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <list>
#include <unordered_map>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "quillmere/renderer/runtime/draw_item.hpp"

namespace quillmere::renderer {

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using BoxPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<BoxPoint>;
// A rectangle tagged with a number: the batch or the place of a group in the list.
using TaggedBox = std::pair<Box, std::size_t>;
using BoxTree = bgi::rtree<TaggedBox, bgi::linear<16>>;

using Bounds = std::array<float, 4>;

Box to_box(const Bounds& b) {
  // Boost wants min <= max on each axis; a renderer's reversed rectangle then covers its span anyway.
  return Box(BoxPoint(std::min(b[0], b[2]), std::min(b[1], b[3])), BoxPoint(std::max(b[0], b[2]), std::max(b[1], b[3])));
}

Bounds unite(const Bounds& a, const Bounds& b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

bool all_zero(const Bounds& b) { return b[0] == 0.0f && b[1] == 0.0f && b[2] == 0.0f && b[3] == 0.0f; }

struct BatchKey {
  std::string_view renderer;
  std::uint64_t a;
  std::uint64_t b;
  std::uint8_t layer;
  friend bool operator==(const BatchKey&, const BatchKey&) = default;
};

struct BatchKeyHash {
  std::size_t operator()(const BatchKey& key) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(key.renderer);
    const auto mix = [&h](std::uint64_t v) { h = (h ^ std::hash<std::uint64_t>{}(v)) * 0x100000001b3ull; };
    mix(key.a);
    mix(key.b);
    mix(key.layer);
    return h;
  }
};

// Tagged boxes that grow one at a time and are asked whether any box of a tag above a given one meets a box.
// The boxes live in a uniform grid laid over the rectangle every box of the run falls in: each cell lists
// the boxes that reach into it, newest first, with the highest tag among them, so that a query looks at
// the few cells its box covers and passes over most of them on one comparison. Boxes that cover many cells
// or have no finite extent wait in one list that every query walks. The answer is the one a single tree
// holding every box gives: the same test on the same boxes, since two boxes that meet share a cell.
class GrowingBoxes {
 public:
  // A grid for about `count` boxes, most of them inside `frame`.
  GrowingBoxes(const Box& frame, std::size_t count) : frame_(frame) {
    const float width = frame.max_corner().get<0>() - frame.min_corner().get<0>();
    const float height = frame.max_corner().get<1>() - frame.min_corner().get<1>();
    // About two boxes per cell, the cells about square.
    const double cells = std::clamp<double>(double(count) / 2.0, 1.0, double(max_cells));
    const double aspect = width > 0.0f && height > 0.0f ? double(width) / double(height) : 1.0;
    columns_ = static_cast<std::uint32_t>(std::clamp(std::sqrt(cells * aspect), 1.0, cells));
    rows_ = static_cast<std::uint32_t>(std::clamp(cells / double(columns_), 1.0, cells));
    if (!(width > 0.0f)) columns_ = 1;
    if (!(height > 0.0f)) rows_ = 1;
    scale_x_ = width > 0.0f ? float(columns_) / width : 0.0f;
    scale_y_ = height > 0.0f ? float(rows_) / height : 0.0f;
    if (!std::isfinite(scale_x_)) scale_x_ = 0.0f;
    if (!std::isfinite(scale_y_)) scale_y_ = 0.0f;
    heads_.assign(std::size_t{columns_} * rows_, none);
    highest_.assign(heads_.size(), 0);
  }

  void insert(const TaggedBox& tagged) {
    const auto cells = cells_of(tagged.first);
    if (!cells || std::size_t{cells->x1 - cells->x0 + 1} * (cells->y1 - cells->y0 + 1) > large_cells) {
      large_.push_back(tagged);
      large_highest_ = std::max(large_highest_, tagged.second);
      return;
    }
    const auto box = static_cast<std::uint32_t>(boxes_.size());
    boxes_.push_back(tagged);
    for (std::uint32_t y = cells->y0; y <= cells->y1; ++y) {
      for (std::uint32_t x = cells->x0; x <= cells->x1; ++x) {
        const std::size_t cell = std::size_t{y} * columns_ + x;
        links_.push_back({box, heads_[cell]});
        heads_[cell] = static_cast<std::uint32_t>(links_.size() - 1);
        highest_[cell] = std::max(highest_[cell], tagged.second);
      }
    }
    touched_.push_back(box);
  }

  bool any_above(const Box& box, std::size_t tag) const {
    if (large_highest_ > tag) {
      for (const TaggedBox& tagged : large_) {
        if (tagged.second > tag && bg::intersects(tagged.first, box)) return true;
      }
    }
    const auto cells = cells_of(box);
    if (!cells) {
      // A query without a finite extent asks every box.
      for (const TaggedBox& tagged : boxes_) {
        if (tagged.second > tag && bg::intersects(tagged.first, box)) return true;
      }
      return false;
    }
    for (std::uint32_t y = cells->y0; y <= cells->y1; ++y) {
      for (std::uint32_t x = cells->x0; x <= cells->x1; ++x) {
        const std::size_t cell = std::size_t{y} * columns_ + x;
        if (highest_[cell] <= tag) continue;
        for (std::uint32_t link = heads_[cell]; link != none; link = links_[link].next) {
          const TaggedBox& tagged = boxes_[links_[link].box];
          if (tagged.second > tag && bg::intersects(tagged.first, box)) return true;
        }
      }
    }
    return false;
  }

  void clear() {
    // Only the cells a box reached are reset, so a layer with few boxes costs little to leave.
    for (const std::uint32_t box : touched_) {
      const auto cells = cells_of(boxes_[box].first);
      for (std::uint32_t y = cells->y0; y <= cells->y1; ++y) {
        for (std::uint32_t x = cells->x0; x <= cells->x1; ++x) {
          const std::size_t cell = std::size_t{y} * columns_ + x;
          heads_[cell] = none;
          highest_[cell] = 0;
        }
      }
    }
    touched_.clear();
    boxes_.clear();
    links_.clear();
    large_.clear();
    large_highest_ = 0;
  }

 private:
  static constexpr std::uint32_t none = 0xffffffffu;
  static constexpr std::size_t max_cells = 1u << 16;
  static constexpr std::size_t large_cells = 16;
  struct CellRange {
    std::uint32_t x0, y0, x1, y1;
  };
  struct Link {
    std::uint32_t box;
    std::uint32_t next;
  };

  // The cells a box covers, clamped to the grid; none for a box without a finite extent. Clamping keeps
  // the mapping monotonic, so two boxes that meet (at an edge too, or both beyond the frame) share a cell.
  std::optional<CellRange> cells_of(const Box& box) const {
    const float min_x = box.min_corner().get<0>();
    const float min_y = box.min_corner().get<1>();
    const float max_x = box.max_corner().get<0>();
    const float max_y = box.max_corner().get<1>();
    if (!(std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y))) {
      return std::nullopt;
    }
    const auto cell = [](float at, float origin, float scale, std::uint32_t count) {
      const float place = (at - origin) * scale;
      if (!(place > 0.0f)) return std::uint32_t{0};
      if (place >= float(count - 1)) return count - 1;
      return static_cast<std::uint32_t>(place);
    };
    const float origin_x = frame_.min_corner().get<0>();
    const float origin_y = frame_.min_corner().get<1>();
    return CellRange{cell(min_x, origin_x, scale_x_, columns_), cell(min_y, origin_y, scale_y_, rows_),
                     cell(max_x, origin_x, scale_x_, columns_), cell(max_y, origin_y, scale_y_, rows_)};
  }

  Box frame_;
  std::uint32_t columns_ = 1;
  std::uint32_t rows_ = 1;
  float scale_x_ = 0.0f;
  float scale_y_ = 0.0f;
  std::vector<std::uint32_t> heads_;
  std::vector<std::size_t> highest_;
  std::vector<TaggedBox> boxes_;
  std::vector<Link> links_;
  std::vector<std::uint32_t> touched_;
  std::vector<TaggedBox> large_;
  std::size_t large_highest_ = 0;
};

// The rectangle the grid of blocking boxes is laid over: where nearly every item's finite box lies. A few
// boxes reaching far out (a background, an item across the board) would spread the cells over empty
// space, so the outermost few edges on each side are left out; boxes beyond are kept in the edge cells.
Box frame_of(const std::vector<DrawItem>& items) {
  std::vector<float> min_x, min_y, max_x, max_y;
  for (const DrawItem& item : items) {
    const Box box = to_box(item.bounds);
    const auto& lo = box.min_corner();
    const auto& hi = box.max_corner();
    if (!(std::isfinite(lo.get<0>()) && std::isfinite(lo.get<1>()) && std::isfinite(hi.get<0>()) &&
          std::isfinite(hi.get<1>()))) {
      continue;
    }
    min_x.push_back(lo.get<0>());
    min_y.push_back(lo.get<1>());
    max_x.push_back(hi.get<0>());
    max_y.push_back(hi.get<1>());
  }
  if (min_x.empty()) return to_box(Bounds{0, 0, 0, 0});
  const std::size_t cut = min_x.size() / 50;
  const auto low = [cut](std::vector<float>& values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(cut), values.end());
    return values[cut];
  };
  const auto high = [cut](std::vector<float>& values) {
    const std::size_t at = values.size() - 1 - cut;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
  };
  const float left = low(min_x);
  const float top = low(min_y);
  return Box(BoxPoint(left, top), BoxPoint(std::max(left, high(max_x)), std::max(top, high(max_y))));
}

BatchKey key_of(const DrawItem& item) { return {item.renderer, item.group_key_a, item.group_key_b, item.layer}; }

// Whether two items batch under one key. Renderer names are mostly the very same static string, so equal
// pointers settle the name without comparing its characters.
bool same_key(const DrawItem& a, const DrawItem& b) {
  if (a.group_key_a != b.group_key_a || a.group_key_b != b.group_key_b || a.layer != b.layer) return false;
  if (a.renderer.size() != b.renderer.size()) return false;
  return a.renderer.data() == b.renderer.data() || a.renderer == b.renderer;
}

bool item_group_less(const DrawItem& a, const DrawItem& b) {
  if (a.z_key() != b.z_key()) return a.z_key() < b.z_key();
  if (a.sub_order != b.sub_order) return a.sub_order < b.sub_order;
  return entity_order_key(a.entity) < entity_order_key(b.entity);
}

// Batches with the bounds of each batch's items, folded in item order: the board's rule and the plain union.
struct Batches {
  std::vector<DrawGroup> groups;
  std::vector<Bounds> box;
  std::vector<Bounds> full;
};

// The bounds of a group by the board's rule: a running box of all zeros counts as empty and takes the next
// item's bounds.
Bounds group_bounds(const std::vector<DrawItem>& items) {
  Bounds box{};
  for (const DrawItem& item : items) box = all_zero(box) ? item.bounds : unite(box, item.bounds);
  return box;
}

Bounds plain_union(const std::vector<DrawItem>& items) {
  Bounds box = items.front().bounds;
  for (const DrawItem& item : items) box = unite(box, item.bounds);
  return box;
}

// Step 2: each item joins the latest batch of its key (the nearest one searching backwards) unless an item of
// a later batch of the same layer intersects it. A batch's box holds all its items' bounds, so "the box and
// one of its item bounds intersect the item" is "one of its item bounds does"; the tree of item bounds
// tagged with their batch answers that without visiting the batches in between. The first pass only picks
// each item's batch, so that the second copies every item once into a batch sized for it.
Batches batch_items(const std::vector<DrawItem>& items) {
  Batches batches;
  std::vector<DrawGroup>& groups = batches.groups;
  std::vector<std::uint32_t> target_of(items.size());
  std::vector<std::size_t> sizes;
  std::unordered_map<BatchKey, std::size_t, BatchKeyHash> latest_batch;
  GrowingBoxes item_bounds(frame_of(items), items.size());
  std::uint8_t current_layer = 0;
  // With items sorted by layer every candidate is at least the layer's first batch, whose items then can
  // never block: they stay out of the tree until a candidate lies before that batch (a layer that came back
  // in unsorted input). On a board drawn mostly in one batch the tree stays almost empty.
  std::size_t layer_first_batch = 0;
  std::size_t layer_start = 0;
  bool first_batch_in_tree = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    if (i == 0 || item.layer != current_layer) {
      // Batches of earlier layers never block: only the same layer counts.
      item_bounds.clear();
      layer_first_batch = groups.size();
      layer_start = i;
      first_batch_in_tree = false;
    }
    current_layer = item.layer;
    std::size_t target = groups.size();
    if (i > 0 && target_of[i - 1] + 1 == groups.size() && same_key(item, items[i - 1])) {
      // The previous item has the same key and went into the latest batch, which is then the latest of this
      // key too, and no batch after it can block.
      target = target_of[i - 1];
    } else if (const auto found = latest_batch.find(key_of(item)); found != latest_batch.end()) {
      const std::size_t candidate = found->second;
      bool blocked = false;
      if (candidate + 1 < groups.size()) {
        if (candidate < layer_first_batch && !first_batch_in_tree && layer_first_batch < groups.size()) {
          for (std::size_t j = layer_start; j < i; ++j) {
            if (target_of[j] == layer_first_batch) item_bounds.insert({to_box(items[j].bounds), layer_first_batch});
          }
          first_batch_in_tree = true;
        }
        blocked = item_bounds.any_above(to_box(item.bounds), candidate);
      }
      if (!blocked) target = candidate;
    }
    if (target == groups.size()) {
      DrawGroup group;
      group.renderer = item.renderer;
      group.z_key = item.z_key();
      group.group_key_a = item.group_key_a;
      group.group_key_b = item.group_key_b;
      group.sub_order = item.sub_order;
      group.layer = item.layer;
      groups.push_back(std::move(group));
      sizes.push_back(0);
      latest_batch[key_of(item)] = target;
    }
    target_of[i] = static_cast<std::uint32_t>(target);
    ++sizes[target];
    if (target != layer_first_batch || first_batch_in_tree) item_bounds.insert({to_box(item.bounds), target});
  }

  for (std::size_t b = 0; b < groups.size(); ++b) groups[b].items.reserve(sizes[b]);
  batches.box.assign(groups.size(), Bounds{});
  batches.full.resize(groups.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    const std::size_t b = target_of[i];
    std::vector<DrawItem>& batch = groups[b].items;
    Bounds& box = batches.box[b];
    box = all_zero(box) ? item.bounds : unite(box, item.bounds);
    batches.full[b] = batch.empty() ? item.bounds : unite(batches.full[b], item.bounds);
    batch.push_back(item);
  }
  return batches;
}

struct MergeNode {
  std::vector<std::vector<DrawItem>> chunks;  // items in order, chunk by chunk (merging appends chunks)
  DrawGroup head;                              // the group's fields other than items
  Bounds box{};                                // by the board's rule
  Bounds full{};                               // plain union of every item
  std::size_t place = 0;                       // original position: the list order
  bool alive = true;
};

// Step 5: group i moves behind the next group j of its layer, renderer and keys when no group strictly
// between them intersects i's bounds. Places never change (a removal keeps the order of the rest), so the
// groups in between are those whose place lies between i's and j's; a tree of group boxes tagged with
// places finds a blocker directly. Each group is removed at most once and items move as whole chunks.
// `bounds` gets each merged group's bounds by the board's rule.
std::vector<DrawGroup> merge_groups(Batches batches, std::vector<Bounds>& bounds) {
  std::vector<DrawGroup>& groups = batches.groups;
  const std::size_t count = groups.size();
  std::vector<MergeNode> nodes(count);
  for (std::size_t i = 0; i < count; ++i) {
    MergeNode& node = nodes[i];
    node.box = batches.box[i];
    node.full = batches.full[i];
    node.place = i;
    node.chunks.push_back(std::move(groups[i].items));
    node.head = std::move(groups[i]);
    node.head.items.clear();
  }

  // The next group of the same key within the same layer (groups are in layer order).
  std::vector<std::size_t> next_same(count, count);
  bool any_pair = false;
  {
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> last_seen;
    for (std::size_t i = count; i-- > 0;) {
      const DrawGroup& g = nodes[i].head;
      const BatchKey key{g.renderer, g.group_key_a, g.group_key_b, g.layer};
      if (const auto found = last_seen.find(key); found != last_seen.end()) {
        next_same[i] = found->second;
        any_pair = true;
      }
      last_seen[key] = i;
    }
  }

  if (any_pair) {
    std::vector<TaggedBox> initial;
    initial.reserve(count);
    for (std::size_t i = 0; i < count; ++i) initial.push_back({to_box(nodes[i].box), i});
    BoxTree boxes(initial.begin(), initial.end());
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t j = next_same[i];
      if (j == count) continue;
      MergeNode& from = nodes[i];
      MergeNode& to = nodes[j];
      const auto between = boxes.qbegin(bgi::intersects(to_box(from.box)) &&
                                        bgi::satisfies([i, j](const TaggedBox& tagged) {
                                          return tagged.second > i && tagged.second < j;
                                        }));
      if (between != boxes.qend()) continue;
      boxes.remove(TaggedBox{to_box(to.box), j});
      boxes.remove(TaggedBox{to_box(from.box), i});
      to.box = all_zero(to.box) ? from.box : unite(to.box, from.full);
      to.full = unite(to.full, from.full);
      for (auto& chunk : from.chunks) to.chunks.push_back(std::move(chunk));
      from.chunks.clear();
      from.alive = false;
      boxes.insert(TaggedBox{to_box(to.box), j});
    }
  }

  std::vector<DrawGroup> merged;
  bounds.clear();
  for (MergeNode& node : nodes) {
    if (!node.alive) continue;
    DrawGroup group = std::move(node.head);
    if (node.chunks.size() == 1) {
      // A group nothing merged into keeps its batch's items and their bounds as they are.
      group.items = std::move(node.chunks.front());
      bounds.push_back(node.box);
    } else {
      std::size_t total = 0;
      for (const auto& chunk : node.chunks) total += chunk.size();
      group.items.reserve(total);
      for (auto& chunk : node.chunks) group.items.insert(group.items.end(), chunk.begin(), chunk.end());
      bounds.push_back(group_bounds(group.items));
    }
    merged.push_back(std::move(group));
  }
  return merged;
}

// Step 6: a group is not topmost when a later group of its layer, drawn by another renderer, intersects it.
// `bounds` holds each group's bounds by the board's rule.
void mark_topmost(std::vector<DrawGroup>& groups, const std::vector<Bounds>& bounds) {
  std::vector<TaggedBox> tagged;
  tagged.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) tagged.push_back({to_box(bounds[i]), i});
  const BoxTree tree(tagged.begin(), tagged.end());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const DrawGroup& group = groups[i];
    const auto later = tree.qbegin(bgi::intersects(to_box(bounds[i])) &&
                                   bgi::satisfies([&groups, &group, i](const TaggedBox& t) {
                                     const DrawGroup& other = groups[t.second];
                                     return t.second > i && other.layer == group.layer &&
                                            other.renderer != group.renderer;
                                   }));
    groups[i].topmost = later == tree.qend() ? 1 : 0;
  }
}

}  // namespace

void sort_by_entity_order(std::vector<core::Entity>& entities) {
  const auto less = [](core::Entity a, core::Entity b) { return entity_order_key(a) < entity_order_key(b); };
  // Lists of whole boards come out of hash sets in no order; below a few hundred a comparison sort wins.
  constexpr std::size_t radix_from = 512;
  if (entities.size() < radix_from) {
    std::sort(entities.begin(), entities.end(), less);
    return;
  }
  // Least significant byte first, each pass stable; a byte that is the same in every key (the high bytes
  // of small indices and generations) costs no pass.
  constexpr int digits = 8;
  std::array<std::array<std::size_t, 256>, digits> counts{};
  for (const core::Entity entity : entities) {
    const std::uint64_t key = entity_order_key(entity);
    for (int d = 0; d < digits; ++d) ++counts[d][(key >> (8 * d)) & 0xff];
  }
  std::vector<core::Entity> scratch(entities.size());
  for (int d = 0; d < digits; ++d) {
    auto& count = counts[d];
    if (std::find(count.begin(), count.end(), entities.size()) != count.end()) continue;
    std::size_t offset = 0;
    for (std::size_t& c : count) offset += std::exchange(c, offset);
    for (const core::Entity entity : entities) scratch[count[(entity_order_key(entity) >> (8 * d)) & 0xff]++] = entity;
    entities.swap(scratch);
  }
}

bool draw_order_less(const DrawItem& a, const DrawItem& b) {
  if (a.layer != b.layer) return a.layer < b.layer;
  if (a.z_key() != b.z_key()) return a.z_key() < b.z_key();
  if (a.sub_order != b.sub_order) return a.sub_order < b.sub_order;
  return entity_order_key(a.entity) < entity_order_key(b.entity);
}

void sort_draw_items(std::vector<DrawItem>& items) {
  // After an edit the list is the sorted list of the last frame with the re-prepared items appended: only
  // the unsorted tail is sorted, then merged in. Merging keeps a sorted run's items ahead of the tail's
  // equal ones, so the result is exactly that of one stable sort of the whole list.
  const auto sorted_end = std::is_sorted_until(items.begin(), items.end(), draw_order_less);
  if (sorted_end == items.end()) return;
  std::stable_sort(sorted_end, items.end(), draw_order_less);
  // Items of the run that no tail item precedes keep their places: only the rest takes part in the merge.
  const auto merge_from = std::upper_bound(items.begin(), sorted_end, *sorted_end, draw_order_less);
  std::inplace_merge(merge_from, sorted_end, items.end(), draw_order_less);
}

std::vector<DrawGroup> group_draw_items(const std::vector<DrawItem>& sorted_items) {
  Batches batches = batch_items(sorted_items);
  // Batches of sorted items come out sorted already; checking is linear where sorting again is not.
  for (std::size_t b = 0; b < batches.groups.size(); ++b) {
    auto& items = batches.groups[b].items;
    if (!std::is_sorted(items.begin(), items.end(), item_group_less)) {
      std::stable_sort(items.begin(), items.end(), item_group_less);
      // The board's rule depends on the order of the items.
      batches.box[b] = group_bounds(items);
      batches.full[b] = plain_union(items);
    }
  }
  std::vector<Bounds> bounds;
  std::vector<DrawGroup> groups = merge_groups(std::move(batches), bounds);
  mark_topmost(groups, bounds);
  return groups;
}

bool draw_item_passes(const DrawItem& item, const core::EntitySet& entities, bool live) {
  if (item.layer == 2) return live;
  return entities.contains(item.entity) == live;
}

std::vector<DrawItem> draw_items_filter(const std::vector<DrawItem>& items, const core::EntitySet& entities,
                                        bool live) {
  std::vector<DrawItem> kept;
  for (const DrawItem& item : items) {
    if (draw_item_passes(item, entities, live)) kept.push_back(item);
  }
  return kept;
}

std::vector<DrawGroup> select_pass_groups(const std::vector<DrawGroup>& groups, const core::EntitySet& moving,
                                          bool moving_pass) {
  std::vector<DrawGroup> selected;
  for (const DrawGroup& group : groups) {
    DrawGroup kept = group;
    kept.items = draw_items_filter(group.items, moving, moving_pass);
    if (!kept.items.empty()) selected.push_back(std::move(kept));
  }
  return selected;
}

}  // namespace quillmere::renderer
