#pragma once

#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_error.hpp"

// Removing an element with everything that hangs on it, and sweeping up entities whose parent has gone.
// An element's tree: the members its GroupMembers lists, the entities whose GroupMember or Parent names it,
// and the dependants its component factories report, recursively. Relations come from other users as they
// are, cycles included: every walk visits each entity once and keeps its own stack, so neither a cycle nor
// a deep chain recurses without end.
namespace quillmere::core {

class ComponentRegistry;
struct WorldContext;

// Despawns the entities whose Parent is the entity (not their own children), ignoring failures.
void despawn_children(WorldContext& world, Entity entity);

// Despawns the entity's GroupMembers (in list order), then its children, each with their own members and
// children, then the entity itself; the result is that of the entity's own despawn. Entities that name it
// only through their GroupMember, and factory dependants, are not followed.
std::expected<void, WorldError> despawn_recursive(WorldContext& world, Entity entity);

// The entity with everything that goes with it when it is deleted, each entity once, in post-order: what
// hangs beneath an entity comes before it, and the entity asked for comes last.
std::vector<Entity> collect_entity_tree(const WorldContext& world, const ComponentRegistry& registry, Entity entity);

// Deletes what collect_entity_tree gathers, in its order, and cuts the in-board links that point at the
// deleted entities: each surviving source loses its EntityLink, marked changed.
void delete_entity_tree(WorldContext& world, const ComponentRegistry& registry, Entity entity);

// What a despawn that arrives as a command (from another client, or replayed by undo and redo) deletes: the
// tree as delete_entity_tree gathers it, except the factory dependants that the board knows by a wire id of
// their own. Such a dependant is an element in its own right, which a sender that means it names with a
// despawn of its own (a deletion lists its whole tree); one it does not name stays, as it stays in the
// service's board: the elements a frame took in are not named when the frame's making is undone. What the
// client derived for the entity (a frame's title) and its group members and children go as before.
void delete_named_entity_tree(WorldContext& world, const ComponentRegistry& registry, Entity entity);

// delete_named_entity_tree for one entity after another, with who names whom through Parent and GroupMember
// gathered once, at the first deletion, for all of them: a run of n deletions in a world of m entities then
// costs O(n + m), not O(n * m). Valid while nothing but these deletions changes the world (what was gathered
// stays true of the entities that remain); start a new one after any other change.
class EntityTreeDeletions {
 public:
  EntityTreeDeletions(WorldContext& world, const ComponentRegistry& registry);
  ~EntityTreeDeletions();
  EntityTreeDeletions(const EntityTreeDeletions&) = delete;
  EntityTreeDeletions& operator=(const EntityTreeDeletions&) = delete;

  void delete_tree(Entity entity);
  // Forgets what was gathered: the next deletion gathers it afresh.
  void forget();

 private:
  class Relations;
  WorldContext& world_;
  const ComponentRegistry& registry_;
  std::unique_ptr<Relations> relations_;
};

// Despawns, pass after pass until a pass finds none, the entities whose Parent no longer exists and the
// table cells whose table (their group) no longer exists.
void despawn_orphans(WorldContext& world);

// Whether the entity is a cell (of a cell kind of the world's KindTraits) whose grid (the entity its GroupMember names) exists.
bool table_cell_has_table(const WorldContext& world, Entity entity);

}  // namespace quillmere::core
