/*
 * Answers whether a kind, or the kind of an entity, appears in one of several lists of kind names.
 * The lists are gathered by merging one KindTraits into another, and the entity checks read the
 * merged result as a resource of the world, matching it against the name in the entity's
 * EntityType.
 */
#include "quillmere/core/plugins/kind_traits.hpp"

#include <algorithm>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

namespace {

bool kind_listed(const std::vector<std::string>& kinds, std::string_view kind) {
  return std::ranges::find(kinds, kind) != kinds.end();
}

// Keeps the order of first appearance and also drops repeats within from: {a} joined with {b, a,
// b} gives {a, b}.
void append_new_kinds(std::vector<std::string>& into, const std::vector<std::string>& from) {
  for (const auto& kind : from) {
    if (!kind_listed(into, kind)) into.push_back(kind);
  }
}

// The test is a pointer to a KindTraits member function. A world without the resource and an
// entity without an EntityType both give false.
template <typename Test>
bool entity_kind_passes(const WorldContext& world, Entity entity, Test test) {
  const KindTraits* traits = kind_traits(world);
  if (!traits) return false;
  const auto type = world.get<EntityType>(entity);
  return type && (traits->*test)(type->name);
}

}  // namespace

bool KindTraits::keeps_transform_in_json(std::string_view kind) const { return kind_listed(transform_in_json, kind); }
bool KindTraits::is_grid_kind(std::string_view kind) const { return kind_listed(grid_kinds, kind); }
bool KindTraits::is_cell_kind(std::string_view kind) const { return kind_listed(cell_kinds, kind); }

// Each list is joined by name, so a list added to KindTraits needs a line here too, or its entries
// are lost in merging.
void KindTraits::merge(const KindTraits& other) {
  append_new_kinds(transform_in_json, other.transform_in_json);
  append_new_kinds(grid_kinds, other.grid_kinds);
  append_new_kinds(cell_kinds, other.cell_kinds);
  append_new_kinds(commit_edits_while_selected, other.commit_edits_while_selected);
}

const KindTraits* kind_traits(const WorldContext& world) { return world.resource<KindTraits>(); }

bool keeps_transform_in_json(const WorldContext& world, Entity entity) {
  return entity_kind_passes(world, entity, &KindTraits::keeps_transform_in_json);
}

bool is_cell_entity(const WorldContext& world, Entity entity) {
  return entity_kind_passes(world, entity, &KindTraits::is_cell_kind);
}

bool is_grid_entity(const WorldContext& world, Entity entity) {
  return entity_kind_passes(world, entity, &KindTraits::is_grid_kind);
}

}  // namespace quillmere::core
