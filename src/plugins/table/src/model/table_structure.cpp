#include <algorithm>
#include <unordered_set>

#include "model/saturating.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"

namespace quillmere::plugins::table {

namespace {

// One entity that may be a cell of the table, as collect_table_cells first finds it.
struct CellCandidate {
  bool has_position = false;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  core::Entity entity;
  float x = 0.0f;
  float y = 0.0f;
};

bool is_cell_typed(const core::WorldContext& world, core::Entity entity) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == cell_kind;
}

// A member that is neither "table-cell" typed nor carries a slot is some other element of the group.
std::optional<CellCandidate> cell_candidate(const core::WorldContext& world, core::Entity entity) {
  CellCandidate candidate;
  candidate.entity = entity;
  if (const auto meta = world.get<TableCellMeta>(entity)) {
    candidate.has_position = true;
    candidate.row = meta->row;
    candidate.col = meta->col;
  } else if (!is_cell_typed(world, entity)) {
    return std::nullopt;
  }
  if (const auto transform = world.get<core::Transform>(entity)) {
    candidate.x = transform->position.x;
    candidate.y = transform->position.y;
  }
  return candidate;
}

bool belongs_to(const core::WorldContext& world, core::Entity entity, core::Entity table) {
  const auto membership = world.get<core::GroupMember>(entity);
  return membership && membership->group == table;
}

std::vector<CellCandidate> table_cell_candidates(const core::WorldContext& world, core::Entity table) {
  std::vector<CellCandidate> candidates;
  std::unordered_set<core::Entity> seen;
  if (const auto list = world.get<core::GroupMembers>(table)) {
    for (const core::Entity member : list->members) {
      if (!seen.insert(member).second || !belongs_to(world, member, table)) continue;
      if (auto candidate = cell_candidate(world, member)) candidates.push_back(*candidate);
    }
  }
  // A cell that names the table although the table's list does not name it (a member list that lagged
  // behind a remote edit) is still one of its cells.
  for (auto [entity, membership, transform] : world.query<const core::GroupMember, const core::Transform>()) {
    (void)transform;
    if (membership.group != table || !seen.insert(entity).second) continue;
    if (auto candidate = cell_candidate(world, entity)) candidates.push_back(*candidate);
  }
  return candidates;
}

bool slot_before(const TableCellEntry& a, const TableCellEntry& b) {
  return a.row != b.row ? a.row < b.row : a.col < b.col;
}

bool same_slot(const TableCellEntry& a, const TableCellEntry& b) { return a.row == b.row && a.col == b.col; }

// y first, then x. A NaN compares as neither before nor after, so the comparison stays deterministic and
// such candidates keep their candidate order under the stable sort.
bool on_screen_before(const CellCandidate& a, const CellCandidate& b) {
  if (a.y < b.y) return true;
  if (b.y < a.y) return false;
  return a.x < b.x;
}

std::vector<TableCellEntry> renumbered_by_position(std::vector<CellCandidate> candidates, std::uint64_t cols) {
  std::stable_sort(candidates.begin(), candidates.end(), on_screen_before);
  std::vector<TableCellEntry> cells;
  cells.reserve(candidates.size());
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    cells.push_back(TableCellEntry{candidates[j].entity, j / cols, j % cols});
  }
  return cells;
}

}  // namespace

core::Ref<TableMeta> borrow_table_meta_column(const core::EntityStore& store, core::Entity entity) {
  const auto* column = store.storage<TableMeta>();
  if (column == nullptr) return {};
  // The index alone would also answer for a stale identifier whose slot now holds another entity.
  const std::uint32_t position = column->position_of(entity.index);
  if (position == core::SparseIndex::npos || column->entities()[position] != entity) return {};
  const TableMeta* value = column->find(entity.index);
  if (value == nullptr) return {};
  column->borrow().acquire_shared(column->type().name());
  return core::Ref<TableMeta>(value, &column->borrow());
}

core::Ref<TableMeta> world_get_table_meta(const core::WorldContext& world, core::Entity entity) {
  if (!world.world.contains(entity)) return {};
  return borrow_table_meta_column(world.world, entity);
}

core::Ref<TableCellMeta> world_get_table_cell_meta(const core::WorldContext& world, core::Entity entity) {
  return world.get<TableCellMeta>(entity);
}

core::Ref<TableCellSpan> world_get_table_cell_span(const core::WorldContext& world, core::Entity entity) {
  return world.get<TableCellSpan>(entity);
}

std::vector<TableCellEntry> collect_table_cells(const core::WorldContext& world, core::Entity table,
                                                std::uint64_t rows, std::uint64_t cols) {
  const std::uint64_t slots = multiply_saturating(rows, cols);
  std::vector<CellCandidate> candidates = table_cell_candidates(world, table);

  std::vector<TableCellEntry> placed;
  for (const CellCandidate& candidate : candidates) {
    if (candidate.has_position && candidate.row < rows && candidate.col < cols) {
      placed.push_back(TableCellEntry{candidate.entity, candidate.row, candidate.col});
    }
  }
  if (placed.size() == slots) {
    std::vector<TableCellEntry> sorted = placed;
    std::sort(sorted.begin(), sorted.end(), slot_before);
    if (std::adjacent_find(sorted.begin(), sorted.end(), same_slot) == sorted.end()) return sorted;
  }
  if (slots != 0 && candidates.size() == slots) return renumbered_by_position(std::move(candidates), cols);
  return placed;
}

}  // namespace quillmere::plugins::table
