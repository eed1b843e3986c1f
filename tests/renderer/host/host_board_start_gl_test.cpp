// A scene-built host opening a board on headless GL, sized and set up as the board-start picture: three
// Host::update frames give the same image as the bare frame loop did.

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "renderer/host/host_gl_fixture.hpp"

namespace quillmere::renderer {
namespace {

constexpr std::uint32_t width = 256;
constexpr std::uint32_t height = 160;

class HostBoardStartGl : public test::HostGlTest {};

TEST_F(HostBoardStartGl, ThreeUpdatesMatchTheBoardStartPicture) {
  // Loads the built-in plug-ins, not test doubles, since the picture depends on what they draw.
  build(plugins::builtin::builtin_plugin_constructors(), width, height);
  ASSERT_TRUE(host_);

  auto commands = scene::snapshot_to_commands(scene::test::synthetic_snapshot(300), *host_->component_registry);
  ASSERT_TRUE(commands.has_value()) << commands.error();
  // The grid has to be added before the commands are applied, because the next call moves the list
  // away.
  scene::ensure_grid_entity(*commands, host_->world, *host_->component_registry);
  const auto report = core::apply_remote_commands(host_->world, *host_->component_registry, std::move(*commands));
  EXPECT_EQ(report.failed, 0u);
  {
    // The block ends the mutable borrow of the interaction state before the frames run.
    auto interaction = host_->interaction.borrow_mut();
    for (const std::uint64_t index : {57u, 43u}) {
      // The snapshot names its elements by wire id, so they can be looked up only after the
      // commands have been applied.
      const auto entity = host_->world.entity_for_wire_id(scene::test::snapshot_wire_id(index));
      ASSERT_TRUE(entity.has_value());
      interaction->preview_items.push_back(core::preview::EntityOutline{*entity});
    }
  }

  gpu::TextureReadback last;
  for (int frame = 0; frame < 3; ++frame) {
    auto target = make_target(width, height, gpu::TextureFormat::rgba8unorm);
    auto view = target->create_view();
    ASSERT_TRUE(view);
    // Time moves by a fixed 16 ms before each update, 48 ms in all, so anything driven by this
    // clock is the same on every run.
    clock_.advance(std::chrono::milliseconds(16));
    const auto output = host_->update(*view, width, height);
    EXPECT_GE(output.draw_count, 2u) << "frame " << frame;
    // Each frame draws into a new target and overwrites the last readback, so only the third image
    // is compared.
    last = read(target);
  }
  const auto image = kavelo::test::to_image(last);
  const auto artefact = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "host_board_start_three_frames.png";
  std::filesystem::create_directories(artefact.parent_path());
  // The image is written before the comparison, so it is there to look at when the match fails.
  ASSERT_TRUE(kavelo::test::write_png(artefact, image));
  const auto matched = kavelo::test::match_golden(image, "scene/board_start_three_frames.png", 12);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::renderer
