// A table border drag and the hover buttons on a 12 × 12 table, each beside measure_table_grid of the same
// table in the same run: one drag move (the cells' drag step and the overrides of attached elements, as
// the select tool runs them on every pointer move) should cost at most three times the measurement, and a
// hover frame whose key is unchanged at most one and a half times, both under 100 µs. Each runs on a world
// holding the table alone and on a generated working board of 10,000 elements with the table on it, since
// finding a table's cells and attached elements walks what the board holds. Beside them, the select tool's
// handle search on a hover move with the whole table selected, which asks the table's cells for borders.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "geometry/table_borders.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/tools/element_handles.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/realistic_board.hpp"
#include "system/table_hover_buttons.hpp"
#include "table_behavior.hpp"

namespace {

namespace core = quillmere::core;
namespace table = quillmere::plugins::table;

constexpr std::size_t border_tracks = 12;
constexpr std::size_t board_elements = 10'000;

// A 12 × 12 table as the table tool places it, its top-left corner at (100, 100).
struct BorderBoard {
  explicit BorderBoard(bool on_board) : set(quillmere::plugins::builtin::build_plugin_set()) {
    if (on_board) load_board();
    const float width = static_cast<float>(border_tracks) * 220.0f;
    const float height = static_cast<float>(border_tracks) * 120.0f;
    for (core::WorldCommand& command : table::create_table(border_tracks, border_tracks, 100.0f + width / 2.0f,
                                                           100.0f + height / 2.0f, world)) {
      if (const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind)) {
        if (!table_entity) table_entity = spawn->entity;
        world.spawn_at(spawn->entity);
      }
      (void)core::apply_world_command(world, set.components, command);
    }
    if (const auto members = world.get<core::GroupMembers>(*table_entity)) cell_entities = members->members;
    cells = table::collect_table_cells(world, *table_entity, border_tracks, border_tracks);
    world.changes.clear();
  }

  void load_board() {
    const std::string text = kavelo::bench::realistic_board_snapshot(board_elements);
    quillmere::scene::SnapshotFacts facts;
    auto commands = quillmere::scene::snapshot_text_to_commands(text, set.components, facts);
    if (!commands) return;
    (void)core::apply_remote_commands(world, set.components, std::move(*commands), facts.component_types);
  }

  core::Entity cell(std::size_t row, std::size_t col) const { return cell_entities.at(row * border_tracks + col); }

  quillmere::scene::PluginSet set;
  core::WorldContext world;
  std::optional<core::Entity> table_entity;
  std::vector<core::Entity> cell_entities;
  std::vector<table::TableCellEntry> cells;
};

void BM_BorderMeasureTableGrid(benchmark::State& state) {
  const BorderBoard board(state.range(0) != 0);
  for (auto _ : state) {
    auto grid = table::measure_table_grid(board.world, border_tracks, border_tracks, board.cells);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_BorderMeasureTableGrid)->Arg(0)->Arg(1)->ArgName("on_board")->Unit(benchmark::kMicrosecond);

// The border after column 5, dragged back and forth so that every move changes the layout.
void BM_BorderDragMove(benchmark::State& state) {
  BorderBoard board(state.range(0) != 0);
  const table::TableBehavior behavior(table::TableBehavior::Variant::Cell);
  core::InteractionState interaction;
  const core::Entity pressed = board.cell(3, 4);
  const std::uint32_t handle = table::border_handle_id(table::border_axis_column, 5, false);
  const float border = 100.75f + 6 * 220.0f;
  bool wide = false;
  std::size_t followers = 0;
  for (auto _ : state) {
    wide = !wide;
    const core::Vec2 point{border + (wide ? 37.5f : -22.5f), 300.0f};
    const core::Vec2 mapped = behavior.map_point(handle, point, board.world, pressed, interaction, 1.0f);
    const auto list = behavior.kind_list_b(board.world, pressed, handle, mapped);
    for (const core::HandleFollower& follower : *list) interaction.set_transform_override(follower.entity, follower.transform);
    followers = list->size();
  }
  if (interaction.transform_overrides.size() != border_tracks * border_tracks + 1) state.SkipWithError("no preview");
  state.counters["followers"] = static_cast<double>(followers);
  std::size_t parented = 0;
  for (auto [entity, parent] : board.world.query<const quillmere::core::Parent>()) { (void)entity; (void)parent; ++parented; }
  std::size_t grouped = 0;
  for (auto [entity, member] : board.world.query<const core::GroupMember>()) { (void)entity; (void)member; ++grouped; }
  state.counters["parented"] = static_cast<double>(parented);
  state.counters["grouped"] = static_cast<double>(grouped);
}
BENCHMARK(BM_BorderDragMove)->Arg(0)->Arg(1)->ArgName("on_board")->Unit(benchmark::kMicrosecond);

// The pointer moving inside one cell: the buttons stay, only their hover colour is looked at.
void BM_HoverFrameUnchangedKey(benchmark::State& state) {
  BorderBoard board(state.range(0) != 0);
  table::TableHoverButtons buttons;
  core::InteractionState interaction;
  interaction.selection = {board.cell(3, 4)};
  board.world.insert_resource(core::ViewZoom{1.0f});
  board.world.insert_resource(quillmere::renderer::HoverState{std::nullopt, {1000.0f, 500.0f}, 1.0f});
  buttons.run(board.world, &interaction);
  const std::vector<core::Entity> built = buttons.buttons;
  board.world.changes.clear();
  const std::uint64_t counter = board.world.change_counter;
  bool left = false;
  for (auto _ : state) {
    left = !left;
    board.world.resource_mut<quillmere::renderer::HoverState>()->pointer = {left ? 1000.0f : 1010.0f, 500.0f};
    buttons.run(board.world, &interaction);
  }
  if (built.size() != 6 || buttons.buttons != built) state.SkipWithError("the buttons were rebuilt");
  state.counters["world_writes"] =
      static_cast<double>(board.world.change_counter - counter) + (board.world.changes.is_clean() ? 0.0 : 1.0);
}
BENCHMARK(BM_HoverFrameUnchangedKey)->Arg(0)->Arg(1)->ArgName("on_board")->Unit(benchmark::kMicrosecond);

// The select tool's handle search on a hover move with the whole table selected and no border near: the
// table answers nothing itself, so each of its 144 cells is asked in turn.
void BM_TableSelectedHoverHandleSearch(benchmark::State& state) {
  BorderBoard board(state.range(0) != 0);
  core::InteractionState interaction;
  interaction.selection = {*board.table_entity};
  core::InputState input;
  input.zoom = 1.0f;
  input.world_position = {210.0f, 160.0f};  // the middle of cell (0, 0)
  core::ToolCallContext context{board.world, input, board.set.behaviors, interaction, &board.set.components,
                                &board.set.plugins};
  for (auto _ : state) {
    auto hit = quillmere::renderer::find_handle_at(context, input.world_position);
    benchmark::DoNotOptimize(hit);
  }
  if (quillmere::renderer::find_handle_at(context, {100.75f + 220.0f, 160.0f}) == std::nullopt) {
    state.SkipWithError("no border found");
  }
}
BENCHMARK(BM_TableSelectedHoverHandleSearch)->Arg(0)->Arg(1)->ArgName("on_board")->Unit(benchmark::kMicrosecond);

}  // namespace
