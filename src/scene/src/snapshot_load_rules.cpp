#include "snapshot_load_rules.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/json_values.hpp"

namespace quillmere::scene::load_rules {

void kept_in_load_order(std::span<const std::string_view> types, std::vector<std::size_t>& kept) {
  kept.clear();
  const bool has_line = std::ranges::find(types, std::string_view("line")) != types.end();
  const bool has_polyline = std::ranges::find(types, std::string_view("line.element.polyline")) != types.end();
  for (std::size_t position = 0; position < types.size(); ++position) {
    if (!is_superseded(types[position], has_line, has_polyline)) kept.push_back(position);
  }
  // An entity lists a handful of components: a stable insertion sort, without the buffer a library sort takes.
  for (std::size_t index = 1; index < kept.size(); ++index) {
    const std::size_t position = kept[index];
    const int rank = component_rank_of_type(types[position]);
    std::size_t slot = index;
    for (; slot > 0 && component_rank_of_type(types[kept[slot - 1]]) > rank; --slot) kept[slot] = kept[slot - 1];
    kept[slot] = position;
  }
}

std::expected<core::Entity, std::string> spawn_entity(const nlohmann::json& id) {
  if (const auto entity = core::entity_from_json(id)) return *entity;
  nlohmann::json::object_t spawn;
  spawn.emplace("type", "spawn");
  spawn.emplace("entity", id);
  spawn.emplace("components", nlohmann::json::array());
  auto command = core::world_command_from_json(nlohmann::json(std::move(spawn)));
  if (!command) return std::unexpected(std::move(command.error()));
  return command->entity();
}

void TypeCounter::add(std::span<const std::string_view> types) {
  for (const std::string_view type : types) {
    if (type.empty()) continue;
    if (last_counted_ < counts_.size() && counts_[last_counted_].type == type) {
      ++counts_[last_counted_].count;
      continue;
    }
    const auto found = std::ranges::find(counts_, type, &core::ComponentTypeCount::type);
    last_counted_ = static_cast<std::size_t>(found - counts_.begin());
    if (found == counts_.end()) {
      counts_.push_back({std::string(type), 1});
    } else {
      ++found->count;
    }
  }
}

}  // namespace quillmere::scene::load_rules
