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
bool is_superseded(std::string_view type, bool has_line, bool has_polyline) {
  if (has_line) return type == "line.element.geometry" || type == "line.element.polyline";
  return has_polyline && type == "line.element.geometry";
}

// A component of the snapshot handed to its spawn: copied out of a snapshot the caller keeps, moved out of
// one it gives up.
nlohmann::json take(const nlohmann::json& component) { return component; }
nlohmann::json take(nlohmann::json& component) { return std::move(component); }

// The kept components in load order. Ranks are computed once per component, not per comparison.
template <typename Json>
nlohmann::json::array_t spawn_components(Json& components) {
  bool has_line = false;
  bool has_polyline = false;
  for (const nlohmann::json& component : components) {
    const std::string_view type = component_type(component);
    has_line = has_line || type == "line";
    has_polyline = has_polyline || type == "line.element.polyline";
  }
  struct Kept {
    int rank;
    Json* component;
  };
  std::vector<Kept> kept;
  kept.reserve(components.size());
  for (auto& component : components) {
    if (is_superseded(component_type(component), has_line, has_polyline)) continue;
    kept.push_back({component_load_rank(component), &component});
  }
  std::ranges::stable_sort(kept, {}, &Kept::rank);
  nlohmann::json::array_t ordered;
  ordered.reserve(kept.size());
  for (const Kept& component : kept) ordered.push_back(take(*component.component));
  return ordered;
}

template <typename Json>
std::expected<std::vector<core::WorldCommand>, std::string> commands_of(Json& snapshot) {
  struct Ranked {
    int rank;
    Json* entity;
  };
  std::vector<Ranked> entities;
  if (snapshot.is_object()) {
    const auto found = snapshot.find("entities");
    if (found != snapshot.end() && found->is_array()) {
      entities.reserve(found->size());
      for (auto& entity : *found) entities.push_back({entity_load_rank(entity), &entity});
    }
  }
  std::ranges::stable_sort(entities, {}, &Ranked::rank);

  nlohmann::json::array_t spawns;
  spawns.reserve(entities.size());
  for (const Ranked& ranked : entities) {
    Json& entity = *ranked.entity;
    if (components_of(entity) == nullptr) continue;
    const auto id = entity.find("id");
    if (id == entity.end() || !id->is_number()) continue;
    nlohmann::json::object_t spawn;
    spawn.emplace("type", "spawn");
    spawn.emplace("entity", *id);
    spawn.emplace("components", spawn_components(*entity.find("components")));
    spawns.emplace_back(std::move(spawn));
  }

  auto commands = core::world_commands_from_json(nlohmann::json(std::move(spawns)));
  if (!commands) return std::unexpected("snapshot → commands: " + commands.error());
  return std::move(*commands);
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
  return commands_of(snapshot);
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot) {
  return commands_of(snapshot);
}

}  // namespace quillmere::scene
