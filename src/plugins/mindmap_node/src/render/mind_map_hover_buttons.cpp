/*
 * Shows the buttons around a mind map near the pointer: toggles on nodes that have children, and
 * add buttons around one anchor node. run is the entry point: it first refreshes connectors and
 * badges and strips the bounds of hidden text, then calls run_toggles and run_add_buttons. Each of
 * these picks its target, compares rounded values of what its buttons depend on with those of the
 * last build, and rebuilds only on a difference. The buttons are entities with a ClickAction, and
 * their icons are child strokes that have to be removed with them.
 */
#include "quillmere/plugins/mindmap_node/render/mind_map_hover_buttons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/utils/siphash.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

using core::Entity;

// Sizes in pixels, divided by the zoom where they are used.
constexpr float add_button_pixels = 22.0f;
// The least width of a toggle's bounding box. The toggle itself is drawn at most 18 pixels wide,
// so the box reaches past the circle.
constexpr float toggle_hit_pixels = 22.0f;
constexpr float button_gap_pixels = 3.6f;
constexpr float toggle_ring_pixels = 1.6f;
constexpr float add_ring_pixels = 1.0f;
constexpr float icon_length_pixels = 10.0f;
constexpr float icon_thickness_pixels = 2.2f;
// The farthest a map may be from the pointer and still show its toggles when nothing is hovered or
// selected.
constexpr float near_pixels = 56.0f;
// How far the pointer may leave the anchored node, along and across the main axis, and keep its buttons.
constexpr float keep_along_pixels = 112.0f;
constexpr float keep_across_pixels = 67.0f;
// A node whose smaller side is below this on screen gets no add buttons.
constexpr float min_node_pixels = 30.0f;
constexpr int curve_samples = 24;

constexpr utils::Color add_fill{0.78f, 0.78f, 0.81f, 0.78f};
constexpr utils::Color add_ring{0.0f, 0.0f, 0.0f, 0.1f};
constexpr utils::Color plus_color{0.4f, 0.4f, 0.46f, 1.0f};
constexpr utils::Color sibling_color{1.0f, 1.0f, 1.0f, 0.95f};
constexpr utils::Color white{1.0f, 1.0f, 1.0f, 1.0f};

// Bit value 1: a child on the right or below; 2: on the left or above. A child without a side sets none.
constexpr std::uint8_t far_side_bit = 1;
constexpr std::uint8_t near_side_bit = 2;

// A node's children can lie on both sides, so the bits are combined with "or", and 3 stands for
// both.
std::uint8_t side_bit(MindMapSide side) { return mind_map_side_sign(side) > 0.0f ? far_side_bit : near_side_bit; }

std::array<MindMapSide, 2> map_sides(bool horizontal) {
  return horizontal ? std::array{MindMapSide::Right, MindMapSide::Left} : std::array{MindMapSide::Down, MindMapSide::Up};
}

std::uint64_t node_id(const core::WorldContext& world, Entity node) {
  // The same choice as for badges, so a toggle and a badge name their node to the action in the
  // same way.
  if (const auto wire = world.mapped_wire_id(node)) return *wire;
  return node.to_bits();
}

std::optional<MindMapNode> node_of(const core::WorldContext& world, Entity entity) {
  // Returned by value, so no borrow of the world remains when the caller goes on to spawn or
  // despawn.
  if (const auto node = get_mind_map_node(world, entity)) return *node;
  return std::nullopt;
}

bool map_is_horizontal(const core::WorldContext& world, Entity root) {
  const auto node = get_mind_map_node(world, root);
  // A root that cannot be found counts as horizontal.
  return !node || node->direction != MindMapDirection::Vertical;
}

std::optional<renderer::HoverState> pointer_state(const core::WorldContext& world) {
  if (const auto* hover = world.resource<renderer::HoverState>()) return *hover;
  return std::nullopt;
}

std::optional<Entity> first_selected_node(const core::WorldContext& world, const core::InteractionState* interaction) {
  if (interaction == nullptr) return std::nullopt;
  for (const Entity entity : interaction->selection) {
    if (world.world.has<MindMapNode>(entity)) return entity;
  }
  return std::nullopt;
}

