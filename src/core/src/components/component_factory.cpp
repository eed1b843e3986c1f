/*
 * Supplies the default answers of ComponentFactory, so that a concrete factory overrides only what
 * its component needs. Most defaults mean "nothing to add": an empty optional or span, false, or
 * no action. The one that does real work is offset_position, which shifts coordinates inside a
 * component's JSON through offset_number.
 */
#include "quillmere/core/components/component_factory.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_field_run.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/text/rich_text_json.hpp"

namespace quillmere::core {

namespace {

// Member `key`, when it is a number, becomes (the number as a 32-bit float) + delta, widened back.
void offset_number(nlohmann::json& number, float delta) {
  if (!number.is_number()) return;
  // A number beyond the f32 range stays as it is, for the reader to refuse: moved, it would be an infinity.
  const float moved = text::json_number_to_f32(number.get<double>()) + delta;
  // The sum is made in 32 bits and only then widened, so 0.1 moved by 0 comes back as about
  // 0.1000000015, and an integer 5 becomes the floating-point 5.0.
  if (std::isfinite(moved)) number = static_cast<double>(moved);
}

}  // namespace

std::optional<nlohmann::json> ComponentFactory::serialize(const WorldContext&, Entity) const { return std::nullopt; }

// ComponentRegistry::serialize_entity skips a factory whose snapshot is empty, so a component that
// keeps this default does not appear there.
std::optional<nlohmann::json> ComponentFactory::snapshot(const WorldContext&, Entity) const { return std::nullopt; }

ComponentTextResult ComponentFactory::write_text(const WorldContext&, Entity, ComponentTextOut&) const {
  return ComponentTextResult::not_supported;
}

void ComponentFactory::offset_position(nlohmann::json& component, float dx, float dy) const {
  // get_ref throws when the JSON is not an object, so this check has to come first.
  if (!component.is_object()) return;
  auto& members = component.get_ref<nlohmann::json::object_t&>();
  // Two layouts are handled, "x" and "y" members and a "position" array, and both move when both
  // are there. With dx = 10 and dy = -5, {"x": 1, "position": [2, 3]} becomes x = 11 and position
  // = [12, -2].
  if (const auto x = members.find("x"); x != members.end()) offset_number(x->second, dx);
  if (const auto y = members.find("y"); y != members.end()) offset_number(y->second, dy);
  if (const auto position = members.find("position");
      position != members.end() && position->second.is_array() && position->second.size() >= 2) {
    offset_number(position->second[0], dx);
    offset_number(position->second[1], dy);
  }
}

bool ComponentFactory::accepts_offset(const nlohmann::json&, std::span<const nlohmann::json>) const { return true; }

// The registry calls this for the component types a command names, and on every factory for the
// parent of an entity that has had components applied.
void ComponentFactory::after_command(WorldContext&, Entity) const {}

void ComponentFactory::child_changed(WorldContext&, Entity, Entity) const {}

std::optional<Entity> ComponentFactory::container_of(const WorldContext&, Entity) const { return std::nullopt; }

std::optional<nlohmann::json> ComponentFactory::redirect_child_change(const WorldContext&, Entity, Entity) const {
  return std::nullopt;
}

std::vector<Entity> ComponentFactory::dependent_entities(const WorldContext&, Entity) const { return {}; }

std::optional<std::string_view> ComponentFactory::element_kind() const { return std::nullopt; }

// Empty optional and empty span differ: the first makes ComponentRegistry::serialize_entity try
// every factory for such an entity, the second would make it try none.
std::optional<std::span<const std::string_view>> ComponentFactory::kind_component_types() const {
  return std::nullopt;
}

bool ComponentFactory::include_entity(const WorldContext&, Entity) const { return true; }

std::span<const std::string_view> ComponentFactory::entity_ref_fields() const { return {}; }

bool ComponentFactory::drops_with_unresolved_reference() const { return false; }

bool ComponentFactory::records_contents_edits() const { return false; }

bool ComponentFactory::synced_whole() const { return false; }

void ComponentFactory::reserve_storage(WorldContext&, std::size_t) const {}

std::unique_ptr<ComponentFieldRun> ComponentFactory::begin_field_run(const WorldContext&, Entity) const {
  return nullptr;
}

std::optional<ComponentResult> ComponentFactory::create_from_text(WorldContext&, Entity, std::string_view) const {
  return std::nullopt;
}

std::span<const std::string_view> ComponentFactory::carried_components() const { return {}; }

bool ComponentFactory::spawn_outside_history() const { return false; }

LoadRank ComponentFactory::load_rank() const { return {}; }

std::span<const std::string_view> ComponentFactory::superseded_on_load() const { return {}; }

bool ComponentFactory::describes_structure() const { return false; }

std::vector<nlohmann::json> ComponentFactory::board_background() const { return {}; }

}  // namespace quillmere::core
