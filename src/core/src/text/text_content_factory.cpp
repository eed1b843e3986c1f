/*
 * Connects "text.content" records with entities in the world: it creates, replaces, serialises and
 * snapshots text boxes and resets their layout after a command. Creating inserts the content and
 * then adds companion components the entity lacks, leaving existing ones alone. Replacing runs the
 * same creation first and then overwrites position, bounds and stacking, unless the entity has
 * shape geometry. The children of a text box are treated as layout products, so they are despawned
 * whenever the content is renewed or touched.
 */
#include "quillmere/core/text/text_content_factory.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/core/text/text_content_codec.hpp"
#include "quillmere/core/text/text_world.hpp"

namespace quillmere::core::text {

namespace {

using nlohmann::json;

// Has static storage, so the span handed out by `kind_component_types` stays valid.
constexpr std::array<std::string_view, 1> kind_components{"text.content"};

ComponentResult world_failure(const WorldError& error) {
  return std::unexpected(ComponentError::parse_error(to_string(error)));
}

// The result of each despawn is ignored, so one failure does not keep the other children from
// being tried.
void despawn_children(WorldContext& world, Entity entity) {
  for (const Entity child : children_of(world, entity)) (void)world.despawn(child);
}

bool has_shape_geometry(const WorldContext& world, Entity entity) { return static_cast<bool>(world.get<Geometry>(entity)); }

}  // namespace

std::string_view TextBoxContentFactory::name() const { return TextBoxContent::registry_key; }

// Also works on an entity that already has a text box. A reported failure returns at once, and
// components inserted before it stay in place.
ComponentResult TextBoxContentFactory::create(WorldContext& world, Entity entity, const json& component) const {
  auto record = text_content_from_json(component);
  // Has to run before the insertion below, which puts the new content in place of the existing
  // one.
  if (const auto existing = world.get<TextBoxContent>(entity)) keep_centred_box_settings(record.content, *existing);
  // Links mark the children as belonging to an earlier text box. Without them the children are
  // left alone.
  if (world.get<TextBoxLinks>(entity)) despawn_children(world, entity);

  if (auto inserted = insert_text_box_content(world, entity, std::move(record.content)); !inserted) {
    return world_failure(inserted.error());
  }
  // An existing position is kept. The record's content has been moved away by now, but its
  // position, index and box size are separate fields and still usable.
  if (!world.get<Transform>(entity)) {
    Transform transform;
    transform.position = Vec2{record.x, record.y};
    if (auto inserted = world.insert_component(entity, transform); !inserted) return world_failure(inserted.error());
  }
  if (!world.get<ZIndex>(entity)) (void)world.insert_component(entity, ZIndex{record.z_index, ZIndex::normal_layer});
  // An entity with a parent is part of something else, so it is not marked as an element of its
  // own.
  if (!world.get<ElementMarker>(entity) && !world.get<Parent>(entity)) (void)world.insert_component(entity, ElementMarker{});
  if (!world.get<EntityType>(entity)) (void)world.insert_component(entity, EntityType{"text"});
  if (!world.get<BoundingBox>(entity)) {
    const BoundingBox bounds{Vec2{0.0f, 0.0f}, Vec2{record.box_width, record.box_height}};
    if (auto inserted = world.insert_component(entity, bounds); !inserted) return world_failure(inserted.error());
  }
  // Empty links replace any old ones, which could still refer to the children despawned above.
  if (auto inserted = insert_text_box_links(world, entity, TextBoxLinks{}); !inserted) {
    return world_failure(inserted.error());
  }
  return {};
}

void TextBoxContentFactory::reserve_storage(WorldContext& world, std::size_t count) const {
  world.reserve_components<TextBoxContent>(count);
  world.reserve_components<TextBoxLinks>(count);
}

// Always fails and leaves the entity untouched.
ComponentResult TextBoxContentFactory::remove(WorldContext&, Entity) const {
  return std::unexpected(ComponentError::parse_error("remove not supported"));
}

ComponentResult TextBoxContentFactory::replace(WorldContext& world, Entity entity, const json& component) const {
  // Creation keeps an existing transform, bounding box and stacking index, which is why they are
  // written separately below.
  if (auto created = create(world, entity, component); !created) return created;
  // A shape places its label itself; only a free-standing text element follows the record.
  if (has_shape_geometry(world, entity)) return {};

  // The record is parsed a second time because `create` returns only success or failure, not the
  // values it read.
  const auto record = text_content_from_json(component);
  Transform transform;
  // Starts from the current transform so that only the position changes and its other parts
  // survive.
  if (const auto current = world.get<Transform>(entity)) transform = *current;
  transform.position = Vec2{record.x, record.y};
  if (auto inserted = world.insert_component(entity, transform); !inserted) return world_failure(inserted.error());

  std::optional<BoundingBox> bounds;
  // Measures the content now in the world, not the record: for a centred box `create` kept the
  // earlier width and height, and the record's size could differ.
  if (const auto content = world.get<TextBoxContent>(entity)) {
    const float height = content->height ? *content->height : text_box_auto_height(*content);
    bounds = BoundingBox{Vec2{0.0f, 0.0f}, Vec2{content->width, height}};
  }
  if (bounds) {
    if (auto inserted = world.insert_component(entity, *bounds); !inserted) return world_failure(inserted.error());
  }
  if (auto inserted = world.insert_component(entity, ZIndex{record.z_index, ZIndex::normal_layer}); !inserted) {
    return world_failure(inserted.error());
  }
  return {};
}

// Needs both the content and a transform, and gives nothing if either is missing. The stacking
// index is optional.
std::optional<json> TextBoxContentFactory::serialize(const WorldContext& world, Entity entity) const {
  const auto content = world.get<TextBoxContent>(entity);
  const auto transform = world.get<Transform>(entity);
  if (!content || !transform) return std::nullopt;
  std::optional<std::int32_t> z_index;
  if (const auto stacking = world.get<ZIndex>(entity)) z_index = stacking->value;
  return text_content_to_json(*content, transform->position.x, transform->position.y, z_index);
}

std::optional<json> TextBoxContentFactory::snapshot(const WorldContext& world, Entity entity) const {
  // A shape's text box is saved by the shape, except in a grid's cell, which saves its text itself.
  if (has_shape_geometry(world, entity) && !is_cell_entity(world, entity)) return std::nullopt;
  return serialize(world, entity);
}

void TextBoxContentFactory::after_command(WorldContext& world, Entity entity) const {
  // The registry also runs this hook on the parent of an entity spawned again; without a text box that
  // parent's children are elements of their own, not auxiliary entities, and must stay.
  if (!world.get<TextBoxContent>(entity)) return;
  // No layout signature is kept for text boxes yet, so a touched box never counts as laid out: its
  // auxiliary entities go and the next synchronisation pass lays it out afresh.
  despawn_children(world, entity);
  // The content is looked up after the children are gone, not held across their despawning. The
  // dirty flag, the dropped layout and the change mark go together, so no old layout remains on
  // content reported as changed.
  if (auto content = world.get_mut<TextBoxContent>(entity)) {
    content->layout_dirty = true;
    content->layout.reset();
    mark_text_box_content_changed(world, entity);
  }
}

std::optional<std::string_view> TextBoxContentFactory::element_kind() const { return "text"; }

bool TextBoxContentFactory::synced_whole() const { return true; }

std::optional<std::span<const std::string_view>> TextBoxContentFactory::kind_component_types() const {
  return std::span<const std::string_view>(kind_components);
}

}  // namespace quillmere::core::text
