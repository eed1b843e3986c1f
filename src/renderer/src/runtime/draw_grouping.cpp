#include <algorithm>
#include <cstddef>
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
// Growing one tree box by box costs a descent and often a split per box; here the newest boxes wait in a
// short list, and each full list is packed once into a tree of its own, kept with the union of its boxes
// and its highest tag so that a query passes over most trees on two comparisons. The answer is the one a
// single tree holding every box gives: the same test on the same boxes.
class GrowingBoxes {
 public:
  void insert(const TaggedBox& tagged) {
    recent_.push_back(tagged);
    if (recent_.size() < recent_limit) return;
    Chunk chunk;
    chunk.reach = recent_.front().first;
    for (const TaggedBox& box : recent_) {
      bg::expand(chunk.reach, box.first);
      chunk.highest_tag = std::max(chunk.highest_tag, box.second);
    }
    chunk.tree = BoxTree(recent_.begin(), recent_.end());
    chunks_.push_back(std::move(chunk));
    recent_.clear();
  }

  bool any_above(const Box& box, std::size_t tag) const {
    for (const TaggedBox& tagged : recent_) {
      if (tagged.second > tag && bg::intersects(tagged.first, box)) return true;
    }
    for (const Chunk& chunk : chunks_) {
      if (chunk.highest_tag <= tag || !bg::intersects(chunk.reach, box)) continue;
      const auto found = chunk.tree.qbegin(bgi::intersects(box) && bgi::satisfies([tag](const TaggedBox& tagged) {
                                             return tagged.second > tag;
                                           }));
      if (found != chunk.tree.qend()) return true;
    }
    return false;
  }

  void clear() {
    recent_.clear();
    chunks_.clear();
  }

 private:
  static constexpr std::size_t recent_limit = 64;
  struct Chunk {
    BoxTree tree;
    Box reach;
    std::size_t highest_tag = 0;
  };
  std::vector<TaggedBox> recent_;
  std::vector<Chunk> chunks_;
};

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
  GrowingBoxes item_bounds;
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
