/*
 * Works out from the factories' answers which components of a snapshot entity are kept and in what
 * order they load. LoadAnswers looks each type up in the registry once and remembers the answer;
 * entity_rank_of and kept_in_load_order then work on those answers alone. Reading the entity's
 * identifier and counting the types are separate steps that need no answers.
 */
#include "snapshot_load_rules.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"

namespace quillmere::scene::load_rules {

LoadAnswers::LoadAnswers(const core::ComponentRegistry& registry) : registry_(registry) {}

LoadAnswers::~LoadAnswers() = default;

// Mixes only the length and the first, middle and last characters, so long names cost no more than
// short ones; types that collide are told apart by probing. The mask must be a power of two less
// one. For "text" the hash is 234476, which gives slot 44 under mask 63.
std::size_t LoadAnswers::slot_of(std::string_view type, std::size_t mask) {
  std::size_t hash = type.size();
  if (!type.empty()) {
    hash = hash * 31 + static_cast<unsigned char>(type.front());
    hash = hash * 31 + static_cast<unsigned char>(type[type.size() / 2]);
    hash = hash * 31 + static_cast<unsigned char>(type.back());
  }
  return hash & mask;
}

// Doubling from 64 keeps the size a power of two, as the mask needs. Each entry is placed anew,
// because its slot depends on the mask.
void LoadAnswers::grow() {
  slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    std::size_t slot = slot_of(entries_[index].type, mask);
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    // Slots hold the entry's index plus one, since 0 marks a free slot.
    slots_[slot] = static_cast<std::uint32_t>(index + 1);
  }
}

const TypeAnswer& LoadAnswers::of(std::string_view type) {
  if (slots_.empty()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = slot_of(type, mask);
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    Entry& entry = entries_[slots_[slot] - 1];
    if (entry.type == type) return entry.answer;
  }
  // An empty or unknown type keeps this default answer and is stored like the others, so the
  // registry is not asked for it again.
  TypeAnswer answer;
  if (const core::ComponentFactory* factory = type.empty() ? nullptr : registry_.factory_for_name(type)) {
    const core::LoadRank rank = factory->load_rank();
    answer.rank = rank.snapshot;
    answer.entity_rank = rank.entity;
    answer.background = !factory->board_background().empty();
    answer.supersedes = factory->superseded_on_load();
  }
  entries_.push_back({std::string(type), answer});
  // The probe stopped at this free slot, which is valid only for the present table, so it is
  // filled before any growth. The 33rd type makes 66 > 64 and doubles the table to 128.
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  // At most half the slots are taken, so that a probe ends soon.
  if (entries_.size() * 2 > slots_.size()) grow();
  return entries_.back().answer;
}

int entity_rank_of(std::span<const TypeAnswer* const> answers) {
  int rank = 0;
  for (const TypeAnswer* answer : answers) rank = std::max(rank, answer->entity_rank);
  // No components give 0, and a factory's answer outside 0 to 2 is brought into that range.
  return std::clamp(rank, 0, 2);
}

// Both spans run in parallel, one answer per type, and kept receives positions in them. A
// component supersedes by type wherever it stands in the entity, even if it is itself left out.
void kept_in_load_order(std::span<const std::string_view> types, std::span<const TypeAnswer* const> answers,
                        std::vector<std::size_t>& kept) {
  kept.clear();
  const bool supersedes = std::ranges::any_of(answers, [](const TypeAnswer* answer) { return !answer->supersedes.empty(); });
  const auto superseded = [&](std::string_view type) {
    return std::ranges::any_of(answers, [&](const TypeAnswer* answer) {
      return std::ranges::find(answer->supersedes, type) != answer->supersedes.end();
    });
  };
  for (std::size_t position = 0; position < types.size(); ++position) {
    if (!supersedes || !superseded(types[position])) kept.push_back(position);
  }
  // An entity lists a handful of components: a stable insertion sort, without the buffer a library sort takes.
  for (std::size_t index = 1; index < kept.size(); ++index) {
    const std::size_t position = kept[index];
    const int rank = answers[position]->rank;
    std::size_t slot = index;
    // Only a strictly higher rank moves back, so equal ranks keep their order: ranks 10, 0, 10, 5
    // give positions 1, 3, 0, 2.
    for (; slot > 0 && answers[kept[slot - 1]]->rank > rank; --slot) kept[slot] = kept[slot - 1];
    kept[slot] = position;
  }
}

std::expected<core::Entity, std::string> spawn_entity(const nlohmann::json& id) {
  if (const auto entity = core::entity_from_json(id)) return *entity;
  // An identifier not read directly is put into a spawn without components, so that the command
  // reader decides and any refusal carries its message.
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
    // Tries the type counted last before searching the list, which makes runs of one type cheap.
    if (last_counted_ < counts_.size() && counts_[last_counted_].type == type) {
      ++counts_[last_counted_].count;
      continue;
    }
    const auto found = std::ranges::find(counts_, type, &core::ComponentTypeCount::type);
    // For a new type this is the old size, exactly the index that push_back then fills.
    last_counted_ = static_cast<std::size_t>(found - counts_.begin());
    if (found == counts_.end()) {
      counts_.push_back({std::string(type), 1});
    } else {
      ++found->count;
    }
  }
}

}  // namespace quillmere::scene::load_rules
