#include "quillmere/scene/snapshot_order.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "snapshot_load_rules.hpp"

namespace quillmere::scene {
namespace {

// A missing or non-string "type" reads as the empty text.
std::string_view component_type(const nlohmann::json& component) {
  const std::string* type = core::json_type_name(component);
  return type == nullptr ? std::string_view{} : std::string_view(*type);
}

const nlohmann::json* components_of(const nlohmann::json& entity) {
  return core::json_fields::array_member(entity, "components");
}

// A component of the snapshot handed to its spawn: copied out of a snapshot the caller keeps, moved out of
// one it gives up.
nlohmann::json take(const nlohmann::json& component) { return component; }
nlohmann::json take(nlohmann::json& component) { return std::move(component); }

// An entity of the snapshot that becomes a spawn, with the types of its components (positions
// [first_type, first_type + components->size()) of the shared type list). Each component's "type" is looked
// up once: ranking the entity, dropping superseded geometry and ranking the components all read the list.
template <typename Json>
struct SpawnSource {
  int rank;
  Json* id;
  Json* components;
  std::size_t first_type;
};

// The kept components in load order.
template <typename Json>
std::vector<nlohmann::json> spawn_components(Json& components, std::span<const std::string_view> types,
                                             std::span<const load_rules::TypeAnswer* const> answers) {
  thread_local std::vector<std::size_t> kept;
  load_rules::kept_in_load_order(types, answers, kept);
  std::vector<nlohmann::json> ordered;
  ordered.reserve(kept.size());
  for (const std::size_t position : kept) ordered.push_back(take(components[position]));
  return ordered;
}

template <typename Json>
std::expected<std::vector<core::WorldCommand>, std::string> commands_of(Json& snapshot,
                                                                        const core::ComponentRegistry& registry,
                                                                        SnapshotFacts* facts) {
  load_rules::LoadAnswers load_answers(registry);
  std::vector<SpawnSource<Json>> sources;
  std::vector<std::string_view> types;
  std::vector<const load_rules::TypeAnswer*> answers;  // parallel to `types`
  // Json is the snapshot's own constness: member() then hands out pointers of the same constness.
  if (auto* found = core::json_fields::member(snapshot, "entities"); found != nullptr && found->is_array()) {
    sources.reserve(found->size());
    types.reserve(found->size() * 4);
    answers.reserve(found->size() * 4);
    for (auto& entity : *found) {
      // Entities without a component list or a numeric id spawn nothing, so their rank does not matter.
      if (components_of(entity) == nullptr) continue;
      auto* id = core::json_fields::member(entity, "id");
      if (id == nullptr || !id->is_number()) continue;
      Json& components = *core::json_fields::member(entity, "components");
      const std::size_t first_type = types.size();
      for (const nlohmann::json& component : components) {
        types.push_back(component_type(component));
        answers.push_back(&load_answers.of(types.back()));
      }
      const int rank = load_rules::entity_rank_of(std::span(answers).subspan(first_type));
      sources.push_back({rank, id, &components, first_type});
    }
  }
  std::ranges::stable_sort(sources, {}, &SpawnSource<Json>::rank);
  // Every source becomes a spawn and the background is never superseded, so the answers settle it.
  if (facts != nullptr) facts->spawns_grid = load_rules::carries_background(answers);

  std::vector<core::WorldCommand> commands;
  // One slot more for the background spawn that the engine puts in front, which then moves the list in place.
  commands.reserve(sources.size() + 1);
  for (const SpawnSource<Json>& source : sources) {
    auto entity = load_rules::spawn_entity(*source.id);
    if (!entity) return std::unexpected("snapshot → commands: " + entity.error());
    const auto component_types = std::span(types).subspan(source.first_type, source.components->size());
    const auto component_answers = std::span(answers).subspan(source.first_type, source.components->size());
    commands.emplace_back(
        core::WorldCommand::Spawn{*entity, spawn_components(*source.components, component_types, component_answers)});
  }
  return commands;
}

}  // namespace

int entity_load_rank(const nlohmann::json& entity, const core::ComponentRegistry& registry) {
  const nlohmann::json* components = components_of(entity);
  if (components == nullptr) return 0;
  load_rules::LoadAnswers load_answers(registry);
  std::vector<const load_rules::TypeAnswer*> answers;
  answers.reserve(components->size());
  for (const nlohmann::json& component : *components) answers.push_back(&load_answers.of(component_type(component)));
  return load_rules::entity_rank_of(answers);
}

int component_load_rank(const nlohmann::json& component, const core::ComponentRegistry& registry) {
  load_rules::LoadAnswers load_answers(registry);
  return load_answers.of(component_type(component)).rank;
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(const nlohmann::json& snapshot,
                                                                                 const core::ComponentRegistry& registry) {
  return commands_of(snapshot, registry, nullptr);
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot,
                                                                                 const core::ComponentRegistry& registry) {
  return commands_of(snapshot, registry, nullptr);
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot,
                                                                                 const core::ComponentRegistry& registry,
                                                                                 SnapshotFacts& facts) {
  facts = {};
  return commands_of(snapshot, registry, &facts);
}

}  // namespace quillmere::scene