float box_distance(core::Vec2 p, float x, float y, float width, float height) {
  // The overshoot past each edge, 0 within it. For a 100 by 60 box at the origin, a pointer at
  // (80, 70) overshoots by 30 and 40, a distance of 50; a pointer inside the box has distance 0.
  const float dx = std::max(std::abs(p.x - x) - width / 2.0f, 0.0f);
  const float dy = std::max(std::abs(p.y - y) - height / 2.0f, 0.0f);
  return std::sqrt(dx * dx + dy * dy);
}

core::Vec2 cubic_at(const core::LineGeometry& line, float t) {
  const core::Vec2 p0 = line.start;
  // A missing control point falls on its end of the line, which makes the curve a straight
  // segment.
  const core::Vec2 p1 = line.ctrl1.value_or(line.start);
  const core::Vec2 p2 = line.ctrl2.value_or(line.end);
  const core::Vec2 p3 = line.end;
  const float u = 1.0f - t;
  const float a = u * u * u;
  const float b = 3.0f * u * u * t;
  const float c = 3.0f * u * t * t;
  const float d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Measures to 25 points at even steps of t, both ends included. The result can be slightly more
// than the true distance to the curve, but not less.
float curve_distance(const core::LineGeometry& line, core::Vec2 p) {
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i <= curve_samples; ++i) {
    const core::Vec2 at = cubic_at(line, static_cast<float>(i) / curve_samples);
    best = std::min(best, std::hypot(p.x - at.x, p.y - at.y));
  }
  return best;
}

// The root of the map nearest the pointer: a node box within the radius, else a curved connector.
std::optional<Entity> nearest_map(const core::WorldContext& world, core::Vec2 p, float radius) {
  std::optional<Entity> root;
  float best = std::numeric_limits<float>::infinity();
  for (auto [entity, node, transform] : world.query<const MindMapNode, const core::Transform>()) {
    (void)entity;
    const float distance = box_distance(p, transform.position.x, transform.position.y, node.width, node.height);
    // The strict comparison keeps the first of several equally near nodes, for instance where
    // boxes overlap under the pointer.
    if (distance <= radius && distance < best) {
      best = distance;
      root = node.root;
    }
  }
  // A node within the radius wins even if a connector is nearer; connectors are looked at only
  // when no node was found, with `best` still infinite.
  if (root) return root;
  for (auto [entity, connector, line] : world.query<const MindMapConnector, const core::LineGeometry>()) {
    (void)entity;
    const float distance = curve_distance(line, p);
    if (distance <= radius && distance < best) {
      best = distance;
      root = connector.root;
    }
  }
  return root;
}

std::optional<Entity> hovered_map(const core::WorldContext& world, const core::InteractionState* interaction,
                                  float zoom) {
  // What is hovered comes first, then the first selected node, then the nearest map. A hovered
  // entity that is neither node nor connector falls through to the selection, and the selection
  // works even without a pointer.
  const std::optional<renderer::HoverState> hover = pointer_state(world);
  if (hover) {
    if (const auto hovered = hover->hovered_entity()) {
      if (const auto node = get_mind_map_node(world, *hovered)) return node->root;
      if (const auto connector = world.get<MindMapConnector>(*hovered)) return connector->root;
    }
  }
  if (const auto selected = first_selected_node(world, interaction)) {
    if (const auto node = get_mind_map_node(world, *selected)) return node->root;
  }
  if (!hover) return std::nullopt;
  // The radius is in pixels, so it shrinks in world units as the zoom grows: 56 pixels at zoom 2
  // are 28 units.
  return nearest_map(world, hover->pointer, near_pixels / zoom);
}

std::uint64_t text_hash(std::string_view text) { return utils::siphash13(text); }

// A node without a Transform is left out and so gets no toggle.
std::vector<MindMapHoverRecord> map_records(const core::WorldContext& world, Entity root) {
  std::vector<MindMapHoverRecord> records;
  for (auto [entity, node, transform] : world.query<const MindMapNode, const core::Transform>()) {
    if (node.root != root) continue;
    records.push_back(MindMapHoverRecord{entity, node.parent, node.width, node.height, transform.position.x,
                                         transform.position.y, parse_hex_color_text(node.branch_color),
                                         node.collapsed, node.side, text_hash(node.branch_color)});
  }
  return records;
}

