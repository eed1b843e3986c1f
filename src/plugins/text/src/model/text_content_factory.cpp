/*
 * Connects text boxes to the entity world: it builds the components of a text entity from a JSON
 * record, rewrites them, and turns them back into a record. Creation fills in only the surrounding
 * components an entity lacks, so replacement runs it first and then overwrites position, bounds
 * and stacking itself. An entity that also has shape geometry is treated as a label, whose
 * placement and saving belong to the shape. Child entities hanging below a text box are disposable
 * and are despawned whenever the box is recreated or touched by a command.
 */
#include "quillmere/plugins/text/model/text_content_factory.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/text/components.hpp"
#include "quillmere/plugins/text/model/text_content_codec.hpp"

namespace quillmere::plugins::text {

namespace ct = core::text;

namespace {

using nlohmann::json;

// Needs static storage, because `kind_component_types` hands out a span over it.
constexpr std::array<std::string_view, 1> kind_components{text_box_key};

core::ComponentResult world_failure(const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(core::to_string(error)));
}

void despawn_children(core::WorldContext& world, core::Entity entity) {
  for (const core::Entity child : core::children_of(world, entity)) (void)world.despawn(child);
}

bool has_shape_geometry(const core::WorldContext& world, core::Entity entity) {
  return static_cast<bool>(world.get<core::Geometry>(entity));
}

}  // namespace

std::string_view TextBoxContentFactory::name() const { return text_box_key; }

// The content and its links are always written; transform, stacking, marker, type and bounds are
// added only where missing. Running this on an existing entity therefore changes its text without
// moving or resizing it.
core::ComponentResult TextBoxContentFactory::create(core::WorldContext& world, core::Entity entity,
                                                    const json& component) const {
  auto record = text_content_from_json(component);
  // Has to happen before the insert below, which overwrites the content these settings are taken
  // from.
  if (const auto existing = world.get<ct::TextBoxContent>(entity)) keep_centred_box_settings(record.content, *existing);
  // Existing links show that the entity was already set up as a text box, so its children belong
  // to the old content. Without links the children are left alone.
  if (world.get<ct::TextBoxLinks>(entity)) despawn_children(world, entity);

  if (auto inserted = ct::insert_text_box_content(world, entity, std::move(record.content)); !inserted) {
    return world_failure(inserted.error());
  }
  // The content has been moved out of the record by now; only its plain numbers are used from here
  // on.
  if (!world.get<core::Transform>(entity)) {
    core::Transform transform;
    transform.position = core::Vec2{record.x, record.y};
    if (auto inserted = world.insert_component(entity, transform); !inserted) return world_failure(inserted.error());
  }
  if (!world.get<core::ZIndex>(entity)) {
    (void)world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
  }
  // A box with a parent is not marked as an element in its own right.
  if (!world.get<core::ElementMarker>(entity) && !world.get<core::Parent>(entity)) {
    (void)world.insert_component(entity, core::ElementMarker{});
  }
  if (!world.get<core::EntityType>(entity)) {
    (void)world.insert_component(entity, core::EntityType{std::string(text_kind)});
  }
  if (!world.get<core::BoundingBox>(entity)) {
    const core::BoundingBox bounds{core::Vec2{0.0f, 0.0f}, core::Vec2{record.box_width, record.box_height}};
    if (auto inserted = world.insert_component(entity, bounds); !inserted) return world_failure(inserted.error());
  }
  // Empty links replace any earlier ones, whose children were despawned above.
  if (auto inserted = ct::insert_text_box_links(world, entity, ct::TextBoxLinks{}); !inserted) {
    return world_failure(inserted.error());
  }
  return {};
}

// Covers the two component types that `create` writes on each entity regardless of what it already
// holds.
void TextBoxContentFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  world.reserve_components<ct::TextBoxContent>(count);
  world.reserve_components<ct::TextBoxLinks>(count);
}

// Reports failure for every entity and leaves the world untouched.
core::ComponentResult TextBoxContentFactory::remove(core::WorldContext&, core::Entity) const {
  return std::unexpected(core::ComponentError::parse_error("remove not supported"));
}

// Relies on `create` for the content, then forces the record's position, bounds and stacking onto
// a free-standing element, which `create` would have left alone if they existed.
core::ComponentResult TextBoxContentFactory::replace(core::WorldContext& world, core::Entity entity,
                                                     const json& component) const {
  if (auto created = create(world, entity, component); !created) return created;
  // A shape places its label itself; only a free-standing text element follows the record.
  if (has_shape_geometry(world, entity)) return {};

  const auto record = text_content_from_json(component);
  core::Transform transform;
  // Starts from the current transform so that only the position changes and its other parts
  // survive.
  if (const auto current = world.get<core::Transform>(entity)) transform = *current;
  transform.position = core::Vec2{record.x, record.y};
  if (auto inserted = world.insert_component(entity, transform); !inserted) return world_failure(inserted.error());

  std::optional<core::BoundingBox> bounds;
  // Bounds come from the stored content, not the record, since a centred box may have kept its old
  // size. If such a box is 300 wide and the record says 200, the bounds must stay 300 wide.
  if (const auto content = world.get<ct::TextBoxContent>(entity)) {
    const float height = content->height ? *content->height : text_box_auto_height(*content);
    bounds = core::BoundingBox{core::Vec2{0.0f, 0.0f}, core::Vec2{content->width, height}};
  }
  if (bounds) {
    if (auto inserted = world.insert_component(entity, *bounds); !inserted) return world_failure(inserted.error());
  }
  if (auto inserted = world.insert_component(entity, core::ZIndex{record.z_index, core::ZIndex::normal_layer});
      !inserted) {
    return world_failure(inserted.error());
  }
  return {};
}

// Needs both content and transform and gives nothing if either is absent. A missing stacking
// component only leaves `zIndex` out of the record.
std::optional<json> TextBoxContentFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  const auto content = world.get<ct::TextBoxContent>(entity);
  const auto transform = world.get<core::Transform>(entity);
  if (!content || !transform) return std::nullopt;
  std::optional<std::int32_t> z_index;
  if (const auto stacking = world.get<core::ZIndex>(entity)) z_index = stacking->value;
  return text_content_to_json(*content, transform->position.x, transform->position.y, z_index);
}

std::optional<json> TextBoxContentFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  // A shape's text box is saved by the shape, except in a grid's cell, which saves its text itself.
  if (has_shape_geometry(world, entity) && !core::is_cell_entity(world, entity)) return std::nullopt;
  return serialize(world, entity);
}

void TextBoxContentFactory::after_command(core::WorldContext& world, core::Entity entity) const {
  // The registry also runs this hook on the parent of an entity spawned again; without a text box that
  // parent's children are elements of their own, not auxiliary entities, and must stay.
  if (!world.get<ct::TextBoxContent>(entity)) return;
  // No layout signature is kept for text boxes yet, so a touched box never counts as laid out: its
  // auxiliary entities go and the next synchronisation pass lays it out afresh.
  despawn_children(world, entity);
  // The stored layout is cleared along with raising the flag, because the child entities that went
  // with it have just been despawned.
  if (auto content = world.get_mut<ct::TextBoxContent>(entity)) {
    content->layout_dirty = true;
    content->layout.reset();
    ct::mark_text_box_content_changed(world, entity);
  }
}

std::optional<std::string_view> TextBoxContentFactory::element_kind() const { return text_kind; }

bool TextBoxContentFactory::synced_whole() const { return true; }

std::optional<std::span<const std::string_view>> TextBoxContentFactory::kind_component_types() const {
  return std::span<const std::string_view>(kind_components);
}

}  // namespace quillmere::plugins::text
