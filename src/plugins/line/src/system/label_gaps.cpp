#include "quillmere/plugins/line/system/label_gaps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/line_label_factory.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/change_tracker.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {

namespace {

using core::Entity;
using core::WorldCommand;
using line_element::GapBox;
using line_element::LineGap;
using line_element::LineGapList;

// A connector's index box and a label's search box reach this far beyond what they bound, so that a path
// touching a label's edge still opens for it.
constexpr float index_margin = 2.0f;
// What the other connectors' gaps add to a label's half sizes, and their least half size.
constexpr float crossing_gap_margin = 1.0f;
constexpr float least_crossing_half_size = 0.5f;
// A label's position differs from its gap's only beyond this.
constexpr float position_tolerance = 0.0001f;
// gap_list_differs: squared distances, and the angle.
constexpr float gap_offset_tolerance_squared = 0.000001f;
constexpr float gap_angle_tolerance = 0.001f;

const std::array<core::TypeId, 8>& label_watched_types() {
  static const std::array<core::TypeId, 8> types{core::TypeId::of<core::LineGeometry>(),
                                                  core::TypeId::of<core::PolylineGeometry>(),
                                                  core::TypeId::of<LineLabel>(),
                                                  core::TypeId::of<LineGap>(),
                                                  core::TypeId::of<core::text::TextBoxContent>(),
                                                  core::TypeId::of<core::Transform>(),
                                                  core::TypeId::of<core::BoundingBox>(),
                                                  core::TypeId::of<core::Parent>()};
  return types;
}

core::Rect grown_by(const core::Rect& rect, float by) {
  return {rect.min_x - by, rect.min_y - by, rect.max_x + by, rect.max_y + by};
}

bool boxes_meet(const core::Rect& a, const core::Rect& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

core::Rect search_box_of(const LabelRect& rect) {
  // A level label, the usual case, needs no sine and cosine: its bounds are its own rectangle.
  if (rect.angle == 0.0f) {
    const float ex = std::fabs(rect.half_width) + index_margin;
    const float ey = std::fabs(rect.half_height) + index_margin;
    return {rect.x - ex, rect.y - ey, rect.x + ex, rect.y + ey};
  }
  return grown_by(rotated_rect_bounds({rect.x, rect.y}, rect.half_width, rect.half_height, rect.angle), index_margin);
}

// A label rectangle with its search box, worked out once per run.
struct SearchedRect {
  const LabelRect* rect;
  core::Rect search;
};

void mark_geometry_redrawn(core::WorldContext& world, Entity connector) {
  world.changes.mark_changed<core::LineGeometry>(connector);
  world.changes.mark_changed<core::PolylineGeometry>(connector);
}

bool has_path(const core::WorldContext& world, Entity entity) {
  return world.world.has<core::LineGeometry>(entity) || world.world.has<core::PolylineGeometry>(entity);
}

// Outlines of shapes and frames and mind-map connectors carry a path too, but take no part in label gaps.
bool is_gap_eligible(const core::WorldContext& world, Entity entity) {
  return has_path(world, entity) && !world.world.has<core::LineElementNoSelection>(entity) &&
         !world.world.has<core::Geometry>(entity);
}

nlohmann::json action_of(std::vector<WorldCommand> forward, std::vector<WorldCommand> inverse) {
  return nlohmann::json{{"forward", core::world_commands_to_json(std::move(forward))},
                        {"inverse", core::world_commands_to_json(std::move(inverse))}};
}

// One label of the run: its connector, its text and its position along the path.
struct LabelEntry {
  Entity connector;
  Entity text;
  float t = 0.5f;
};

// What the index of a run knows of one connector: whether it takes part in label gaps, and the box it is
// indexed under when it has a Transform and a BoundingBox.
struct IndexedConnector {
  bool eligible = false;
  std::optional<core::Rect> index_box;
};

IndexedConnector indexed_connector(const core::WorldContext& world, Entity entity) {
  IndexedConnector found;
  found.eligible = is_gap_eligible(world, entity);
  if (!found.eligible) return found;
  const auto transform = world.get<core::Transform>(entity);
  const auto box = world.get<core::BoundingBox>(entity);
  if (transform && box) found.index_box = grown_by(core::transformed_aabb(*box, *transform), index_margin);
  return found;
}

// The eligible connectors of one run in query order, with the spatial index of those that have a
// Transform and a BoundingBox.
class ConnectorIndex {
 public:
  explicit ConnectorIndex(const core::WorldContext& world) {
    std::vector<std::pair<Entity, core::Rect>> boxes;
    const auto take = [&](Entity entity) {
      IndexedConnector found = indexed_connector(world, entity);
      if (!found.eligible) return;
      eligible_.push_back(entity);
      if (found.index_box) boxes.emplace_back(entity, *found.index_box);
      index_boxes_.push_back(found.index_box);
    };
    for (auto [entity, line] : world.query<const core::LineGeometry>()) {
      (void)line;
      take(entity);
    }
    for (auto [entity, polyline] : world.query<const core::PolylineGeometry>()) {
      (void)polyline;
      // One with both paths was taken with the lines.
      if (!world.world.has<core::LineGeometry>(entity)) take(entity);
    }
    tree_.assign(boxes);
  }

  const std::vector<Entity>& eligible() const { return eligible_; }
  // The connector's place in eligible(); none when it is not eligible. The map behind it is made on the
  // first call: an incremental run asks of its few affected connectors directly instead.
  std::optional<std::uint32_t> slot_of(Entity entity) const {
    if (slot_of_.empty() && !eligible_.empty()) {
      slot_of_.reserve(eligible_.size());
      for (std::uint32_t slot = 0; slot < eligible_.size(); ++slot) slot_of_.emplace(eligible_[slot], slot);
    }
    const auto found = slot_of_.find(entity);
    return found == slot_of_.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
  }
  // The index box of the connector in `slot`; none when it is eligible but not indexed.
  const std::optional<core::Rect>& index_box(std::uint32_t slot) const { return index_boxes_[slot]; }

  void query_into(const core::Rect& rect, std::vector<Entity>& out) const {
    tree_.query_rect_into({rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}, out);
  }

 private:
  std::vector<Entity> eligible_;
  std::vector<std::optional<core::Rect>> index_boxes_;
  mutable std::unordered_map<Entity, std::uint32_t> slot_of_;
  core::BoundsTree tree_;
};

// The gaps connector `connector` opens for the listed label rectangles: those of other connectors whose
// search box its path crosses, sorted. A rectangle whose search box does not reach the connector's index box
// cannot meet its path and is not tested.
std::vector<GapBox> gap_items(const core::WorldContext& world, Entity connector,
                              const std::optional<core::Rect>& index_box, std::span<const SearchedRect> rects) {
  std::vector<GapBox> items;
  for (const auto& [rect, search] : rects) {
    if (rect->connector == connector) continue;
    if (index_box && !boxes_meet(*index_box, search)) continue;
    if (path_crosses_rect(world, connector, search)) items.push_back(gap_box_of(*rect));
  }
  std::sort(items.begin(), items.end(), gap_box_before);
  return items;
}

bool drop_gap_list(core::WorldContext& world, Entity connector) {
  if (!world.world.has<LineGapList>(connector)) return false;
  return static_cast<bool>(world.remove_component<LineGapList>(connector));
}

// A gap that belongs to no label (its text is the null entity) is what is left of a label taken away
// elsewhere; nothing lays it out any more. The null entity's handle is also that of a world's first
// entity, which can be a label's text: a gap its connector's label names is always owned.
bool drop_unowned_gap(core::WorldContext& world, Entity connector) {
  {
    const auto gap = world.get<LineGap>(connector);
    if (!gap || gap->label != Entity{}) return false;
    const auto label = world.get<LineLabel>(connector);
    if (label && label->text_entity == gap->label) return false;
  }
  return static_cast<bool>(world.remove_component<LineGap>(connector));
}

enum class RunKind : bool { Full = false, Incremental = true };

void apply_gap_items(core::WorldContext& world, Entity connector, std::vector<GapBox> items, RunKind kind) {
  if (!items.empty()) {
    bool differs = false;
    {
      const auto current = world.get<LineGapList>(connector);
      differs = gap_list_differs(current ? &*current : nullptr, items);
    }
    if (!differs) return;
    if (world.insert_component(connector, LineGapList{std::move(items)})) mark_geometry_redrawn(world, connector);
    return;
  }
  bool removed = drop_gap_list(world, connector);
  if (kind == RunKind::Incremental) removed = drop_unowned_gap(world, connector) || removed;
  if (removed) mark_geometry_redrawn(world, connector);
}

// The dirty connectors of an incremental run: changed connectors themselves, and the connector of a
// changed label text.
std::unordered_set<Entity> dirty_connectors(const core::WorldContext& world) {
  std::unordered_set<Entity> dirty;
  for (const Entity entity : world.changes.changed_entities(label_watched_types())) {
    if (has_path(world, entity) || world.world.has<LineLabel>(entity) || world.world.has<LineGap>(entity)) {
      dirty.insert(entity);
      continue;
    }
    const auto parent = world.get<core::Parent>(entity);
    if (!parent) continue;
    if (world.world.has<LineLabel>(parent->entity) || world.world.has<LineGap>(parent->entity)) {
      dirty.insert(parent->entity);
    }
  }
  return dirty;
}

enum class Attached { Yes, TextGone, HeldByAnotherLabel };

// Whether the text hangs on another connector whose label names it too.
bool held_by_another_label(const core::WorldContext& world, const LabelEntry& entry) {
  const auto parent = world.get<core::Parent>(entry.text);
  if (!parent || parent->entity == entry.connector) return false;
  const auto label = world.get<LineLabel>(parent->entity);
  return label && label->text_entity == entry.text;
}

// For one label: the connector's gap exists and gives the position, and the text hangs on the
// connector. Two labels naming one text (only malformed data makes them) would take it from each other on
// every run, each time with an action: the label whose connector holds the text keeps it, the other is
// left as it is.
Attached attach_label_text(core::WorldContext& world, LabelEntry& entry) {
  if (!world.world.contains(entry.text)) return Attached::TextGone;
  if (held_by_another_label(world, entry)) return Attached::HeldByAnotherLabel;
  {
    const auto gap = world.get<LineGap>(entry.connector);
    if (gap) entry.t = gap->t;
  }
  if (!world.world.has<LineGap>(entry.connector)) {
    LineGap gap;
    gap.half_width = 10.0f;
    gap.half_height = 10.0f;
    gap.label = entry.text;
    gap.t = entry.t;
    gap.angle = 0.0f;
    if (world.insert_component(entry.connector, gap)) mark_geometry_redrawn(world, entry.connector);
  }

  std::optional<Entity> old_parent;
  if (const auto parent = world.get<core::Parent>(entry.text)) {
    if (parent->entity == entry.connector) return Attached::Yes;
    old_parent = parent->entity;
  }
  if (old_parent) (void)world.remove_component<core::Parent>(entry.text);
  (void)world.insert_component(entry.text, core::Parent{entry.connector});
  std::vector<WorldCommand> forward;
  forward.emplace_back(WorldCommand::SetComponent{entry.text, core::parent_to_json(core::Parent{entry.connector})});
  std::vector<WorldCommand> inverse;
  if (old_parent) {
    inverse.emplace_back(WorldCommand::SetComponent{entry.text, core::parent_to_json(core::Parent{*old_parent})});
  } else {
    inverse.emplace_back(WorldCommand::RemoveComponent{entry.text, std::string(core::Parent::registry_key)});
  }
  core::push_commit_action(world, action_of(std::move(forward), std::move(inverse)));
  return Attached::Yes;
}

// The label's text is gone: the connector loses label and gap, and the label's removal is an action with
// nothing to undo it by.
void drop_orphan_label(core::WorldContext& world, Entity connector) {
  const bool removed = world.world.has<LineLabel>(connector) && world.remove_component<LineLabel>(connector);
  if (world.world.has<LineGap>(connector)) (void)world.remove_component<LineGap>(connector);
  if (!removed) return;
  mark_geometry_redrawn(world, connector);
  std::vector<WorldCommand> forward;
  forward.emplace_back(WorldCommand::RemoveComponent{connector, std::string(LineLabelFactory::registry_key)});
  core::push_commit_action(world, action_of(std::move(forward), {}));
}

// The gap's position (where the label was dragged to, or carried over by a bake) becomes the label's.
void carry_position_back(core::WorldContext& world, const LabelEntry& entry) {
  {
    const auto label = world.get<LineLabel>(entry.connector);
    if (!label || std::abs(label->position_t - entry.t) <= position_tolerance) return;
  }
  const LineLabelFactory codec;
  auto before = codec.serialize(world, entry.connector);
  {
    auto label = world.get_mut<LineLabel>(entry.connector);
    if (!label) return;
    label->position_t = entry.t;
  }
  world.changes.mark_changed<LineLabel>(entry.connector);
  auto after = codec.serialize(world, entry.connector);
  if (!before || !after || *before == *after) return;
  std::vector<WorldCommand> forward;
  forward.emplace_back(WorldCommand::SetComponent{entry.connector, std::move(*after)});
  std::vector<WorldCommand> inverse;
  inverse.emplace_back(WorldCommand::SetComponent{entry.connector, std::move(*before)});
  core::push_commit_action(world, action_of(std::move(forward), std::move(inverse)));
}

void finish_incremental(core::WorldContext& world, const std::unordered_set<Entity>& dirty,
                        const std::vector<Entity>& orphans, LabelRectCache old_map,
                        std::unordered_map<Entity, LabelRect>& new_map) {
  // The rectangles of the neighbourhoods the dirty labels left and entered.
  std::vector<core::Rect> moved_through;
  for (const Entity connector : dirty) {
    if (const auto found = old_map.rects.find(connector); found != old_map.rects.end()) {
      moved_through.push_back(search_box_of(found->second));
    }
    if (const auto found = new_map.find(connector); found != new_map.end()) {
      moved_through.push_back(search_box_of(found->second));
    }
  }

  std::unordered_map<Entity, LabelRect>& merged = old_map.rects;
  for (const Entity connector : dirty) merged.erase(connector);
  for (const Entity connector : orphans) merged.erase(connector);
  for (const auto& [connector, rect] : new_map) merged.insert_or_assign(connector, rect);

  const ConnectorIndex index(world);
  std::unordered_set<Entity> affected = dirty;
  std::vector<Entity> hits;
  for (const core::Rect& box : moved_through) {
    hits.clear();
    index.query_into(box, hits);
    affected.insert(hits.begin(), hits.end());
  }
  // Processed in a fixed order, so that a run's writes do not depend on hashing.
  std::vector<Entity> ordered(affected.begin(), affected.end());
  std::sort(ordered.begin(), ordered.end());

  std::vector<SearchedRect> rects;
  rects.reserve(merged.size());
  for (const auto& [connector, rect] : merged) rects.push_back({&rect, search_box_of(rect)});
  for (const Entity connector : ordered) {
    if (merged.empty()) {
      apply_gap_items(world, connector, {}, RunKind::Incremental);
      continue;
    }
    if (const IndexedConnector found = indexed_connector(world, connector); found.eligible) {
      apply_gap_items(world, connector, gap_items(world, connector, found.index_box, rects), RunKind::Incremental);
    } else if (drop_gap_list(world, connector)) {
      mark_geometry_redrawn(world, connector);
    }
  }
  world.insert_resource(std::move(old_map));
}

template <typename T>
bool any_entity_with(const core::WorldContext& world) {
  const auto query = world.query<const T>();
  return query.begin() != query.end();
}

std::vector<Entity> entities_with_gap_list(const core::WorldContext& world) {
  std::vector<Entity> listed;
  for (auto [entity, list] : world.query<const LineGapList>()) {
    (void)list;
    listed.push_back(entity);
  }
  return listed;
}

void finish_full(core::WorldContext& world, const std::vector<LabelRect>& new_rects,
                 std::unordered_map<Entity, LabelRect> new_map) {
  if (new_rects.empty()) {
    for (const Entity entity : entities_with_gap_list(world)) {
      if (drop_gap_list(world, entity)) mark_geometry_redrawn(world, entity);
    }
    world.insert_resource(LabelRectCache{std::move(new_map)});
    return;
  }

  const ConnectorIndex index(world);
  for (const Entity entity : entities_with_gap_list(world)) {
    if (!index.slot_of(entity) && drop_gap_list(world, entity)) mark_geometry_redrawn(world, entity);
  }
  for (const Entity connector : index.eligible()) {
    if (drop_unowned_gap(world, connector)) mark_geometry_redrawn(world, connector);
  }

  // Which rectangles reach which connector: a pair per index hit, gathered by connector afterwards.
  std::vector<SearchedRect> searched;
  searched.reserve(new_rects.size());
  for (const LabelRect& rect : new_rects) searched.push_back({&rect, search_box_of(rect)});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reaches;
  std::vector<Entity> hits;
  for (std::uint32_t r = 0; r < searched.size(); ++r) {
    hits.clear();
    index.query_into(searched[r].search, hits);
    for (const Entity hit : hits) {
      if (hit == new_rects[r].connector) continue;
      if (const auto slot = index.slot_of(hit)) reaches.emplace_back(*slot, r);
    }
  }
  std::sort(reaches.begin(), reaches.end());

  std::vector<SearchedRect> near_rects;
  std::size_t next = 0;
  const std::vector<Entity>& eligible = index.eligible();
  for (std::uint32_t slot = 0; slot < eligible.size(); ++slot) {
    const Entity connector = eligible[slot];
    near_rects.clear();
    for (; next < reaches.size() && reaches[next].first == slot; ++next) {
      near_rects.push_back(searched[reaches[next].second]);
    }
    if (near_rects.empty()) {
      if (drop_gap_list(world, connector)) mark_geometry_redrawn(world, connector);
      continue;
    }
    apply_gap_items(world, connector, gap_items(world, connector, index.index_box(slot), near_rects),
                    RunKind::Full);
  }
  world.insert_resource(LabelRectCache{std::move(new_map)});
}

}  // namespace

GapBox gap_box_of(const LabelRect& rect) {
  return GapBox{rect.x, rect.y, std::max(rect.half_width + crossing_gap_margin, least_crossing_half_size),
                std::max(rect.half_height + crossing_gap_margin, least_crossing_half_size), rect.angle};
}

bool gap_box_before(const GapBox& a, const GapBox& b) {
  const std::array<float, 5> l{a.center_x, a.center_y, a.half_width, a.half_height, a.angle};
  const std::array<float, 5> r{b.center_x, b.center_y, b.half_width, b.half_height, b.angle};
  for (std::size_t i = 0; i < l.size(); ++i) {
    const std::strong_ordering order = std::strong_order(l[i], r[i]);
    if (order != 0) return order < 0;
  }
  return false;
}

bool gap_list_differs(const LineGapList* current, std::span<const GapBox> items) {
  if (current == nullptr) return true;
  if (current->gaps.size() != items.size()) return true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const GapBox& a = current->gaps[i];
    const GapBox& b = items[i];
    const float dx = a.center_x - b.center_x;
    const float dy = a.center_y - b.center_y;
    const float dw = a.half_width - b.half_width;
    const float dh = a.half_height - b.half_height;
    if (dx * dx + dy * dy > gap_offset_tolerance_squared || dw * dw + dh * dh > gap_offset_tolerance_squared ||
        std::abs(a.angle - b.angle) > gap_angle_tolerance) {
      return true;
    }
  }
  return false;
}

