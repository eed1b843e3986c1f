#include <algorithm>
#include <cmath>
#include <vector>

#include "model/column_reader.hpp"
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

struct CellColumns {
  explicit CellColumns(const core::EntityStore& store) : slots(store), types(store), transforms(store), groups(store) {}
  ColumnReader<TableCellMeta> slots;
  ColumnReader<core::EntityType> types;
  ColumnReader<core::Transform> transforms;
  ColumnReader<core::GroupMember> groups;
};

// A member that is neither "table-cell" typed nor carries a slot is some other element of the group.
std::optional<CellCandidate> cell_candidate(const CellColumns& columns, core::Entity live) {
  CellCandidate candidate;
  candidate.entity = live;
  if (const TableCellMeta* meta = columns.slots.find(live)) {
    candidate.has_position = true;
    candidate.row = meta->row;
    candidate.col = meta->col;
  } else if (const core::EntityType* type = columns.types.find(live); type == nullptr || type->name != cell_kind) {
    return std::nullopt;
  }
  if (const core::Transform* transform = columns.transforms.find(live)) {
    candidate.x = transform->position.x;
    candidate.y = transform->position.y;
  }
  return candidate;
}

// The entities already looked at, by index: only live entities are marked, and a live entity is the only
// one on its index, so the index names it. Sized by the entity table, never by the claimed grid.
class SeenEntities {
 public:
  explicit SeenEntities(std::size_t slot_count) : bits_((slot_count + 63) / 64, 0) {}
  // True the first time a live entity is given.
  bool first_visit(core::Entity entity) {
    std::uint64_t& word = bits_[entity.index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (entity.index % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

std::vector<CellCandidate> table_cell_candidates(const core::WorldContext& world, core::Entity table) {
  std::vector<CellCandidate> candidates;
  SeenEntities seen(world.world.slot_count());
  {
    const auto list = world.get<core::GroupMembers>(table);
    const CellColumns columns(world.world);
    if (list) {
      candidates.reserve(list->members.size());
      for (const core::Entity member : list->members) {
        // A gone member is never a candidate, and the second source only meets live entities.
        if (!world.world.contains(member) || !seen.first_visit(member)) continue;
        const core::GroupMember* membership = columns.groups.find(member);
        if (membership == nullptr || membership->group != table) continue;
        if (auto candidate = cell_candidate(columns, member)) candidates.push_back(*candidate);
      }
    }
  }
  // A cell that names the table although the table's list does not name it (a member list that lagged
  // behind a remote edit) is still one of its cells.
  // The board's memberships are walked alone; only those naming the table are looked up further.
  const CellColumns columns(world.world);
  for (auto [entity, membership] : world.query<const core::GroupMember>()) {
    if (membership.group != table || !seen.first_visit(entity) || columns.transforms.find(entity) == nullptr) continue;
    if (auto candidate = cell_candidate(columns, entity)) candidates.push_back(*candidate);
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
  // Member lists are mostly in the order the cells were made, row by row, which is already on-screen order.
  // The shortcut is only taken without NaNs: then the order is strict and a sorted list sorts to itself.
  const bool all_numbers = std::none_of(candidates.begin(), candidates.end(), [](const CellCandidate& c) {
    return std::isnan(c.x) || std::isnan(c.y);
  });
  if (!all_numbers || !std::is_sorted(candidates.begin(), candidates.end(), on_screen_before)) {
    std::stable_sort(candidates.begin(), candidates.end(), on_screen_before);
  }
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
  placed.reserve(candidates.size());
  for (const CellCandidate& candidate : candidates) {
    if (candidate.has_position && candidate.row < rows && candidate.col < cols) {
      placed.push_back(TableCellEntry{candidate.entity, candidate.row, candidate.col});
    }
  }
  if (placed.size() == slots) {
    // Member lists are mostly in slot order already; only a list out of order is sorted, in a copy, since
    // with a slot taken twice the cells go back in the order they were found.
    if (std::is_sorted(placed.begin(), placed.end(), slot_before)) {
      if (std::adjacent_find(placed.begin(), placed.end(), same_slot) == placed.end()) return placed;
    } else {
      std::vector<TableCellEntry> sorted = placed;
      std::sort(sorted.begin(), sorted.end(), slot_before);
      if (std::adjacent_find(sorted.begin(), sorted.end(), same_slot) == sorted.end()) return sorted;
    }
  }
  if (slots != 0 && candidates.size() == slots) return renumbered_by_position(std::move(candidates), cols);
  return placed;
}

}  // namespace quillmere::plugins::table
