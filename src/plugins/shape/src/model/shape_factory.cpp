/*
 * Carries component registry calls for shape records over to the codec functions. The factory
 * keeps no state: the entity's data is reached through the world passed to each call, and the
 * answers about the element kind come from constants. Creation from JSON and from text take
 * separate codec paths, while replacing an entity's shape takes the JSON path.
 */
#include "model/shape_factory.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "quillmere/plugins/shape/model/shape_codec.hpp"

namespace quillmere::plugins::shape {

namespace {

// Must have static storage, because kind_component_types hands out a span over this array that is
// still used after the call returns.
constexpr std::array<std::string_view, 1> kind_components{ShapeFactory::registry_key};

}  // namespace

core::ComponentResult ShapeFactory::create(core::WorldContext& world, core::Entity entity,
                                           const nlohmann::json& component) const {
  return insert_shape_from_json(world, entity, component);
}

std::optional<core::ComponentResult> ShapeFactory::create_from_text(core::WorldContext& world, core::Entity entity,
                                                                   std::string_view component) const {
  return insert_shape_from_text(world, entity, component);
}

void ShapeFactory::reserve_storage(core::WorldContext& world, std::size_t count) const {
  reserve_shape_storage(world, count);
}

core::ComponentResult ShapeFactory::remove(core::WorldContext& world, core::Entity entity) const {
  remove_shape_components(world, entity);
  // The result is default-constructed on every call, so it doesn't tell the caller whether the
  // entity had anything to remove.
  return {};
}

core::ComponentResult ShapeFactory::replace(core::WorldContext& world, core::Entity entity,
                                            const nlohmann::json& component) const {
  return insert_shape_from_json(world, entity, component);
}

std::optional<nlohmann::json> ShapeFactory::serialize(const core::WorldContext& world, core::Entity entity) const {
  return shape_to_json(world, entity);
}

std::optional<nlohmann::json> ShapeFactory::snapshot(const core::WorldContext& world, core::Entity entity) const {
  // Goes through a different codec function from serialize, so a change to one written form has to
  // be checked against the other.
  return shape_json_unless_sticker(world, entity);
}

void ShapeFactory::after_command(core::WorldContext& world, core::Entity entity) const {
  on_shape_command_applied(world, entity);
}

std::optional<std::string_view> ShapeFactory::element_kind() const { return registry_key; }

std::optional<std::span<const std::string_view>> ShapeFactory::kind_component_types() const {
  return std::span<const std::string_view>(kind_components);
}

}  // namespace quillmere::plugins::shape
