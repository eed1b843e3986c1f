#include "quillmere/core/ecs/change_tracker.hpp"

namespace quillmere::core {

void ChangeTracker::mark_changed(TypeId type, Entity entity) {
  changed.insert(entity);
  changed_by_type[type].insert(entity);
}

void ChangeTracker::mark_spawned(Entity entity) {
  spawned.insert(entity);
  changed.insert(entity);
}

void ChangeTracker::mark_created(Entity entity) {
  spawned.insert(entity);
  created.insert(entity);
  changed.insert(entity);
}

void ChangeTracker::mark_touched(Entity entity) { changed.insert(entity); }

void ChangeTracker::mark_despawned(Entity entity) {
  despawned.insert(entity);
  changed.erase(entity);
  spawned.erase(entity);
  created.erase(entity);
  for (auto& [type, entities] : changed_by_type) entities.erase(entity);
}

EntitySet ChangeTracker::changed_entities(std::span<const TypeId> types) const {
  // An empty `created` still has the table of the largest burst since the board opened (clear keeps it):
  // copying that, and walking the copy, would make every frame cost what that burst did.
  EntitySet result = created.empty() ? EntitySet{} : created;
  for (const TypeId type : types) {
    const auto found = changed_by_type.find(type);
    if (found != changed_by_type.end()) result.insert(found->second.begin(), found->second.end());
  }
  return result;
}

bool ChangeTracker::is_clean() const {
  return spawned.empty() && despawned.empty() && changed.empty() && changed_by_type.empty() && !structure_changed;
}

void ChangeTracker::clear() {
  // unordered containers keep their bucket arrays on clear(), so a steady stream of edits does not
  // reallocate them every frame.
  spawned.clear();
  created.clear();
  despawned.clear();
  changed.clear();
  changed_by_type.clear();
  structure_changed = false;
}

}  // namespace quillmere::core
