// Frames on the board engine host: found through the built-in plug-in table, changed from the panels as one
// undo step, and copied with what lies in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_behavior.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/frame/components.hpp"
#include "quillmere/plugins/frame/frame_plugin.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;

// Sets bit 32 and adds the index, so index 1 gives 4294967297. Each frame loaded into the same
// host needs its own index.
constexpr std::uint64_t frame_wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

TEST(FramePluginTable, TheBuiltInTableRegistersTheFrameCodecPluginAndBehaviourFirst) {
  auto plugins = builtin::load_plugins();
  ASSERT_TRUE(plugins) << plugins.error();
  EXPECT_EQ(plugins->components.key_for_kind("frame"), "frame");
  const core::ElementPlugin* plugin = plugins->get("frame");
  // Fatal, because the checks below compare against this plug-in.
  ASSERT_NE(plugin, nullptr);
  EXPECT_NE(dynamic_cast<const FramePlugin*>(plugin), nullptr);

  // A frame also carries the rectangle Geometry that the shape kinds match on: its own behaviour must win.
  core::WorldContext world;
  const Entity entity = world.spawn();
  (void)world.insert_component(entity, Frame{});
  (void)world.insert_component(entity, core::Geometry{});
  (void)world.insert_component(entity, core::EntityType{"frame"});
  // The cast succeeds only if the lookup returned the frame's behaviour; a null result or a
  // shape's behaviour gives a null pointer and fails.
  EXPECT_NE(dynamic_cast<const FrameBehavior*>(plugins->behaviors.find(world, entity)), nullptr);
  // Compares pointers: the entity must lead to the very plug-in object that the table gave for
  // "frame".
  EXPECT_EQ(plugins->plugin_for_entity(world, entity), plugin);
}

class FrameOnHost : public ::testing::Test {
 protected:
  // The plug-in list holds unique_ptr elements, which can't be copied out of a braced list, so the
  // options are filled step by step here and handed to the host's member initializer.
  static kavelo::test::TestHostOptions frame_options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<FramePlugin>());
    return options;
  }

  // Brings a frame in as remote data: the record is wrapped as a snapshot with one entity and one
  // component, turned into commands and applied, and the local entity is then looked up by its
  // wire id. On failure the test is marked failed and a default Entity comes back.
  Entity load(const json& record, std::uint64_t index = 1) {
    json entities = json::array({json{{"id", frame_wire_id(index)}, {"components", json::array({record})}}});
    auto commands = scene::snapshot_to_commands(json{{"entities", std::move(entities)}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value()) << (commands ? "" : commands.error());
    if (!commands) return Entity{};
    const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    const auto entity = host->world.entity_for_wire_id(frame_wire_id(index));
    EXPECT_TRUE(entity.has_value());
    return entity.value_or(Entity{});
  }

  // The result is an array with one entry per saved component, so a frame's own object is at index
  // 0.
  json saved(Entity entity) { return host->component_registry->serialize_entity(host->world, entity); }

  std::vector<json> commits() {
    std::vector<json> out;
    // An event without a payload is kept as JSON null, so the number of commits stays right.
    for (const auto& event : host.recorder.named("world_commit")) out.push_back(event.payload.value_or(json()));
    return out;
  }

  // The dot reaches the harness and its event recorder, while the arrow reaches the engine host
  // inside it.
  kavelo::test::TestHost host{frame_options()};
};

