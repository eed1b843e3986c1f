// Collecting a table's cells on a busy board: a 12 × 12 table whose slots are sound (the sorted path) and a
// 100 × 100 one with one slot record missing (renumbered by position), each among 10,000 other grouped
// elements, beside a bare pass over every (GroupMember, Transform) in the same world. The collection must
// cost no more than three times the bare pass of its world.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace {

namespace core = quillmere::core;
namespace table = quillmere::plugins::table;

constexpr int other_elements = 10'000;

struct Board {
  core::WorldContext world;
  core::Entity table;
  std::uint64_t size = 0;
};

void place(core::WorldContext& world, core::Entity entity, float x, float y) {
  core::Transform transform;
  transform.position = {x, y};
  (void)world.insert_component(entity, transform);
}

// Other elements in groups of ten, spawned between the cells so the table's entities are spread out.
void add_other_element(Board& board, std::vector<core::Entity>& groups, int i) {
  if (i % 10 == 0) groups.push_back(board.world.spawn());
  const core::Entity element = board.world.spawn();
  (void)board.world.insert_component(element, core::GroupMember{groups.back()});
  place(board.world, element, static_cast<float>(i % 500) * 30.0f, static_cast<float>(i / 500) * 30.0f);
}

Board make_board(std::uint64_t size, bool drop_one_slot) {
  Board board;
  board.size = size;
  board.table = board.world.spawn();
  (void)board.world.insert_component(board.table, core::EntityType{std::string(table::table_kind)});
  (void)board.world.insert_component(board.table, table::TableMeta{size, size});
  core::GroupMembers members;
  std::vector<core::Entity> groups;
  const std::uint64_t cells = size * size;
  int others = 0;
  for (std::uint64_t i = 0; i < cells; ++i) {
    while (static_cast<std::uint64_t>(others) * cells < i * other_elements) add_other_element(board, groups, others++);
    const core::Entity cell = board.world.spawn();
    (void)board.world.insert_component(cell, core::EntityType{std::string(table::cell_kind)});
    (void)board.world.insert_component(cell, core::GroupMember{board.table});
    place(board.world, cell, static_cast<float>(i % size) * 220.0f, static_cast<float>(i / size) * 120.0f);
    if (!(drop_one_slot && i == cells / 2)) (void)board.world.insert_component(cell, table::TableCellMeta{i / size, i % size});
    members.members.push_back(cell);
  }
  while (others < other_elements) add_other_element(board, groups, others++);
  (void)board.world.insert_component(board.table, std::move(members));
  return board;
}

void BM_CollectTableCells(benchmark::State& state, std::uint64_t size, bool repair) {
  const Board board = make_board(size, repair);
  for (auto _ : state) {
    auto cells = table::collect_table_cells(board.world, board.table, board.size, board.size);
    benchmark::DoNotOptimize(cells.data());
  }
  if (table::collect_table_cells(board.world, board.table, board.size, board.size).size() != size * size) {
    state.SkipWithError("not every cell was collected");
  }
}

void BM_BareGroupQuery(benchmark::State& state, std::uint64_t size, bool repair) {
  const Board board = make_board(size, repair);
  for (auto _ : state) {
    std::uint64_t found = 0;
    float sum = 0.0f;
    for (auto [entity, member, transform] : board.world.query<const core::GroupMember, const core::Transform>()) {
      (void)entity;
      if (member.group == board.table) {
        ++found;
        sum += transform.position.x;
      }
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK_CAPTURE(BM_CollectTableCells, sorted_12x12, 12, false);
BENCHMARK_CAPTURE(BM_BareGroupQuery, sorted_12x12, 12, false);
BENCHMARK_CAPTURE(BM_CollectTableCells, repair_100x100, 100, true);
BENCHMARK_CAPTURE(BM_BareGroupQuery, repair_100x100, 100, true);

}  // namespace