// Reads every node in the world, which is acceptable for the single anchor; run_toggles collects
// the same bits for a whole map in one pass instead.
std::uint8_t child_side_bits(const core::WorldContext& world, Entity node) {
  std::uint8_t bits = 0;
  for (auto [entity, child] : world.query<const MindMapNode>()) {
    (void)entity;
    if (child.parent == node && child.side) bits |= side_bit(*child.side);
  }
  return bits;
}

// Toggles take the badge's diameter, so collapsing a node swaps the minus for a count of the same
// size.
float toggle_size(float zoom) { return mind_map_badge_diameter(zoom); }

utils::Color opaque(const std::array<float, 3>& color) { return {color[0], color[1], color[2], 1.0f}; }

void add_icon(core::WorldContext& world, Entity button, MindMapHoverIcon icon, float zoom, utils::Color color) {
  // Turns pixels into world units, so icons keep their size on screen at any zoom.
  const float k = 1.0f / zoom;
  const float length = icon_length_pixels * k;
  const float thickness = icon_thickness_pixels * k;
  switch (icon) {
    case MindMapHoverIcon::Plus:
      // Two bars crossing at the centre, the second with width and height exchanged.
      add_centred_icon_stroke(world, button, length, thickness, color);
      add_centred_icon_stroke(world, button, thickness, length, color);
      return;
    case MindMapHoverIcon::Minus:
      add_centred_icon_stroke(world, button, length, thickness, color);
      return;
    case MindMapHoverIcon::Sibling:
      // A bent arrow: a long bar, an upright near one end of it, and at the other end two short
      // strokes turned about 45 degrees (0.79 radians) either way as the head. The offsets are
      // pixels from the button's centre.
      add_icon_stroke(world, button, 0.85f * length, thickness, 0.4f * k, 1.4f * k, 0.0f, color);
      add_icon_stroke(world, button, thickness, 0.8f * length, 4.0f * k, -1.4f * k, 0.0f, color);
      add_icon_stroke(world, button, 0.5f * length, thickness, -2.1f * k, -0.4f * k, -0.79f, color);
      add_icon_stroke(world, button, 0.5f * length, thickness, -2.1f * k, 3.2f * k, 0.79f, color);
      return;
  }
}

}  // namespace

