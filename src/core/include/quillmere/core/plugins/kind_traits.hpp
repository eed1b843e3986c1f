#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

struct WorldContext;

// What the engine's shared rules (saving, pasting, stacking, sweeping) must know of element kinds and
// cannot read from the components alone. Plug-ins describe their kinds; the host keeps the answers as a
// world resource, so that rules holding only a world can ask. A world without the resource knows no kind
// here: every rule then takes its general path.
struct KindTraits {
  // Kinds whose own JSON carries their "transform"; every other kind derives its transform from its data.
  std::vector<std::string> transform_in_json;
  // Grid kinds: a group entity of such a kind owns its members as cells, which paste with it.
  std::vector<std::string> grid_kinds;
  // Cell kinds: an entity of such a kind is a cell of the grid its GroupMember names. It is pasted with its
  // grid, stacked right above it, swept when the grid goes, and its text box is saved although it is a shape.
  std::vector<std::string> cell_kinds;
  // Registry keys of components whose in-place edits are committed after a pause even while their element
  // stays selected (a sticky-note stack's), instead of waiting for the element to be let go.
  std::vector<std::string> commit_edits_while_selected;

  bool keeps_transform_in_json(std::string_view kind) const;
  bool is_grid_kind(std::string_view kind) const;
  bool is_cell_kind(std::string_view kind) const;
  // Adds the other's kinds after this one's, each kind once.
  void merge(const KindTraits& other);
};

// The world's kind traits, or null when none were installed.
const KindTraits* kind_traits(const WorldContext& world);
// The entity's EntityType names a kind that keeps its transform in its JSON.
bool keeps_transform_in_json(const WorldContext& world, Entity entity);
// The entity's EntityType names a cell kind.
bool is_cell_entity(const WorldContext& world, Entity entity);
// The entity's EntityType names a grid kind.
bool is_grid_entity(const WorldContext& world, Entity entity);

}  // namespace quillmere::core
