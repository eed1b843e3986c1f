#include "quillmere/core/commands/entity_hierarchy.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"

namespace quillmere::core {

namespace {

std::vector<Entity> group_members_of(const WorldContext& world, Entity entity) {
  const auto members = world.get<GroupMembers>(entity);
  return members ? members->members : std::vector<Entity>{};
}

}  // namespace

// Named rather than file-local: EntityTreeDeletions::Relations, which has linkage, derives from it.
namespace detail {

// Who names whom through Parent and GroupMember, gathered in one pass each (in the store's order, as
// children_of and members_of_group list them), so that a walk over a large tree does not scan the world
// once per entity.
class ReverseRelations {
 public:
  explicit ReverseRelations(const WorldContext& world) {
    world.query<const GroupMember>().for_each(
        [&](Entity member, const GroupMember& membership) { members_[membership.group].push_back(member); });
    world.query<const Parent>().for_each(
        [&](Entity child, const Parent& parent) { children_[parent.entity].push_back(child); });
  }
  // May name entities deleted since the relations were gathered; tree_successors skips those.
  const std::vector<Entity>& members_of(Entity group) const { return lookup(members_, group); }
  const std::vector<Entity>& children_of(Entity parent) const { return lookup(children_, parent); }

 private:
  using Map = std::unordered_map<Entity, std::vector<Entity>>;
  static const std::vector<Entity>& lookup(const Map& map, Entity entity) {
    static const std::vector<Entity> none;
    const auto found = map.find(entity);
    return found == map.end() ? none : found->second;
  }
  Map members_;
  Map children_;
};

}  // namespace detail

namespace {

using detail::ReverseRelations;

// Which entities a walk takes through the dependants that component factories report.
enum class Dependants : std::uint8_t {
  all,
  // Only what this client derived for the entity: a dependant the board knows by a wire id of its own is
  // an element in its own right (a frame's member), which only a despawn naming it removes.
  derived_only,
};

// What collect_entity_tree visits beneath an entity, in visiting order.
std::vector<Entity> tree_successors(const WorldContext& world, const ComponentRegistry& registry,
                                    const ReverseRelations& relations, Entity entity, Dependants taken) {
  std::vector<Entity> next = group_members_of(world, entity);
  for (const Entity member : relations.members_of(entity)) {
    if (world.world.contains(member)) next.push_back(member);
  }
  for (const Entity child : relations.children_of(entity)) {
    if (world.world.contains(child)) next.push_back(child);
  }

  std::vector<Entity> dependants;
  for (const auto& factory : registry.factories()) {
    auto found = factory->dependent_entities(world, entity);
    dependants.insert(dependants.end(), found.begin(), found.end());
  }
  if (dependants.size() > 1) {
    std::sort(dependants.begin(), dependants.end());
    dependants.erase(std::unique(dependants.begin(), dependants.end()), dependants.end());
  }
  for (const Entity dependant : dependants) {
    if (dependant == entity || !world.world.contains(dependant)) continue;
    if (taken == Dependants::derived_only && world.mapped_wire_id(dependant)) continue;
    next.push_back(dependant);
  }
  return next;
}

// Cuts the links that point at an entity about to be deleted, and forgets its own link.
void unlink_deleted_entity(WorldContext& world, Entity deleted) {
  auto* index = world.resource_mut<EntityLinkIndex>();
  if (index == nullptr) return;
  index->remove_source(deleted);
  for (const Entity source : index->take_sources_of(deleted)) {
    if (source == deleted || !world.world.contains(source)) continue;
    // The removal counts as a structural change; the link's change is marked here, not by the store.
    ++world.change_counter;
    if (world.world.remove<EntityLink>(source)) world.changes.mark_changed<EntityLink>(source);
  }
}

}  // namespace

void despawn_children(WorldContext& world, Entity entity) {
  for (const Entity child : children_of(world, entity)) (void)world.despawn(child);
}

std::expected<void, WorldError> despawn_recursive(WorldContext& world, Entity entity) {
  // Each frame despawns its members' trees, then its children's (gathered only once the members are gone,
  // as the members' own despawns may have taken some), then itself.
  struct Frame {
    Entity entity;
    bool children_listed = false;
    std::vector<Entity> pending;  // reversed: taken from the back
  };
  const auto reversed = [](std::vector<Entity> list) {
    std::reverse(list.begin(), list.end());
    return list;
  };
  std::unordered_set<Entity> visited{entity};
  std::vector<Frame> stack;
  stack.push_back({entity, false, reversed(group_members_of(world, entity))});
  std::expected<void, WorldError> result;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.pending.empty() && !frame.children_listed) {
      frame.pending = reversed(children_of(world, frame.entity));
      frame.children_listed = true;
    }
    if (frame.pending.empty()) {
      auto despawned = world.despawn(frame.entity);
      if (stack.size() == 1) result = std::move(despawned);
      stack.pop_back();
      continue;
    }
    const Entity next = frame.pending.back();
    frame.pending.pop_back();
    if (!visited.insert(next).second) continue;
    stack.push_back({next, false, reversed(group_members_of(world, next))});
  }
  return result;
}

