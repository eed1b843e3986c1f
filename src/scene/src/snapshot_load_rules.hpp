#pragma once

#include <algorithm>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/ecs/entity.hpp"

// The load order of a board snapshot, shared by its readers (the tree of the whole text, and the text read
// entity by entity): which entities come first, where each component goes inside its spawn, which ones a
// connector's own data supersedes.
namespace quillmere::scene::load_rules {

inline bool is_connector_type(std::string_view type) {
  return type == "line" || type == "line.element.geometry" || type == "line.element.polyline" ||
         type == "line.binding";
}

// 2 for an entity with a parent, 1 for a connector, 0 for anything else.
inline int entity_rank_of_types(std::span<const std::string_view> types) {
  if (std::ranges::find(types, std::string_view("parent")) != types.end()) return 2;
  return std::ranges::any_of(types, is_connector_type) ? 1 : 0;
}

inline int component_rank_of_type(std::string_view type) {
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

// A "line" rebuilds its own geometry and a polyline supersedes the plain geometry, so spawning the
// superseded component would only be overwritten (or fight the connector) once the world derives it.
inline bool is_superseded(std::string_view type, bool has_line, bool has_polyline) {
  if (has_line) return type == "line.element.geometry" || type == "line.element.polyline";
  return has_polyline && type == "line.element.geometry";
}

// Positions (into `types`) of the components an entity's spawn keeps, in load order, written to `kept`
// (cleared first).
void kept_in_load_order(std::span<const std::string_view> types, std::vector<std::size_t>& kept);

// The spawn's entity, or the world command reader's message for an identifier it refuses: the reader judges
// the spawn built as its object form, so that the message is the reader's own.
std::expected<core::Entity, std::string> spawn_entity(const nlohmann::json& id);

// Counts of components by "type", in the order the types first appear, as the storages are sized from.
class TypeCounter {
 public:
  // Adds one entity's types; components without a text "type" have no factory to size, so they are not counted.
  void add(std::span<const std::string_view> types);
  std::vector<core::ComponentTypeCount> take() { return std::move(counts_); }

 private:
  std::vector<core::ComponentTypeCount> counts_;
  std::size_t last_counted_ = 0;  // the entry of the type counted last: neighbours often share a type
};

}  // namespace quillmere::scene::load_rules
