// A 3 × 3 table placed by the table tool, with texts in its cells, drawn on headless GL through the built-in
// plug-in set: the cells are shapes (white fills) and their texts are drawn by the text renderer once the
// fonts are in. Compared with a golden.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/table/tool/table_tool.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/board_frame_gl.hpp"

namespace quillmere::plugins::table {
namespace {

using kavelo::test::pixel_at;
using nlohmann::json;

constexpr std::uint32_t table_frame_width = 720;
constexpr std::uint32_t table_frame_height = 400;

// Only the fixture fonts' letters ("Привет, World") are drawn.
constexpr const char* cell_texts[9] = {"Привет", "World", "Word", "три", "ветер", "old", "твит", "roll", "Привет, World"};

class TableBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  TableBoardGl()
      : BoardFrameGlTest("table-board", table_frame_width, table_frame_height,
                         renderer::Camera{.width = float(table_frame_width), .height = float(table_frame_height),
                                          .x = 0, .y = 0, .zoom = 1},
                         renderer::ClearColor{0.8, 0.8, 0.8, 1.0}) {}

  // The tool's commands for a table centred on the origin, each cell given its text.
  void place_table() {
    auto commands = create_table(3, 3, 0.0f, 0.0f, world_);
    for (std::size_t k = 1; k < commands.size(); ++k) {
      auto& spawn = std::get<core::WorldCommand::Spawn>(commands[k].kind);
      for (json& component : spawn.components) {
        if (component.value("type", "") == "shape") component["text"] = cell_texts[k - 1];
      }
    }
    core::spawn_missing_command_entities(world_, commands);
    for (const core::WorldCommand& command : commands) {
      const auto applied = core::apply_world_command(world_, set_.components, command);
      ASSERT_TRUE(applied) << command.kind_name();
    }
  }

};

TEST_F(TableBoardGl, ThePlacedTableShowsItsCellsAndTheirTexts) {
  place_table();
  if (HasFatalFailure()) return;
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  do {
    run_frame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
  ASSERT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";
  const gpu::TextureReadback last = run_frame();

  // The table spans 661.5 × 361.5 around the centre of the view: white inside, the board outside.
  const std::uint32_t cx = table_frame_width / 2;
  const std::uint32_t cy = table_frame_height / 2;
  EXPECT_GT(pixel_at(last, cx - 320, cy - 170).r, 240) << "inside the top-left cell";
  EXPECT_LT(pixel_at(last, cx - 340, cy).r, 220) << "left of the table";
  EXPECT_LT(pixel_at(last, cx, cy + 190).r, 220) << "below the table";

  // The grid lines lie on the track borders: the inner borders at x = ±110.75 and y = ±60.75 are darker than
  // the white cells beside them.
  const auto darker_near = [&](std::uint32_t x0, std::uint32_t y0, bool vertical) {
    for (std::uint32_t d = 0; d <= 6; ++d) {
      const std::uint32_t x = vertical ? x0 - 3 + d : x0;
      const std::uint32_t y = vertical ? y0 : y0 - 3 + d;
      if (pixel_at(last, x, y).r < 220) return true;
    }
    return false;
  };
  EXPECT_TRUE(darker_near(cx - 111, cy - 170, true)) << "the border between the first and second columns";
  EXPECT_TRUE(darker_near(cx + 111, cy + 170, true)) << "the border between the second and third columns";
  EXPECT_TRUE(darker_near(cx - 300, cy - 60, false)) << "the border between the first and second rows";
  EXPECT_GT(pixel_at(last, cx - 100, cy - 170).r, 240) << "beside the column border";

  // The top-left cell (centred at (-220, -120)) shows its text: dark ink near its centre.
  bool inked = false;
  for (std::uint32_t y = cy - 135; y < cy - 105 && !inked; ++y) {
    for (std::uint32_t x = cx - 260; x < cx - 180 && !inked; ++x) inked = pixel_at(last, x, y).r < 120;
  }
  EXPECT_TRUE(inked) << "the first cell's text is drawn";

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(last), "table/table.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::table
