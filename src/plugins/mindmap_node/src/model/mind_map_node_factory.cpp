/*
 * Turns mind-map component JSON into the components of a node entity and back again.
 * read_mind_map_node parses the fields, and create adds the placement, bounds, stacking and flags
 * around them; serialize gathers the same keys from the world, so a key has to change on both
 * sides together. Unusable numbers and missing names fall back to defaults instead of failing the
 * load, and create reports an error only when one of its main components cannot be inserted. A
 * node without a parent is a root, and the element marker and include_entity both rest on that.
 */
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"
#include "quillmere/utils/f32.hpp"

namespace quillmere::plugins::mindmap_node {

namespace {

using core::Entity;
using core::json_member;
using nlohmann::json;

// These arrays have static lifetime because the factory hands out spans that point into them.
constexpr std::array<std::string_view, 1> kind_components{MindMapNodeFactory::registry_key};
// The component keys that hold entity ids; a new key of that sort has to be added here as well.
constexpr std::array<std::string_view, 2> reference_fields{"root", "parent"};


// A number narrowed to a finite 32-bit float: a value beyond the float range counts as absent, so no
// infinity reaches a size or a position.
float finite_or(const json* value, float fallback) {
  if (value == nullptr) return fallback;
  return core::finite_f32_from_json(*value).value_or(fallback);
}

// An integer keeps its low 32 bits as a signed value; 2.0, "2" and the like are not integers.
std::int32_t low_32_bits_or_zero(const json* value) {
  if (value == nullptr || !value->is_number_integer()) return 0;
  // Unsigned values are read as unsigned so that those beyond the signed 64-bit range keep their
  // bits. 4294967295 becomes -1, 4294967296 becomes 0, and -1 stays -1.
  const std::uint64_t bits = value->is_number_unsigned() ? value->get<std::uint64_t>()
                                                         : static_cast<std::uint64_t>(value->get<std::int64_t>());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

float read_font_size(const json* value) {
  if (value == nullptr || !value->is_number()) return MindMapNode::default_font_size;
  const float size = utils::narrow_to_f32(value->get<double>());
  // Zero and negative sizes give the default size, not the minimum; only a positive size is
  // clamped. The test runs on the narrowed value, since that is the one stored.
  if (!std::isfinite(size) || size <= 0.0f) return MindMapNode::default_font_size;
  return std::clamp(size, node_min_font_size, node_max_font_size);
}

// "position" as an array wins over "x" and "y", even an empty one; entries that are not numbers are 0.
core::Vec2 read_position(const json& object) {
  if (const json* position = json_member(object, "position"); position != nullptr && position->is_array()) {
    // The length is checked before each access because indexing a const array past its end is
    // undefined. [7] gives (7, 0), and [] gives (0, 0) even when x and y are present.
    const float x = position->size() > 0 ? finite_or(&(*position)[0], 0.0f) : 0.0f;
    const float y = position->size() > 1 ? finite_or(&(*position)[1], 0.0f) : 0.0f;
    return {x, y};
  }
  return {finite_or(json_member(object, "x"), 0.0f), finite_or(json_member(object, "y"), 0.0f)};
}

// Every failed insertion is reported as a parse error that names the component concerned.
core::ComponentResult insert_failed(std::string_view what, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// Works in both directions, so an entity that already has the marker loses it when it is created
// as a child. A failure here is dropped and does not fail create.
void keep_element_marker(core::WorldContext& world, Entity entity, bool is_root) {
  const bool marked = world.world.has<core::ElementMarker>(entity);
  if (is_root && !marked) {
    (void)world.insert_component(entity, core::ElementMarker{});
  } else if (!is_root && marked) {
    (void)world.remove_component<core::ElementMarker>(entity);
  }
}

// Leaves a type that already has the right name untouched, and sets it when it is missing or
// different.
void keep_entity_type(core::WorldContext& world, Entity entity) {
  if (const auto type = world.get<core::EntityType>(entity); type && type->name == MindMapNodeFactory::kind_name) {
    return;
  }
  (void)world.insert_component(entity, core::EntityType{std::string(MindMapNodeFactory::kind_name)});
}

// The title the user sees: the text box is what is edited, so it wins over the stored title.
std::string written_title(const core::WorldContext& world, Entity entity, const MindMapNode& node) {
  if (const auto box = world.get<core::text::TextBoxContent>(entity)) return core::text::blocks_to_plain_text(box->blocks);
  return node.title;
}

json entity_to_json(Entity entity) { return json(entity.to_bits()); }

}  // namespace

// Reads the fields without touching the world, and does not check that parent and root agree with
// each other or exist.
MindMapNode read_mind_map_node(const json& component, Entity entity) {
  MindMapNode node;
  node.title = core::json_fields::string_or(component, "title");
  node.parent = core::json_fields::entity_id(component, "parent");
  // The entity is needed only for this default: a node without a "root" key becomes its own root.
  node.root = core::json_fields::entity_id(component, "root").value_or(entity);
  node.side = parse_mind_map_side(core::json_fields::optional_string_view(component, "side"));
  node.width = finite_or(json_member(component, "width"), MindMapNode::default_width);
  node.height = finite_or(json_member(component, "height"), MindMapNode::default_height);
  node.font_size = read_font_size(json_member(component, "fontSize"));
  node.order = low_32_bits_or_zero(json_member(component, "order"));
  node.collapsed = core::json_fields::optional_bool(component, "collapsed").value_or(false);
  // An empty colour is treated like a missing one and leaves the default of MindMapNode in place.
  if (const auto color = core::json_fields::optional_string_view(component, "branchColor"); color && !color->empty()) {
    node.branch_color = std::string(*color);
  }
  node.shape = parse_mind_map_node_shape(core::json_fields::optional_string_view(component, "shape"))
                   .value_or(MindMapNodeShape::Rounded);
  node.direction = parse_mind_map_direction(core::json_fields::optional_string_view(component, "direction"))
                       .value_or(MindMapDirection::Horizontal);
  // A missing "auto" means automatic layout, so a map laid out by hand must write false
  // explicitly.
  node.auto_layout = core::json_fields::optional_bool(component, "auto").value_or(true);
  node.connector_style =
      parse_mind_map_connector_style(core::json_fields::optional_string_view(component, "connectorStyle"))
          .value_or(MindMapConnectorStyle::Curved);
  return node;
}

// Inserts the components one after another and stops at the first failure; those already inserted
// stay on the entity, as nothing is rolled back.
core::ComponentResult MindMapNodeFactory::create(core::WorldContext& world, Entity entity, const json& component) const {
  MindMapNode node = read_mind_map_node(component, entity);
  const core::Vec2 position = read_position(component);
  // The half sizes and is_root are taken now because the node is moved into the world further down
  // and must not be read after that. A width of 120 and a height of 40 give a box from (-60, -20)
  // to (60, 20), centred on the local origin.
  const float half_width = node.width / 2.0f;
  const float half_height = node.height / 2.0f;
  const bool is_root = !node.parent;

  // A spawn applies its "transform" first; that placement wins over the node's own position keys.
  if (!world.world.has<core::Transform>(entity)) {
    if (auto inserted = world.insert_component(entity, core::Transform{.position = position}); !inserted) {
      return insert_failed("transform", inserted.error());
    }
  }
  if (auto inserted = world.insert_component(entity, std::move(node)); !inserted) {
    return insert_failed("mind-map node", inserted.error());
  }
  // Width and height are not sorted: a negative width gives a box whose min lies right of its max.
  const core::BoundingBox bounds{{-half_width, -half_height}, {half_width, half_height}};
  if (auto inserted = world.insert_component(entity, bounds); !inserted) return insert_failed("bounds", inserted.error());
  // A missing or non-integer zIndex becomes 0, and the layer is the normal one whatever the JSON
  // says.
  const core::ZIndex z{low_32_bits_or_zero(json_member(component, "zIndex")), core::ZIndex::normal_layer};
  if (auto inserted = world.insert_component(entity, z); !inserted) return insert_failed("zIndex", inserted.error());

  // From here on the results are ignored: a marker, type or flag that cannot be set does not fail
  // the creation.
  keep_element_marker(world, entity, is_root);
  keep_entity_type(world, entity);
  (void)world.insert_component(entity, core::SkipTextScaleBake{});
  (void)world.insert_component(entity, core::NoRotation{});
  return {};
}

// Succeeds whether or not the components were there. The entity type, the SkipTextScaleBake and
// NoRotation flags and the title's text box are not removed here.
core::ComponentResult MindMapNodeFactory::remove(core::WorldContext& world, Entity entity) const {
  (void)world.remove_component<MindMapNode>(entity);
  (void)world.remove_component<core::Transform>(entity);
  (void)world.remove_component<core::BoundingBox>(entity);
  (void)world.remove_component<core::ZIndex>(entity);
  (void)world.remove_component<core::ElementMarker>(entity);
  return {};
}

// The removal has to come first: create keeps a Transform that is already present, so without it
// the position in the new component would be ignored. If create then fails, the old node is
// already gone.
core::ComponentResult MindMapNodeFactory::replace(core::WorldContext& world, Entity entity, const json& component) const {
  (void)remove(world, entity);
  return create(world, entity, component);
}

// Needs both the node and its Transform, and gives nothing if either is missing. The bounds are
// not written, since create works them out again from width and height.
std::optional<json> MindMapNodeFactory::serialize(const core::WorldContext& world, Entity entity) const {
  const auto node = world.get<MindMapNode>(entity);
  const auto transform = world.get<core::Transform>(entity);
  if (!node || !transform) return std::nullopt;

  json out = json::object();
  out["type"] = registry_key;
  out["title"] = written_title(world, entity, *node);
  out["root"] = entity_to_json(node->root);
  if (node->parent) out["parent"] = entity_to_json(*node->parent);
  out["order"] = node->order;
  out["collapsed"] = node->collapsed;
  out["branchColor"] = node->branch_color;
  out["shape"] = mind_map_node_shape_name(node->shape);
  if (node->side) out["side"] = mind_map_side_name(*node->side);
  out["width"] = core::f32_to_json(node->width);
  out["height"] = core::f32_to_json(node->height);
  out["fontSize"] = core::f32_to_json(node->font_size);
  out["x"] = core::f32_to_json(transform->position.x);
  out["y"] = core::f32_to_json(transform->position.y);
  out["direction"] = mind_map_direction_name(node->direction);
  out["auto"] = node->auto_layout;
  out["connectorStyle"] = mind_map_connector_style_name(node->connector_style);
  // Zero is left out because create reads a missing zIndex as 0, so the value survives the round
  // trip.
  if (const auto z = world.get<core::ZIndex>(entity); z && z->value != 0) out["zIndex"] = z->value;
  return out;
}

// Has the same form as the saved JSON, so text typed in the box but not yet taken over as the
// title is included.
std::optional<json> MindMapNodeFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

std::vector<Entity> MindMapNodeFactory::dependent_entities(const core::WorldContext& world, Entity entity) const {
  return iter_mind_map_children(world, entity);
}

std::optional<std::string_view> MindMapNodeFactory::element_kind() const { return kind_name; }

std::optional<std::span<const std::string_view>> MindMapNodeFactory::kind_component_types() const {
  return std::span<const std::string_view>(kind_components);
}

// Accepts roots only. A child is turned down here and is listed by dependent_entities instead.
bool MindMapNodeFactory::include_entity(const core::WorldContext& world, Entity entity) const {
  const auto node = world.get<MindMapNode>(entity);
  return node && !node->parent;
}

std::span<const std::string_view> MindMapNodeFactory::entity_ref_fields() const { return reference_fields; }

// The result is empty for an entity that is no node, so callers test it before reading through it.
core::Ref<MindMapNode> get_mind_map_node(const core::WorldContext& world, Entity entity) {
  return world.get<MindMapNode>(entity);
}

}  // namespace quillmere::plugins::mindmap_node