TEST_F(FrameOnHost, APanelChangeIsOneCommitWhoseInverseRestoresTheFrame) {
  const Entity entity = load(json{{"type", "frame"}, {"title", "Plan"}, {"width", 300}, {"height", 200},
                                  {"fillColor", "#102030"}, {"strokeWidth", 2}});
  const json before = saved(entity);
  ASSERT_EQ(before.size(), 1u) << before.dump();
  // Events still waiting from the load are delivered first and then cleared; otherwise they could
  // be counted with the panel change.
  host->flush_events();
  host.recorder.clear();
  const std::size_t steps = host->history().undo_list().size();

  // Three keys are changed in one call to show that they end up in one command and one undo step.
  host->apply_plugin_property("frame", std::vector<Entity>{entity},
                              json{{"fillColor", "#FF0000"}, {"strokeColor", "none"}, {"notes", "n"}});
  host->flush_events();

  const auto sent = commits();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0]["actions"].size(), 1u);
  const json& action = sent[0]["actions"][0];
  // One command for three changed keys: it carries the whole frame object instead of one command
  // per key.
  ASSERT_EQ(action["forward"].size(), 1u) << action.dump();
  const json& forward = action["forward"][0];
  EXPECT_EQ(forward["type"], "set_component");
  // The commit names the entity by its wire id, not by its local handle.
  EXPECT_EQ(forward["entity"], frame_wire_id(1));
  EXPECT_EQ(forward["component"]["type"], "frame");
  EXPECT_EQ(forward["component"]["fillColor"], "#FF0000");
  EXPECT_EQ(forward["component"]["strokeColor"], "none");
  EXPECT_EQ(forward["component"]["notes"], "n");
  ASSERT_EQ(action["inverse"].size(), 1u);
  EXPECT_EQ(action["inverse"][0]["type"], "set_component");
  // The inverse must hold the complete earlier object, since setting the component back is what
  // restores the keys the change touched.
  EXPECT_EQ(action["inverse"][0]["component"], before[0]);
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);

  ASSERT_TRUE(host->undo());
  // Compares the whole saved array, so a field that undo fails to bring back shows up even if the
  // test never names it.
  EXPECT_EQ(saved(entity), before);
}

TEST_F(FrameOnHost, SelectingAFrameWhoseTitleIsEditedPlacesTheTitleEditor) {
  const Entity entity = load(json{{"type", "frame"}, {"x", 0}, {"y", 0}, {"width", 200}, {"height", 100}});
  const auto title = host->world.get<Frame>(entity)->title_entity;
  ASSERT_TRUE(title);
  // Switches the editing flag directly, without opening an editor, because the selection payload
  // is what is under test.
  host->world.get_mut<core::text::TextBoxContent>(*title)->is_editing = true;
  host.recorder.clear();
  host->select_single(entity);
  host->flush_events();
  const auto events = host.recorder.named("selection");
  ASSERT_FALSE(events.empty());
  // The last event holds the latest state. The payload is a reference into events, and the pointer
  // found below refers into the payload, so events has to stay alive to the end of the test.
  const json& payload = *events.back().payload;
  const json* found = nullptr;
  for (const json& entry : payload.at("selection")) {
    if (entry.value("plugin", "") == "frame") found = &entry;
  }
  ASSERT_NE(found, nullptr) << payload.dump();
  EXPECT_TRUE(found->at("ui").contains("frameText"));
  EXPECT_TRUE(found->contains("text_screen_bounds")) << found->dump();
}

TEST_F(FrameOnHost, ACopiedFrameTakesItsPlainContentsButNotAnInnerFrame) {
  const Entity entity = load(json{{"type", "frame"}, {"width", 400}, {"height", 300}});
  // Index 2 keeps its wire id apart from the outer frame's, which uses the default 1.
  const Entity inner = load(json{{"type", "frame"}, {"width", 40}, {"height", 30}}, 2);
  const Entity inside = kavelo::test::spawn_box(host->world, 10, 10, 20, 20);
  const Entity title = *host->world.get<Frame>(entity)->title_entity;
  // All three follow the frame, so following alone can't explain the result: the plain box is
  // kept, and the inner frame and the title are left out.
  for (const Entity follower : {inside, inner, title}) {
    (void)host->world.insert_component(follower, core::Follower{entity});
  }
  const FramePlugin plugin;
  EXPECT_EQ(plugin.copied_contents(host->world, *host->component_registry, entity), std::vector<Entity>{inside});
  // For an element that is no frame the answer is no list at all, which differs from an empty
  // list.
  EXPECT_FALSE(plugin.copied_contents(host->world, *host->component_registry, inside));
}

}  // namespace
}  // namespace quillmere::plugins::frame
