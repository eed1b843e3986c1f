// A board engine's start as the board integration does it, drawn on headless GL: the plug-in set of the
// built-in list, a snapshot of a few hundred elements turned into spawn commands, the background grid
// entity added, three frames run through the frame loop, the last one kept as a PNG.

#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::builtin {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::uint32_t width = 256;
constexpr std::uint32_t height = 160;
constexpr std::size_t element_count = 300;
constexpr Rgba8 background{245, 245, 245, 255};

class BoardStartGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    set_ = build_plugin_set();
    auto state = renderer::headless_gpu_state(device_);
    state.config.format = gpu::TextureFormat::rgba8unorm;  // plain 8-bit values, no sRGB encoding to undo
    state.config.width = width;
    state.config.height = height;
    runtime_.attach_gpu(std::move(state));
    for (auto& renderer : set_.renderers) runtime_.register_renderer(std::move(renderer));
    for (auto& system : set_.late_systems) runtime_.late_systems.push_back(std::move(system));
  }

  void TearDown() override {
    runtime_.renderers.clear();  // GL objects go while the context is still current
    runtime_.camera_gpu.reset();
    runtime_.render_context.reset();
    GlDeviceTest::TearDown();
  }

  // The board's initial commands, applied in wire form as the board's content arrives.
  void open_board(const nlohmann::json& snapshot) {
    auto commands = scene::snapshot_to_commands(nlohmann::json(snapshot), set_.components);
    ASSERT_TRUE(commands.has_value()) << commands.error();
    scene::ensure_grid_entity(*commands, world_, set_.components);
    const std::size_t count = commands->size();
    const auto report = core::apply_remote_commands(world_, set_.components, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    EXPECT_EQ(report.applied, count);
  }

  core::Entity local(std::uint64_t wire_id) const {
    const auto entity = world_.entity_for_wire_id(wire_id);
    EXPECT_TRUE(entity.has_value()) << wire_id;
    return entity.value_or(core::Entity{});
  }

  // One frame as the host runs it: the per-frame systems, then the frame loop into the target.
  gpu::TextureReadback run_frame(std::uint32_t& draw_count) {
    for (auto& system : set_.systems) system->run(world_, &interaction_);
    auto target = make_target(width, height, gpu::TextureFormat::rgba8unorm);
    auto view = target->create_view();
    EXPECT_TRUE(view);
    if (!view) return {};
    const auto output = renderer::host_frame(runtime_, world_, camera_, interaction_, 1.0f, *view, width, height);
    draw_count = output.draw_count;
    return read(target);
  }

  scene::PluginSet set_;
  renderer::RenderRuntime runtime_;
  core::WorldContext world_;
  core::InteractionState interaction_;
  renderer::Camera camera_{.width = float(width), .height = float(height), .x = 0, .y = 0, .zoom = 1};
};

TEST_F(BoardStartGl, ThreeFramesOfASnapshotShowTheGridAndOutlines) {
  open_board(scene::test::synthetic_snapshot(element_count));
  // Outlines of a free element and of a group's member, so that the picture also shows where the
  // snapshot's elements landed (an outline is drawn at the element's own transform, without its parent's).
  interaction_.preview_items.push_back(core::preview::EntityOutline{local(scene::test::snapshot_wire_id(57))});
  interaction_.preview_items.push_back(core::preview::EntityOutline{local(scene::test::snapshot_wire_id(43))});

  // The member's parent reference names the group's local entity, not its wire id.
  const auto parent = world_.get<core::Parent>(local(scene::test::snapshot_wire_id(43)));
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->entity, local(scene::test::snapshot_wire_id(41)));

  gpu::TextureReadback last;
  std::uint32_t draws = 0;
  for (int frame = 0; frame < 3; ++frame) {
    last = run_frame(draws);
    EXPECT_GE(draws, 2u) << "frame " << frame << ": the grid and the overlay";
  }
  const auto image = kavelo::test::to_image(last);
  const std::filesystem::path artefact = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "board_start_three_frames.png";
  std::filesystem::create_directories(artefact.parent_path());
  ASSERT_TRUE(kavelo::test::write_png(artefact, image));

  // The grid's axes cross at the view's centre; away from lines and outlines the background shows.
  const auto darker = [](Rgba8 p) { return p.r < background.r && p.r == p.g && p.g == p.b; };
  EXPECT_TRUE(darker(pixel_at(last, width / 2, 40)));
  EXPECT_TRUE(darker(pixel_at(last, 10, height / 2)));
  EXPECT_EQ(pixel_at(last, 3 * width / 4 + 3, height / 4 + 3), background);

  const auto matched = kavelo::test::match_golden(image, "scene/board_start_three_frames.png", 12);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::builtin
