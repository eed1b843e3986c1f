#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {
class ComponentRegistry;
}

// The load order of a board snapshot, shared by its readers (the tree of the whole text, and the text read
// entity by entity): which entities come first, where each component goes inside its spawn, which ones
// another component of the entity supersedes. Every rule is its component factory's answer
// (ComponentFactory::load_rank, superseded_on_load, board_background).
namespace quillmere::scene::load_rules {

// What a component type's factory answers for a load; a type without a factory takes the plain answers.
struct TypeAnswer {
  int rank = core::LoadRank::plain;  // LoadRank::snapshot
  int entity_rank = 0;               // LoadRank::entity
  bool background = false;           // the board's background, which the engine puts in front when missing
  std::span<const std::string_view> supersedes;
};

// The factories' answers for the types of one load, each distinct type asked once: a board lists a few
// dozen types over hundreds of thousands of components. The answers stay where they are as more are asked.
class LoadAnswers {
 public:
  explicit LoadAnswers(const core::ComponentRegistry& registry);
  ~LoadAnswers();
  LoadAnswers(const LoadAnswers&) = delete;
  LoadAnswers& operator=(const LoadAnswers&) = delete;

  const TypeAnswer& of(std::string_view type);
  const core::ComponentRegistry& registry() const { return registry_; }

 private:
  struct Entry {
    std::string type;
    TypeAnswer answer;
  };
  // An open-addressed table over a few characters of the type: a load meets a few dozen distinct types,
  // which those tell apart far more cheaply than a hash of the whole text would.
  static std::size_t slot_of(std::string_view type, std::size_t mask);
  void grow();

  const core::ComponentRegistry& registry_;
  std::deque<Entry> entries_;          // in the order first asked; a deque keeps the answers in place
  std::vector<std::uint32_t> slots_;   // position in entries_ + 1, 0 for an empty slot
};

// The highest entity rank of the entity's components (`answers`: one per component): 2 for an entity with
// a parent, 1 for a connector, 0 for anything else, as the factories answer (answers past them are held to
// 0 … 2).
int entity_rank_of(std::span<const TypeAnswer* const> answers);

// Whether some component of the entity is the board's background.
inline bool carries_background(std::span<const TypeAnswer* const> answers) {
  return std::ranges::any_of(answers, &TypeAnswer::background);
}

// Positions (into `types`, parallel to `answers`) of the components an entity's spawn keeps, in load order,
// written to `kept` (cleared first): those no other component of the entity supersedes, by rank, equal
// ranks in the order they were written.
void kept_in_load_order(std::span<const std::string_view> types, std::span<const TypeAnswer* const> answers,
                        std::vector<std::size_t>& kept);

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