// Turns a coordinate into a whole number, so that movements smaller than a step compare as equal.
// Callers multiply by twice the zoom for steps of half a pixel: at zoom 1, 10.1 and 10.2 both give
// 20, and 10.3 gives 21.
std::int64_t mind_map_hover_key(double value) {
  // Converting NaN to an integer is undefined, so it gets a fixed key.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is exactly representable; anything at or past it does not fit.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // The lowest value, -2^63, does fit, hence the strict comparison here and not in the upper
  // check.
  if (rounded < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

// The distance runs from the node's centre along the map's main axis; the other coordinate is the
// node's own.
core::Vec2 hover_button_position(bool horizontal, float x, float y, MindMapSide side, float distance) {
  const float sign = mind_map_side_sign(side);
  return horizontal ? core::Vec2{x + distance * sign, y} : core::Vec2{x, y + distance * sign};
}

core::Entity add_icon_stroke(core::WorldContext& world, Entity button, float width, float height, float dx, float dy,
                             float rotation, utils::Color color) {
  // The stroke's offset is relative to the button through its Parent, and remove_hover_buttons
  // finds the strokes by that same component. Half the shorter side as corner radius gives the bar
  // round ends.
  const Entity stroke = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(stroke, core::Parent{button});
  (void)world.world.insert(stroke, core::NonSelectable{});
  (void)world.world.insert(stroke, core::Transform{.position = {dx, dy}, .scale = {1.0f, 1.0f}, .rotation = rotation});
  (void)world.world.insert(stroke,
                           core::Geometry{core::Geometry::rounded_rect, {width, height, std::min(width, height) / 2.0f}});
  (void)world.world.insert(stroke, core::Fill::solid_color(color));
  (void)world.world.insert(stroke, core::BoundingBox{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}});
  (void)world.world.insert(stroke, core::LocalZ{1});
  world.changes.mark_created(stroke);
  return stroke;
}

core::Entity add_centred_icon_stroke(core::WorldContext& world, Entity button, float width, float height,
                                     utils::Color color) {
  return add_icon_stroke(world, button, width, height, 0.0f, 0.0f, 0.0f, color);
}

core::Entity create_hover_button(core::WorldContext& world, float x, float y, float size, float zoom,
                                 std::string_view action, Entity node, std::optional<MindMapSide> side,
                                 MindMapHoverIcon icon, std::optional<std::array<float, 3>> color_style) {
  // A colour marks the button as a toggle: white, with ring and icon in that colour and a wider
  // bounding box. Without one it is an add button with the fixed grey colours.
  const bool toggle = color_style.has_value();
  const float half = size / 2.0f;
  // At zoom 2 the toggle's box is at least 11 units wide, 5.5 to each side; an add button's box
  // matches its drawn size.
  const float hit_half = toggle ? std::max(size, toggle_hit_pixels / zoom) / 2.0f : half;
  nlohmann::json payload{{"node_id", node_id(world, node)}};
  // The key is left out, not set to null, when no side is given, as for toggles.
  if (side) payload["side"] = std::string(mind_map_side_name(*side));

  // The NonSelectable component given below matters to run_add_buttons: a hovered entity without
  // it counts as another element and clears the add buttons, so the pointer could not reach them.
  const Entity button = world.spawn();
  ++world.change_counter;
  (void)world.world.insert(button, core::Transform{.position = {x, y}});
  (void)world.world.insert(button, core::Geometry{core::Geometry::rounded_rect, {size, size, half}});
  (void)world.world.insert(button, core::Fill::solid_color(toggle ? white : add_fill));
  (void)world.world.insert(button, toggle ? core::Stroke{opaque(*color_style), toggle_ring_pixels / zoom}
                                          : core::Stroke{add_ring, add_ring_pixels / zoom});
  (void)world.world.insert(button, core::BoundingBox{{-hit_half, -hit_half}, {hit_half, hit_half}});
  (void)world.world.insert(button, core::NonSelectable{});
  (void)world.world.insert(button, core::ZIndex{mind_map_hover_button_z_index, core::ZIndex::normal_layer});
  (void)world.world.insert(button, core::ClickAction{std::string(action), std::move(payload)});
  // One created mark stands for every component inserted above.
  world.changes.mark_created(button);

  utils::Color icon_color = toggle ? opaque(*color_style) : plus_color;
  // The sibling icon has its own colour, whatever the style of the button.
  if (icon == MindMapHoverIcon::Sibling) icon_color = sibling_color;
  add_icon(world, button, icon, zoom, icon_color);
  return button;
}

void remove_hover_buttons(core::WorldContext& world, std::vector<Entity>& buttons) {
  // Saves a pass over every parented entity when there is nothing to remove.
  if (buttons.empty()) return;
  const std::unordered_set<Entity> listed(buttons.begin(), buttons.end());
  std::vector<Entity> strokes;
  // The strokes are looked up through their Parent because only the buttons are listed. They are
  // gathered first, so that nothing is despawned while the query runs.
  for (auto [entity, parent] : world.query<const core::Parent>()) {
    if (listed.contains(parent.entity)) strokes.push_back(entity);
  }
  for (const Entity stroke : strokes) (void)world.despawn(stroke);
  for (const Entity button : buttons) {
    // A listed button may already be gone from the world, so its presence is checked before it is
    // despawned.
    if (world.world.contains(button)) (void)world.despawn(button);
  }
  buttons.clear();
}

void MindMapHoverButtons::clear_toggles(core::WorldContext& world) {
  remove_hover_buttons(world, toggle_buttons);
  // Forgetting the map and the fingerprint forces a rebuild. If they were kept, coming back to the
  // same unchanged map would match the old state and no toggles would be made.
  toggle_map_root.reset();
  toggle_state_valid = false;
}

void MindMapHoverButtons::clear_add_buttons(core::WorldContext& world) {
  remove_hover_buttons(world, add_buttons);
  // Forgetting the anchor also ends its widened zone: the pointer has to reach a node again, or
  // one has to be selected, before add buttons return.
  add_anchor.reset();
  add_state_valid = false;
}

void MindMapHoverButtons::run(core::WorldContext& world, core::InteractionState* interaction) {
  // Connectors and badges follow what is drawn: the drag previews when there is an interaction state.
  MindMapTransformResolver resolver;
  if (interaction != nullptr) {
    resolver = [interaction, &world](Entity entity) -> std::optional<core::Transform> {
      // Entities without an override give none, so whoever asks falls back to the stored
      // transform.
      if (!interaction->transform_overrides.contains(entity)) return std::nullopt;
      return core::world_transform(*interaction, world, entity);
    };
  }
  refresh_mind_map_connectors(world, interaction != nullptr ? &resolver : nullptr);
  place_mind_map_badges(world, interaction != nullptr ? &resolver : nullptr);
  // Collected before any bounds are removed, since removing components changes the world the query
  // runs over.
  std::vector<Entity> hidden;
  for (auto [entity, marker] : world.query<const MindMapHidden>()) {
    (void)marker;
    hidden.push_back(entity);
  }
  for (const Entity node : hidden) drop_hidden_text_bounds(world, node);

  const float zoom = mind_map_view_zoom(world);
  run_toggles(world, interaction, zoom);
  run_add_buttons(world, interaction, zoom);
}

void MindMapHoverButtons::run_toggles(core::WorldContext& world, const core::InteractionState* interaction,
                                      float zoom) {
  // Toggles are taken away during a drag and below the least zoom, and made anew once neither
  // holds.
  if (zoom < mind_map_hover_min_zoom || (interaction != nullptr && interaction->dragging)) {
    clear_toggles(world);
    return;
  }
  const std::optional<Entity> map = hovered_map(world, interaction, zoom);
  if (!map) {
    clear_toggles(world);
    return;
  }
  const bool horizontal = map_is_horizontal(world, *map);
  const std::vector<MindMapHoverRecord> records = map_records(world, *map);
  // One pass over the records gathers the side bits of all parents. A child without a side adds
  // nothing, so a node with only such children gets no toggle.
  std::unordered_map<Entity, std::uint8_t> bits;
  for (const MindMapHoverRecord& record : records) {
    if (record.parent && record.side) bits[*record.parent] |= side_bit(*record.side);
  }
  const auto bits_of = [&bits](Entity node) -> std::uint8_t {
    const auto found = bits.find(node);
    return found == bits.end() ? 0 : found->second;
  };

  // A hash of what the toggles are built from. Whatever the loop below comes to depend on in
  // addition must be hashed too, or existing toggles stay as they were. The order of the records
  // counts as well.
  utils::SipHasher13 hasher;
  hasher.write_u64(map->to_bits());
  // The toggles' size and gaps follow the zoom as well as the positions do.
  hasher.write_u64(static_cast<std::uint64_t>(mind_map_hover_key(512.0 * zoom)));
  for (const MindMapHoverRecord& record : records) {
    hasher.write_u64(record.entity.to_bits());
    // Positions are hashed in half pixels and sizes in whole pixels: at zoom 2, x = 10.1 gives 40
    // and x = 10.2 gives 41. Smaller changes do not cause a rebuild.
    hasher.write_u64(static_cast<std::uint64_t>(mind_map_hover_key(2.0 * zoom * record.x)));
    hasher.write_u64(static_cast<std::uint64_t>(mind_map_hover_key(2.0 * zoom * record.y)));
    hasher.write_u64(static_cast<std::uint64_t>(mind_map_hover_key(static_cast<double>(zoom) * record.width)));
    hasher.write_u64(static_cast<std::uint64_t>(mind_map_hover_key(static_cast<double>(zoom) * record.height)));
    hasher.write_u8(record.collapsed ? 1 : 0);
    // Hiding or showing a node need not move it, so it is hashed by itself.
    hasher.write_u8(world.world.has<MindMapHidden>(record.entity) ? 1 : 0);
    hasher.write_u8(bits_of(record.entity));
    hasher.write_u64(record.color_hash);
  }
  const std::uint64_t fingerprint = hasher.finish();
  // An unchanged map keeps its button entities, and with them their ids, from one run to the next.
  if (toggle_state_valid && toggle_map_root == map && toggle_fingerprint == fingerprint) return;

  remove_hover_buttons(world, toggle_buttons);
  const float size = toggle_size(zoom);
  const float gap = button_gap_pixels / zoom;
  for (const MindMapHoverRecord& record : records) {
    // A collapsed node has its badge in place of a toggle, and a hidden one shows neither.
    if (record.collapsed || world.world.has<MindMapHidden>(record.entity)) continue;
    const std::uint8_t node_bits = bits_of(record.entity);
    if (node_bits == 0) continue;
    const float edge = horizontal ? record.width / 2.0f : record.height / 2.0f;
    // Measured from the node's centre to the toggle's centre. At zoom 1 a node 100 wide in a
    // horizontal map gives 50 + 3.6 + 13 / 2 = 60.1.
    const float distance = edge + gap + size / 2.0f;
    for (const MindMapSide side : map_sides(horizontal)) {
      // A node with children on both sides gets two toggles, one at each edge.
      if ((node_bits & side_bit(side)) == 0) continue;
      const core::Vec2 at = hover_button_position(horizontal, record.x, record.y, side, distance);
      // No side is passed, so both toggles of such a node carry the same payload.
      toggle_buttons.push_back(create_hover_button(world, at.x, at.y, size, zoom, mind_map_toggle_collapse_action,
                                                   record.entity, std::nullopt, MindMapHoverIcon::Minus, record.color));
    }
  }
  toggle_map_root = map;
  toggle_fingerprint = fingerprint;
  toggle_state_valid = true;
}

void MindMapHoverButtons::run_add_buttons(core::WorldContext& world, const core::InteractionState* interaction,
                                          float zoom) {
  if (zoom < mind_map_hover_min_zoom || (interaction != nullptr && interaction->dragging)) {
    clear_add_buttons(world);
    return;
  }
  const std::optional<renderer::HoverState> hover = pointer_state(world);
  // The anchor is the hovered node, else the first selected one, else the former anchor while the
  // pointer is still close to it.
  std::optional<Entity> anchor;
  const std::optional<Entity> hovered = hover ? hover->hovered_entity() : std::nullopt;
  if (hovered && world.world.has<MindMapNode>(*hovered)) {
    anchor = hovered;
  } else if (hovered && world.world.contains(*hovered) && !world.world.has<core::NonSelectable>(*hovered)) {
    clear_add_buttons(world);  // the pointer went on to another element
    return;
  } else if (const auto selected = first_selected_node(world, interaction)) {
    anchor = selected;
  } else if (add_anchor && hover) {
    // The pointer is on its way from the node to its buttons, within the node's widened box.
    const auto node = node_of(world, *add_anchor);
    const auto transform = world.get<core::Transform>(*add_anchor);
    if (node && transform) {
      // If the node's root is no longer a mind map node, the node's own direction decides.
      const bool horizontal = world.world.has<MindMapNode>(node->root) ? map_is_horizontal(world, node->root)
                                                                        : node->direction != MindMapDirection::Vertical;
      // The zone is longer towards the child buttons. At zoom 1 in a horizontal map, a node of 100
      // by 40 keeps its buttons while the pointer is within 50 + 112 = 162 units of its centre in
      // x and 20 + 67 = 87 in y.
      const float along = keep_along_pixels / zoom;
      const float across = keep_across_pixels / zoom;
      const float mx = horizontal ? along : across;
      const float my = horizontal ? across : along;
      const core::Vec2 p = hover->pointer;
      if (std::abs(p.x - transform->position.x) <= node->width / 2.0f + mx &&
          std::abs(p.y - transform->position.y) <= node->height / 2.0f + my) {
        anchor = add_anchor;
      }
    }
  }
  std::optional<MindMapNode> node;
  if (anchor) node = node_of(world, *anchor);
  if (!anchor || !node) {
    clear_add_buttons(world);
    return;
  }

  const bool horizontal = map_is_horizontal(world, node->root);
  const std::uint8_t bits = child_side_bits(world, *anchor);
  std::optional<core::Transform> placed;
  // The transform from the interaction state comes first, then the stored one, then the default at
  // the origin.
  if (interaction != nullptr) placed = core::world_transform(*interaction, world, *anchor);
  if (!placed) {
    if (const auto transform = world.get<core::Transform>(*anchor)) placed = *transform;
  }
  const core::Transform at = placed.value_or(core::Transform{});
  const float x = at.position.x;
  const float y = at.position.y;
  const float w = node->width;
  const float h = node->height;
  // The smaller side on screen decides: a node of 100 by 20 at zoom 1 and scale 1 measures 20
  // pixels and gets no buttons.
  if (std::min(std::abs(at.scale.x) * w * zoom, std::abs(at.scale.y) * h * zoom) < min_node_pixels) {
    clear_add_buttons(world);
    return;
  }

  const std::uint64_t key_node = anchor->to_bits();
  // Rounded values of what the buttons are placed by: the zoom in steps of 1/512, positions and
  // sizes in half pixels.
  const std::int64_t key_zoom = mind_map_hover_key(512.0 * zoom);
  const std::int64_t key_x = mind_map_hover_key(2.0 * zoom * x);
  const std::int64_t key_y = mind_map_hover_key(2.0 * zoom * y);
  const std::int64_t key_width = mind_map_hover_key(2.0 * zoom * w);
  // Multiplying by 256 leaves the low eight bits free for flags: 1 for collapsed, 2 and 4 for the
  // side bits, at most 7 together. A height of 20 at zoom 1, collapsed and with children on the
  // far side, gives 40 * 256 + 1 + 2 = 10243.
  const std::int64_t key_height_flags =
      mind_map_hover_key(2.0 * zoom * h) * 256 + (node->collapsed ? 1 : 0) + 2 * static_cast<std::int64_t>(bits);
  if (add_anchor == anchor && add_state_valid && add_key_node == key_node && add_key_zoom == key_zoom &&
      add_key_x == key_x && add_key_y == key_y && add_key_width == key_width &&
      add_key_height_flags == key_height_flags) {
    return;
  }

  remove_hover_buttons(world, add_buttons);
  const float size = add_button_pixels / zoom;
  const float half = size / 2.0f;
  const float gap = button_gap_pixels / zoom;
  const float edge = horizontal ? w / 2.0f : h / 2.0f;
  // The near place is beside the node; the far one leaves room for the toggle between them. At
  // zoom 1 and width 100 the near centre is 50 + 3.6 + 11 = 64.6. The far one is 50 + 3.6 + 13 +
  // 3.6 + 11 = 81.2, one gap beyond the toggle.
  const float near_distance = edge + gap + half;
  const float far_distance = edge + gap + toggle_size(zoom) + gap + half;
  const auto add = [&](float bx, float by, std::string_view action, MindMapSide side, MindMapHoverIcon icon) {
    add_buttons.push_back(create_hover_button(world, bx, by, size, zoom, action, *anchor, side, icon, std::nullopt));
  };
  if (node->parent) {
    const MindMapSide side = node->side.value_or(MindMapSide::Right);
    // A collapsed node with a parent gets neither a child nor a sibling button.
    if (!node->collapsed) {
      // Children on either side move the button out to the far place.
      const core::Vec2 child_at = hover_button_position(horizontal, x, y, side, bits != 0 ? far_distance : near_distance);
      add(child_at.x, child_at.y, mind_map_add_child_action, side, MindMapHoverIcon::Plus);
      // The sibling button goes across the main axis, past the middle of the node's edge. In a
      // horizontal map with height 40 at zoom 1 it lies 20 + 3.6 + 11 = 34.6 from the centre in y.
      if (horizontal) {
        add(x, y + h / 2.0f + gap + half, mind_map_add_sibling_action, side, MindMapHoverIcon::Sibling);
      } else {
        add(x + w / 2.0f + gap + half, y, mind_map_add_sibling_action, side, MindMapHoverIcon::Sibling);
      }
    }
  } else {
    for (const MindMapSide side : map_sides(horizontal)) {
      const bool has_children = (bits & side_bit(side)) != 0;
      // On a collapsed root, a side that has children is skipped, while an empty side still offers
      // a new branch.
      if (has_children && node->collapsed) continue;
      const core::Vec2 branch_at = hover_button_position(horizontal, x, y, side, has_children ? far_distance : near_distance);
      add(branch_at.x, branch_at.y, mind_map_add_branch_action, side, MindMapHoverIcon::Plus);
    }
  }
  // Stored even when no button was made, as for a collapsed child, so that the next run with the
  // same keys returns early. The anchor also keeps the widened zone alive once the pointer leaves
  // the node.
  add_anchor = anchor;
  add_key_node = key_node;
  add_key_zoom = key_zoom;
  add_key_x = key_x;
  add_key_y = key_y;
  add_key_width = key_width;
  add_key_height_flags = key_height_flags;
  add_state_valid = true;
}

}  // namespace quillmere::plugins::mindmap_node
