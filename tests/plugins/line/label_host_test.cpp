// A connector label on an engine built from the built-in plug-in list: the connector system makes the label
// a double click asked for, the first letter typed into it commits the label's creation together with the
// letter, and one undo takes both away.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/plugin/label_spawn.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "fonts/published_store.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Entity;
using nlohmann::json;

class LabelOnHost : public ::testing::Test {
 protected:
  LabelOnHost() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(),
                             scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_event_sink(recorder.sink());
    using namespace gpu;
    auto texture = device->create_texture({"label_host_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->id_range.set_ordinal(3);
    host->set_view(100.0f, 0.0f, 1.0f);
    frame();

    // A connector of the board, as loaded: known under its wire id.
    const std::uint64_t wire_id = (std::uint64_t{7} << 32) | 41;
    const json record{{"id", wire_id},
                      {"components", json::array({json{{"type", "line"}, {"startX", 0}, {"startY", 0},
                                                       {"endX", 200}, {"endY", 0}}})}};
    auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}});
    EXPECT_TRUE(commands.has_value());
    if (commands) (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    connector = host->world.entity_for_wire_id(wire_id).value_or(Entity{});
    EXPECT_TRUE(host->world.world.has<core::LineGeometry>(connector));
    frame();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  std::pair<float, float> on_screen(core::Vec2 world_point) const {
    const auto point = host->camera.world_to_screen(world_point.x, world_point.y);
    return {point.x, point.y};
  }

  std::optional<Entity> label_text() const {
    if (const auto label = host->world.get<LineLabel>(connector)) return label->text_entity;
    return std::nullopt;
  }

  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
  Entity connector;
};

TEST_F(LabelOnHost, TheFirstLetterCommitsTheLabelsCreationWithItAndOneUndoTakesBoth) {
  // What the connector element's double click leaves on the connector.
  (void)host->world.insert_component(connector, line_element::LineDoubleClickMarker{100, 0});
  frame();
  const auto text = label_text();
  ASSERT_TRUE(text);
  EXPECT_TRUE(host->world.get<core::text::TextBoxContent>(*text)->is_editing);
  host->flush_events();
  EXPECT_TRUE(recorder.named("world_commit").empty()) << "an empty label is not committed";
  recorder.clear();

  // Into the label's text, as a double click on it and one typed key reach it.
  const auto shown = core::resolve_world_transform(host->world, *text);
  ASSERT_TRUE(shown);
  const auto [x, y] = on_screen(shown->position);
  kavelo::test::InputDriver driver(*host);
  driver.press(x, y);
  driver.release(x, y);
  driver.press(x, y, 0, 2);
  driver.release(x, y);
  frame();
  driver.key("KeyA", false, "a");
  for (int i = 0; i < 100 && recorder.named("world_commit").empty(); ++i) {
    frame();
    host->flush_events();
  }
  EXPECT_EQ(core::text::blocks_to_plain_text(host->world.get<core::text::TextBoxContent>(*text)->blocks), "a");

  const auto commits = recorder.named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  const json& forward = (*commits[0].payload)["actions"][0]["forward"];
  ASSERT_GE(forward.size(), 3u) << forward.dump();
  EXPECT_EQ(forward[0]["type"], "spawn");
  EXPECT_EQ(forward[1]["type"], "add_component");
  EXPECT_EQ(forward[1]["component"]["type"], "line.label");
  const auto* pending = host->world.resource<core::PendingHistoryCommands>();
  EXPECT_TRUE(pending == nullptr || !pending->by_entity.contains(*text));
  // The label's text is committed under a wire id of this session's range, which the undo finds again.
  EXPECT_EQ(forward[0]["entity"], host->world.wire_id(*text));
  EXPECT_NE(host->world.wire_id(*text), text->to_bits());

  ASSERT_EQ(host->undo_list.size(), 1u);
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.world.contains(*text));
  EXPECT_FALSE(host->world.world.has<LineLabel>(connector));
}

// A label on the board's connector, over a second connector that crosses it: once the text pass has laid
// the text out, the label's own gap fits the text and the crossing connector's stroke opens under it.
TEST_F(LabelOnHost, ALabelOverACrossingConnectorOpensBothStrokesAroundItsText) {
  const std::uint64_t crossing_id = (std::uint64_t{7} << 32) | 42;
  const json record{{"id", crossing_id},
                    {"components", json::array({json{{"type", "line"}, {"startX", 100}, {"startY", -100},
                                                     {"endX", 100}, {"endY", 100}}})}};
  auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}});
  ASSERT_TRUE(commands.has_value());
  (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
  const Entity crossing = host->world.entity_for_wire_id(crossing_id).value_or(Entity{});
  ASSERT_TRUE(host->world.world.has<core::LineGeometry>(crossing));

  // The label's text as a commit brings it: a text box hung on the connector, not laid out yet.
  core::WorldContext& world = host->world;
  kavelo::testing::publish_synthetic_store(world);
  const Entity text = world.spawn();
  core::text::TextBoxContent content(label_box_width);
  content.padding = label_padding;
  content.font_size = label_font_size;
  content.effective_font_size = label_font_size;
  content.centered = true;
  content.alignment = core::text::TextAlign::Center;
  content.vertical_align = core::text::VerticalAlign::Center;
  content.blocks = core::text::blocks_from_plain_text("Да");
  (void)world.insert_component(text, content);
  (void)world.insert_component(text, core::Transform{});
  (void)world.insert_component(text, core::BoundingBox{{-label_box_width / 2, -label_box_height / 2},
                                                       {label_box_width / 2, label_box_height / 2}});
  (void)world.insert_component(text, core::text::TextBoxLinks{});
  (void)world.insert_component(text, core::Parent{connector});
  ASSERT_TRUE(host->component_registry->factory_for_name("line.label")
                  ->create(world, connector, json{{"type", "line.label"}, {"textEntity", text.to_bits()}}));

  const auto fitted = [&] {
    const auto box = world.get<core::text::TextBoxContent>(text);
    return box && box->layout && !box->layout_dirty && box->width < label_box_width &&
           world.world.has<line_element::LineGapList>(crossing);
  };
  for (int i = 0; i < 200 && !fitted(); ++i) frame();
  ASSERT_TRUE(fitted());

  const float width = world.get<core::text::TextBoxContent>(text)->width;
  const auto box = *world.get<core::BoundingBox>(text);
  const float height = box.max.y - box.min.y;
  EXPECT_GT(height, 0);
  const auto gap = *world.get<line_element::LineGap>(connector);
  EXPECT_FLOAT_EQ(gap.half_width, 2 + width / 2);
  EXPECT_FLOAT_EQ(gap.half_height, 2 + height / 2);
  EXPECT_FLOAT_EQ(world.get<core::Transform>(text)->position.x, 100) << "the text sits at the middle";
  const auto list = *world.get<line_element::LineGapList>(crossing);
  ASSERT_EQ(list.gaps.size(), 1u);
  EXPECT_EQ(list.gaps[0], (line_element::GapBox{100, 0, gap.half_width + 1, gap.half_height + 1, 0}));
  EXPECT_FALSE(world.world.has<line_element::LineGapList>(connector)) << "no label lies over the arrow";

  // Nothing is left to settle: the next frame changes no gap and no text.
  frame();
  EXPECT_EQ(*world.get<line_element::LineGap>(connector), gap);
  EXPECT_EQ(world.get<core::text::TextBoxContent>(text)->width, width);
}

}  // namespace
}  // namespace quillmere::plugins::line
