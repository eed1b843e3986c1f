/*
 * Maintains the round badges that show how many nodes lie below a collapsed mind map node.
 * plan_mind_map_badges derives from the nodes alone which node and side need a badge and with what
 * count; update_mind_map_badges then makes the badge entities match that plan. A new badge starts
 * with a default transform, so place_mind_map_badges has to run afterwards, and again whenever
 * nodes or zoom change. drop_hidden_text_bounds is a separate helper that takes the bounding boxes
 * off a node's text entities.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "quillmere/plugins/text/model/plain_text.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "render/mind_map_derived.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

namespace ct = core::text;

// Both values are in the badge's own units; place_mind_map_badges later scales the whole badge,
// text and stroke included.
constexpr float badge_font_size = 11.0f;
constexpr float badge_stroke_width = 1.5f;

// Depth first below the node; `visited` already holds every node counted or started from, so a parent cycle
// in received data ends the walk instead of running forever.
std::uint64_t count_below(const core::WorldContext& world, core::Entity node, std::unordered_set<core::Entity>& visited) {
  // The start node itself is not counted. The caller must have put it in `visited`, or a cycle
  // leading back to it would add it to the count.
  std::uint64_t count = 0;
  std::vector<core::Entity> stack{node};
  while (!stack.empty()) {
    const core::Entity current = stack.back();
    stack.pop_back();
    for (const core::Entity child : iter_mind_map_children(world, current)) {
      // Marking a child before it is pushed means it enters the stack at most once, so a node
      // listed twice is counted once.
      if (!visited.insert(child).second) continue;
      ++count;
      stack.push_back(child);
    }
  }
  return count;
}

std::uint64_t badge_node_id(const core::WorldContext& world, core::Entity node) {
  // The mapped wire id is preferred; a node that has none is named by its entity bits.
  if (const auto wire = world.mapped_wire_id(node)) return *wire;
  return node.to_bits();
}

ct::TextBoxContent new_badge_text() {
  ct::TextBoxContent box(mind_map_badge_size);
  // The text starts empty, so show_count, which runs right after the spawn, sees a difference from
  // any number and goes on to write and lay out the digits.
  text::set_plain_text(box, "");
  box.font_size = badge_font_size;
  box.effective_font_size = badge_font_size;
  box.height = mind_map_badge_size;
  box.padding = 0.0f;
  box.color = {1.0f, 1.0f, 1.0f, 1.0f};
  box.alignment = ct::TextAlign::Center;
  box.vertical_align = ct::VerticalAlign::Center;
  box.centered = true;
  box.layout_dirty = true;
  return box;
}

core::Entity spawn_badge(core::WorldContext& world, const MindMapBadgeKey& key, const PlannedBadge& planned) {
  const utils::Color color{planned.color[0], planned.color[1], planned.color[2], 1.0f};
  // Half the size serves as corner radius, which turns the rounded rectangle into a circle, and as
  // the reach of the bounding box around the badge's centre.
  const float half = mind_map_badge_size / 2.0f;
  const core::Entity badge = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(badge, core::Transform{});
  (void)world.world.insert(badge, core::Geometry{core::Geometry::rounded_rect, {mind_map_badge_size, mind_map_badge_size, half}});
  (void)world.world.insert(badge, core::Fill::solid_color(color));
  (void)world.world.insert(badge, core::Stroke{color, badge_stroke_width});
  (void)world.world.insert(badge, core::BoundingBox{{-half, -half}, {half, half}});
  (void)world.world.insert(badge, core::NonSelectable{});
  (void)world.world.insert(badge, core::ZIndex{mind_map_badge_z_index, core::ZIndex::normal_layer});
  (void)world.world.insert(badge, core::ClickAction{std::string(mind_map_toggle_collapse_action),
                                                    nlohmann::json{{"node_id", badge_node_id(world, key.first)}}});
  (void)world.world.insert(badge, MindMapCollapseBadge{key.first, key.second});
  (void)world.world.insert(badge, new_badge_text());
  (void)world.world.insert(badge, core::SkipTextScaleBake{});
  // One created mark stands for every component inserted above.
  world.changes.mark_created(badge);
  world.changes.mark_changed<MindMapCollapseBadge>(badge);
  return badge;
}

// The badge shows the count; a text that already reads so is left alone, so a kept badge records nothing.
void show_count(core::WorldContext& world, core::Entity badge, std::uint64_t count, text::FontSource* fonts) {
  const std::string digits = std::to_string(count);
  {
    // The block ends the mutable borrow of the box before the change is marked and sync_text_box
    // works on the same entity.
    auto box = ct::text_box_content_mut(world, badge);
    if (!box || ct::blocks_to_plain_text(box->blocks) == digits) return;
    text::set_plain_text(*box, digits);
  }
  world.changes.mark_changed<ct::TextBoxContent>(badge);
  // Without a font source the digits are stored and marked changed, but the text is not synced
  // here.
  if (fonts != nullptr) (void)text::sync_text_box(badge, world, *fonts);
}

}  // namespace

std::uint64_t count_mind_map_descendants(const core::WorldContext& world, core::Entity node) {
  std::unordered_set<core::Entity> visited{node};
  return count_below(world, node, visited);
}

MindMapBadgePlan plan_mind_map_badges(const core::WorldContext& world) {
  // Gathered first, so that the query is over before the counting walks read the world again. A
  // collapsed node that is itself hidden gets no badge.
  std::vector<MindMapNodeRecord> collapsed;
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    if (node.collapsed && !world.world.has<MindMapHidden>(entity)) collapsed.push_back({entity, node});
  }
  MindMapBadgePlan plan;
  for (const MindMapNodeRecord& record : collapsed) {
    const std::array<float, 3> color = parse_hex_color_text(record.node.branch_color);
    // A node with a parent gets a single badge for its whole subtree, whatever sides its children
    // name. A node without a side falls back to the right, and a collapsed leaf counts 0 and plans
    // nothing.
    if (record.node.parent) {
      const std::uint64_t count = count_mind_map_descendants(world, record.entity);
      if (count > 0) plan[{record.entity, record.node.side.value_or(MindMapSide::Right)}] = {count, color};
      continue;
    }
    // A root can have branches on both sides, so it gets up to two badges. With two children on
    // the right, one of them having three descendants, and one leaf on the left, the right badge
    // shows (1 + 3) + 1 = 5 and the left one 1.
    const bool vertical = record.node.direction == MindMapDirection::Vertical;
    const std::array<MindMapSide, 2> sides = vertical ? std::array{MindMapSide::Down, MindMapSide::Up}
                                                      : std::array{MindMapSide::Right, MindMapSide::Left};
    const std::vector<MindMapNodeRecord> children = collect_mind_map_records(world, record.entity);
    // Shared by both sides, so a node reachable from each is counted once, for the side handled
    // first.
    std::unordered_set<core::Entity> visited{record.entity};
    for (const MindMapSide side : sides) {
      // Children are grouped by the sign of their side alone; a child without a side counts nowhere.
      std::uint64_t count = 0;
      for (const MindMapNodeRecord& child : children) {
        if (!child.node.side || mind_map_side_sign(*child.node.side) != mind_map_side_sign(side)) continue;
        if (!visited.insert(child.entity).second) continue;
        count += 1 + count_below(world, child.entity, visited);
      }
      if (count > 0) plan[{record.entity, side}] = {count, color};
    }
  }
  return plan;
}

void update_mind_map_badges(core::WorldContext& world) {
  const MindMapBadgePlan plan = plan_mind_map_badges(world);
  std::map<MindMapBadgeKey, core::Entity> kept;
  std::vector<core::Entity> unplanned;
  for (auto [entity, badge] : world.query<const MindMapCollapseBadge>()) {
    const MindMapBadgeKey key{badge.node, badge.side};
    // The first badge found for a planned key is kept. A second one with the same key is
    // despawned, just as one the plan no longer holds.
    if (plan.contains(key) && !kept.contains(key)) {
      kept.emplace(key, entity);
    } else {
      unplanned.push_back(entity);
    }
  }
  // The badge's text is laid out with it, so its core children go with it.
  for (const core::Entity badge : unplanned) (void)core::despawn_recursive(world, badge);

  // The shared handle is copied out of the world, and both it and the borrow must live until the
  // loop ends, because `fonts` points into the loader while the world is being changed.
  std::optional<text::SharedFontLoader> shared;
  if (const auto* resource = world.resource<text::SharedFontLoader>()) shared = *resource;
  std::optional<core::RefMut<text::FontLoader>> store;
  if (shared) store.emplace(shared->borrow_mut());
  text::FontSource* fonts = store ? &**store : nullptr;
  for (const auto& [key, planned] : plan) {
    const auto found = kept.find(key);
    const core::Entity badge = found != kept.end() ? found->second : spawn_badge(world, key, planned);
    show_count(world, badge, planned.count, fonts);
  }
}

float mind_map_view_zoom(const core::WorldContext& world) {
  const auto* view = world.resource<renderer::ViewResource>();
  // Written as a negated comparison so that a NaN zoom, for which every comparison is false, also
  // reads as 1.
  if (view == nullptr || !(view->zoom > 1e-4f)) return 1.0f;
  return view->zoom;
}

float mind_map_badge_diameter(float zoom) {
  const float z = zoom > 1e-4f ? zoom : 1.0f;
  // The clamp works in screen pixels and the division turns the result into world units. Zoom 1
  // gives 13; zoom 4 gives about 24.3 pixels, clamped to 18, so 4.5 units; zoom 0.25 gives just
  // under 7, raised to 7, so 28 units. On screen the badge thus stays between 7 and 18 pixels
  // while its world size shrinks as the zoom grows.
  return std::clamp(13.0f * std::pow(std::max(z, 0.01f), 0.45f), 7.0f, 18.0f) / z;
}

void place_mind_map_badges(core::WorldContext& world, const MindMapTransformResolver* resolver) {
  const float d = mind_map_badge_diameter(mind_map_view_zoom(world));
  const float r = d / 2.0f;
  // Badges are built at a fixed size, so the wanted diameter is reached through the transform's
  // scale.
  const float k = d / mind_map_badge_size;
  // Copied out of the query because the loop despawns badges and writes components.
  std::vector<std::pair<core::Entity, MindMapCollapseBadge>> badges;
  for (auto [entity, badge] : world.query<const MindMapCollapseBadge>()) badges.emplace_back(entity, badge);
  for (const auto& [badge, marker] : badges) {
    std::optional<MindMapNode> node;
    if (const auto record = get_mind_map_node(world, marker.node)) node = *record;
    // A badge whose node is gone is removed here, without waiting for the next plan.
    if (!node) {
      (void)core::despawn_recursive(world, badge);
      continue;
    }
    // The resolver may be null, hold no function or know nothing of this node; in each case the
    // stored transform is used, and failing that the default one.
    std::optional<core::Transform> placed = resolver && *resolver ? (*resolver)(marker.node) : std::nullopt;
    if (!placed) {
      if (const auto transform = world.get<core::Transform>(marker.node)) placed = *transform;
    }
    const core::Transform at = placed.value_or(core::Transform{});
    float x = at.position.x;
    float y = at.position.y;
    const float sign = mind_map_side_sign(marker.side);
    bool vertical = false;
    // The direction is read from the map's root, not from the node. A missing root leaves the map
    // horizontal.
    if (const auto root = get_mind_map_node(world, node->root)) vertical = root->direction == MindMapDirection::Vertical;
    if (vertical) {
      // Half the node, the gap and the badge's radius add up to the badge's centre, so its near
      // edge lies one gap outside the node. The absolute scale keeps a mirrored node from flipping
      // the side, which the sign alone decides.
      y += (node->height * std::abs(at.scale.y) / 2.0f + mind_map_badge_gap + r) * sign;
    } else {
      x += (node->width * std::abs(at.scale.x) / 2.0f + mind_map_badge_gap + r) * sign;
    }
    core::Transform next;
    {
      const auto current = world.get<core::Transform>(badge);
      if (current) {
        const float dx = current->position.x - x;
        const float dy = current->position.y - y;
        const float sx = current->scale.x - k;
        const float sy = current->scale.y - k;
        // The limits are squared: a badge within 0.1 units of its place and 0.01 of its scale is
        // left untouched. The comparison is with the stored transform, so slow drift adds up until
        // it passes the limit.
        if (dx * dx + dy * dy <= 0.01f && sx * sx + sy * sy <= 1e-4f) continue;
        // Starting from the current transform keeps its other fields, such as the rotation.
        next = *current;
      }
    }
    next.position = {x, y};
    next.scale = {k, k};
    (void)world.insert_component(badge, next);
  }
}

// Whether the node is hidden is not checked here; the caller has to pass only nodes that are.
void drop_hidden_text_bounds(core::WorldContext& world, core::Entity node) {
  std::vector<core::Entity> linked;
  {
    // The linked entities are copied first, so the borrow of the links has ended before components
    // are removed.
    const auto links = world.get<ct::TextBoxLinks>(node);
    if (!links) return;
    for (const auto* list : {&links->run_entities, &links->decoration_entities, &links->emoji_entities,
                             &links->selection_entities, &links->highlight_entities}) {
      linked.insert(linked.end(), list->begin(), list->end());
    }
    if (links->caret_entity) linked.push_back(*links->caret_entity);
    if (links->background_entity) linked.push_back(*links->background_entity);
  }
  for (const core::Entity entity : linked) {
    // Testing for the component first means a repeated call on the same node changes nothing.
    if (world.world.has<core::BoundingBox>(entity)) (void)world.remove_component<core::BoundingBox>(entity);
  }
}

}  // namespace quillmere::plugins::mindmap_node
