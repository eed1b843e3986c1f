/*
 * Connects the component interface to the line binding codec, which does the actual reading,
 * removing and writing. The codec reports failures as plain strings, and these leave here as parse
 * errors of the component system. The factory has no fields: the binding belongs to the entity in
 * the world passed to each call.
 */
#include "quillmere/plugins/line_element/model/line_binding_factory.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/model/binding_codec.hpp"

namespace quillmere::plugins::line_element {

namespace {

// Dotted paths to the members that refer to other entities, one for each end. entity_ref_fields
// returns a view of this array, so it needs static storage to outlive the call.
constexpr std::array<std::string_view, 2> binding_entity_refs{"start.target", "end.target"};

core::ComponentResult as_component_result(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(core::ComponentError::parse_error(std::move(result.error())));
  return {};
}

}  // namespace

std::string_view LineBindingFactory::name() const { return LineBinding::registry_key; }

core::ComponentResult LineBindingFactory::create(core::WorldContext& world, core::Entity entity,
                                                 const nlohmann::json& component) const {
  return as_component_result(read_line_binding(world, entity, component));
}

core::ComponentResult LineBindingFactory::remove(core::WorldContext& world, core::Entity entity) const {
  return as_component_result(remove_line_binding(world, entity));
}

core::ComponentResult LineBindingFactory::replace(core::WorldContext& world, core::Entity entity,
                                                  const nlohmann::json& component) const {
  // Removing first and then failing to read would strip a bound connector of its binding.
  if (auto parsed = parse_line_binding(component); !parsed) {
    // Only the JSON has been looked at so far, so a refused replacement returns with the world
    // unchanged.
    return std::unexpected(core::ComponentError::parse_error(std::move(parsed.error())));
  }
  (void)remove_line_binding(world, entity);
  // The value parsed above served as a check only; create reads the same JSON again.
  return create(world, entity, component);
}

std::optional<nlohmann::json> LineBindingFactory::serialize(const core::WorldContext& world,
                                                           core::Entity entity) const {
  return write_line_binding(world, entity);
}

// Gives the same JSON as serialize, so a change in write_line_binding shows in both.
std::optional<nlohmann::json> LineBindingFactory::snapshot(const core::WorldContext& world,
                                                          core::Entity entity) const {
  return write_line_binding(world, entity);
}

std::span<const std::string_view> LineBindingFactory::entity_ref_fields() const { return binding_entity_refs; }

}  // namespace quillmere::plugins::line_element