LabelSyncSummary sync_line_labels(core::WorldContext& world) {
  LabelSyncSummary summary;
  const bool incremental = !world.changes.structure_changed && world.changes.despawned.empty() &&
                           world.has_resource<LabelRectCache>();
  std::unordered_set<Entity> dirty;
  if (incremental) {
    dirty = dirty_connectors(world);
    if (dirty.empty()) return summary;
  }
  summary.mode = incremental ? LabelSyncMode::Incremental : LabelSyncMode::Full;
  // The cache is replaced at the end of this run, so it is taken rather than copied.
  LabelRectCache old_map;
  if (auto* cache = world.resource_mut<LabelRectCache>()) old_map = std::move(*cache);

  std::vector<LabelEntry> entries;
  for (auto [connector, label] : world.query<const LineLabel>()) {
    if (incremental && !dirty.contains(connector)) continue;
    entries.push_back({connector, label.text_entity, label.position_t});
  }

  std::vector<LabelEntry> kept;
  std::vector<Entity> orphans;
  kept.reserve(entries.size());
  for (LabelEntry& entry : entries) {
    // A label naming its own connector as its text would make the connector its own parent and move it
    // onto its own path: such a label is left as it is.
    if (entry.text == entry.connector) continue;
    switch (attach_label_text(world, entry)) {
      case Attached::Yes:
        kept.push_back(entry);
        break;
      case Attached::TextGone:
        orphans.push_back(entry.connector);
        break;
      case Attached::HeldByAnotherLabel:
        break;
    }
  }
  for (const Entity connector : orphans) drop_orphan_label(world, connector);

  std::vector<LabelRect> new_rects;
  std::unordered_map<Entity, LabelRect> new_map;
  summary.laid_out_texts.reserve(kept.size());
  for (const LabelEntry& entry : kept) {
    carry_position_back(world, entry);
    summary.laid_out_texts.push_back(entry.text);
    if (const auto rect = lay_out_line_label(world, entry.connector, entry.text, entry.t)) {
      new_rects.push_back(*rect);
      new_map.insert_or_assign(entry.connector, *rect);
    }
  }

  if (incremental) {
    finish_incremental(world, dirty, orphans, std::move(old_map), new_map);
  } else {
    finish_full(world, new_rects, std::move(new_map));
  }
  return summary;
}

bool label_sync_due(const core::WorldContext& world) {
  const core::ChangeTracker& changes = world.changes;
  if (changes.structure_changed || !changes.despawned.empty()) return true;
  if (any_entity_with<PendingLineLabel>(world) || any_entity_with<line_element::LineDoubleClickMarker>(world)) {
    return true;
  }
  if (!changes.created.empty()) return true;
  for (const core::TypeId type : label_watched_types()) {
    const auto found = changes.changed_by_type.find(type);
    if (found != changes.changed_by_type.end() && !found->second.empty()) return true;
  }
  return false;
}

}  // namespace quillmere::plugins::line
