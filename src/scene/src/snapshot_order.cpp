#include "quillmere/scene/snapshot_order.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace quillmere::scene {
namespace {

// A missing or non-string "type" reads as the empty text.
std::string_view component_type(const nlohmann::json& component) {
  if (!component.is_object()) return {};
  const auto type = component.find("type");
  if (type == component.end() || !type->is_string()) return {};
  return type->get_ref<const std::string&>();
}

const nlohmann::json* components_of(const nlohmann::json& entity) {
  if (!entity.is_object()) return nullptr;
  const auto components = entity.find("components");
  if (components == entity.end() || !components->is_array()) return nullptr;
  return &*components;
}

bool has_component_type(const nlohmann::json& components, std::string_view type) {
  return std::ranges::any_of(components, [&](const nlohmann::json& c) { return component_type(c) == type; });
}

bool is_connector_type(std::string_view type) {
  return type == "line" || type == "line.element.geometry" || type == "line.element.polyline" ||
         type == "line.binding";
}

// A "line" rebuilds its own geometry and a polyline supersedes the plain geometry, so spawning the
// superseded component would only be overwritten (or fight the connector) once the world derives it.
std::vector<nlohmann::json> kept_components(const nlohmann::json& components) {
  const bool has_line = has_component_type(components, "line");
  const bool has_polyline = has_component_type(components, "line.element.polyline");
  std::vector<nlohmann::json> kept;
  kept.reserve(components.size());
  for (const nlohmann::json& component : components) {
    const std::string_view type = component_type(component);
    if (has_line && (type == "line.element.geometry" || type == "line.element.polyline")) continue;
    if (!has_line && has_polyline && type == "line.element.geometry") continue;
    kept.push_back(component);
  }
  return kept;
}

nlohmann::json spawn_object(const nlohmann::json& entity, std::vector<nlohmann::json> components) {
  std::ranges::stable_sort(components, {}, [](const nlohmann::json& c) { return component_load_rank(c); });
  nlohmann::json spawn = nlohmann::json::object();
  spawn["type"] = "spawn";
  spawn["entity"] = entity.at("id");
  spawn["components"] = nlohmann::json(std::move(components));
  return spawn;
}

}  // namespace

int entity_load_rank(const nlohmann::json& entity) {
  const nlohmann::json* components = components_of(entity);
  if (components == nullptr) return 0;
  if (has_component_type(*components, "parent")) return 2;
  if (std::ranges::any_of(*components, [](const nlohmann::json& c) { return is_connector_type(component_type(c)); }))
    return 1;
  return 0;
}

int component_load_rank(const nlohmann::json& component) {
  const std::string_view type = component_type(component);
  if (type == "entity_type") return 0;
  if (type == "transform") return 1;
  if (type == "line.element.no-selection") return 2;
  if (type == "shape") return 3;
  if (type == "shape-element.geometry") return 4;
  if (type == "line.element.geometry") return 100;
  if (type == "line.element.polyline") return 101;
  if (type == "line.binding") return 120;
  if (type == "parent") return 200;
  return 10;
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(const nlohmann::json& snapshot) {
  std::vector<const nlohmann::json*> entities;
  if (snapshot.is_object()) {
    const auto found = snapshot.find("entities");
    if (found != snapshot.end() && found->is_array()) {
      entities.reserve(found->size());
      for (const nlohmann::json& entity : *found) entities.push_back(&entity);
    }
  }
  std::ranges::stable_sort(entities, {}, [](const nlohmann::json* e) { return entity_load_rank(*e); });

  nlohmann::json spawns = nlohmann::json::array();
  for (const nlohmann::json* entity : entities) {
    const nlohmann::json* components = components_of(*entity);
    if (components == nullptr) continue;
    const auto id = entity->find("id");
    if (id == entity->end() || !id->is_number()) continue;
    spawns.push_back(spawn_object(*entity, kept_components(*components)));
  }

  auto commands = core::world_commands_from_json(std::move(spawns));
  if (!commands) return std::unexpected("snapshot → commands: " + commands.error());
  return std::move(*commands);
}

}  // namespace quillmere::scene