namespace {

std::vector<Entity> collect_tree(const WorldContext& world, const ComponentRegistry& registry,
                                 const ReverseRelations& relations, Entity entity, Dependants taken) {
  struct Frame {
    Entity entity;
    std::vector<Entity> successors;
    std::size_t next = 0;
  };
  std::vector<Entity> tree;
  std::unordered_set<Entity> visited{entity};
  std::vector<Frame> stack;
  stack.push_back({entity, tree_successors(world, registry, relations, entity, taken)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.successors.size()) {
      tree.push_back(frame.entity);
      stack.pop_back();
      continue;
    }
    const Entity next = frame.successors[frame.next++];
    if (!visited.insert(next).second) continue;
    auto successors = tree_successors(world, registry, relations, next, taken);
    stack.push_back({next, std::move(successors)});
  }
  return tree;
}

void delete_tree(WorldContext& world, const ComponentRegistry& registry, const ReverseRelations& relations,
                 Entity entity, Dependants taken) {
  for (const Entity deleted : collect_tree(world, registry, relations, entity, taken)) {
    unlink_deleted_entity(world, deleted);
    (void)world.despawn(deleted);
  }
}

}  // namespace

std::vector<Entity> collect_entity_tree(const WorldContext& world, const ComponentRegistry& registry, Entity entity) {
  const ReverseRelations relations(world);
  return collect_tree(world, registry, relations, entity, Dependants::all);
}

void delete_entity_tree(WorldContext& world, const ComponentRegistry& registry, Entity entity) {
  const ReverseRelations relations(world);
  delete_tree(world, registry, relations, entity, Dependants::all);
}

void delete_named_entity_tree(WorldContext& world, const ComponentRegistry& registry, Entity entity) {
  const ReverseRelations relations(world);
  delete_tree(world, registry, relations, entity, Dependants::derived_only);
}

class EntityTreeDeletions::Relations : public detail::ReverseRelations {
 public:
  using detail::ReverseRelations::ReverseRelations;
};

EntityTreeDeletions::EntityTreeDeletions(WorldContext& world, const ComponentRegistry& registry)
    : world_(world), registry_(registry) {}

EntityTreeDeletions::~EntityTreeDeletions() = default;

void EntityTreeDeletions::forget() { relations_.reset(); }

void EntityTreeDeletions::delete_tree(Entity entity) {
  if (!relations_) relations_ = std::make_unique<Relations>(world_);
  quillmere::core::delete_tree(world_, registry_, *relations_, entity, Dependants::derived_only);
}

void despawn_orphans(WorldContext& world) {
  for (;;) {
    auto orphans = orphaned_children(world);
    auto cells = orphaned_table_cells(world);
    if (orphans.empty() && cells.empty()) return;
    orphans.insert(orphans.end(), cells.begin(), cells.end());
    for (const Entity orphan : orphans) (void)world.despawn(orphan);
  }
}

bool table_cell_has_table(const WorldContext& world, Entity entity) {
  if (!is_cell_entity(world, entity)) return false;
  const auto member = world.get<GroupMember>(entity);
  return member && world.world.contains(member->group);
}

}  // namespace quillmere::core
