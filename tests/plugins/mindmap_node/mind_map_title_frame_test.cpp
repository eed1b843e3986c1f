// Mind-map titles on a board engine built from the built-in plug-in list: when a child is added and the map
// is laid out again, every node's title is drawn inside its node in the very next frame.

#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/mindmap_node/commands.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
namespace mindmap = quillmere::plugins::mindmap_node;
using nlohmann::json;

// Runs a real host on a null GPU device, so whole frames, title drawing included, can be stepped
// without a window. The tests touch the world only between frames, through commands or component
// writes, and then read back what the following frame left there.
class MindMapTitles : public ::testing::Test {
 protected:
  MindMapTitles() {
    auto state = quillmere::renderer::headless_gpu_state(device);
    // Matches the format of the texture created below, so the format the host is configured for
    // and the target it renders into agree.
    state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    host = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                        quillmere::scene::HostBuildOptions{{}, &clock, std::move(state)});
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"mind_map_titles_target", {1024, 512, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    // The same 3 fills the upper 32 bits of the root's id in the test's snapshot.
    host->set_id_ordinal(3);
    frame();
    kavelo::testing::publish_synthetic_store(host->world);
    host->place_view(250.0f, 100.0f, 1.0f);
  }

  void frame() {
    // The host was given this clock's address, so time has to move before the update for that
    // frame to see 16 ms pass.
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 1024, 512);
  }

  // As the application adds a child from a node's button: the commands, then the layout of the maps.
  core::Entity add_child(core::Entity parent) {
    // Both on the right, so that the second one moves the first.
    auto commands = mindmap::mind_map_child_commands(host->world, parent, mindmap::MindMapSide::Right, false, 0);
    // A fatal ASSERT cannot be used in a function that returns a value. With no commands the test
    // fails here, yet the helper runs on and returns a default entity.
    EXPECT_FALSE(commands.empty());
    core::Entity created{};
    // The spawn command already carries its entity, so the child is read here, before the list is
    // moved away below. Were there several spawns, the last would win.
    for (const auto& command : commands) {
      if (const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind)) created = spawn->entity;
    }
    host->apply_commands(std::move(commands));
    // The layout can only place the child once the commands have put it in the world. No frame
    // runs in here, so callers see new node positions before any update has reacted to them.
    mindmap::layout_mind_maps(host->world);
    return created;
  }

  // Every drawn run of the node's title starts inside the node's bounds; returns the number of runs.
  std::size_t expect_title_inside(core::Entity node) {
    const auto bounds = core::behavior_world_bounds(host->plugin_registry->behaviors, host->world, node);
    EXPECT_TRUE(bounds.has_value());
    if (!bounds) return 0;
    const auto links = host->world.get<ct::TextBoxLinks>(node);
    // A node whose title box the mind-map update has not made yet draws no title.
    if (!links) return 0;
    // Only the run's origin is tested, not its far end, with half a unit of slack on each side: a
    // node spanning x from 100 to 200 accepts origins from 99.5 to 200.5.
    for (const core::Entity run : links->run_entities) {
      const auto placed = core::resolve_world_transform(host->world, run);
      EXPECT_TRUE(placed.has_value());
      if (!placed) continue;
      EXPECT_GE(placed->position.x, bounds->min_x - 0.5f);
      EXPECT_LE(placed->position.x, bounds->max_x + 0.5f);
      EXPECT_GE(placed->position.y, bounds->min_y - 0.5f);
      EXPECT_LE(placed->position.y, bounds->max_y + 0.5f);
    }
    return links->run_entities.size();
  }

  // Members are destroyed in reverse order, so the host goes before the clock whose address it was
  // given.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::unique_ptr<quillmere::renderer::Host> host;
  std::shared_ptr<quillmere::gpu::TextureView> target;
};

TEST_F(MindMapTitles, AfterASecondChildEveryTitleLiesInsideItsNodeInTheNextFrame) {
  const json snapshot = {
      {"entities",
       json::array({json{{"id", (std::uint64_t{3} << 32) + 1},
                         {"components", json::array({json{{"type", "entity_type"}, {"entity_type", "mindmap-node"}},
                                                     json{{"type", "mindmap.node"},
                                                          {"title", "План"},
                                                          {"x", 100.0},
                                                          {"y", 100.0},
                                                          {"auto", true},
                                                          {"direction", "horizontal"}}})}}})}};
  auto commands = quillmere::scene::snapshot_to_commands(snapshot, host->plugin_registry->components);
  // Must be fatal, because the next line dereferences the result.
  ASSERT_TRUE(commands.has_value()) << commands.error();
  core::apply_remote_commands(host->world, host->plugin_registry->components, std::move(*commands));
  for (int i = 0; i < 3; ++i) frame();
  const core::Entity root = *host->world.entity_for_wire_id((std::uint64_t{3} << 32) + 1);

  const core::Entity first = add_child(root);
  frame();
  {
    auto node = host->world.get_mut<mindmap::MindMapNode>(first);
    ASSERT_TRUE(node);
    node->title = "Исследование рынка";
  }
  // The title was written directly into the component, so the change is announced explicitly
  // before the frames that should pick it up.
  host->world.changes.mark_changed<mindmap::MindMapNode>(first);
  for (int i = 0; i < 3; ++i) frame();

  // Copied by value, since add_child lays the map out again and overwrites the position.
  const core::Vec2 before = host->world.get<core::Transform>(first)->position;
  const core::Entity second = add_child(root);
  // Guards the premise: had the first child stayed put, its title would be inside the node even if
  // titles never followed a move.
  EXPECT_NE(host->world.get<core::Transform>(first)->position, before) << "the layout moves the first child";
  // Exactly one frame, unlike the three used to settle earlier, because a title that catches up a
  // frame late is what this test must detect.
  frame();
  std::size_t runs = 0;
  for (const core::Entity node : {root, first, second}) {
    SCOPED_TRACE(node.index);
    runs += expect_title_inside(node);
  }
  // Nodes without a title box count zero runs and pass unchecked, so this lower bound keeps the
  // loop from succeeding on nothing. The second child is not counted on, as its box may not exist
  // yet.
  EXPECT_GE(runs, 2u) << "the root's and the first child's titles are drawn";
}

}  // namespace
