// A connector label on an engine built from the built-in plug-in list: the connector system makes the label
// a double click asked for, the first letter typed into it commits the label's creation together with the
// letter, and one undo takes both away.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/plugins/line/system/label_spawn.hpp"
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
    host->set_id_ordinal(3);
    host->set_view(100.0f, 0.0f, 1.0f);
    frame();

    // A connector of the board, as loaded: known under its wire id.
    const json record{{"id", connector_wire_id},
                      {"components", json::array({json{{"type", "line"}, {"startX", 0}, {"startY", 0},
                                                       {"endX", 200}, {"endY", 0}}})}};
    auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    if (commands) (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    connector = host->world.entity_for_wire_id(connector_wire_id).value_or(Entity{});
    EXPECT_TRUE(host->world.world.has<core::LineGeometry>(connector));
    frame();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  std::pair<float, float> on_screen(core::Vec2 world_point) const {
    const auto point = host->camera().world_to_screen(world_point.x, world_point.y);
    return {point.x, point.y};
  }

  // A label as another user's commit brings it: its text box, hung on the connector and not laid out yet,
  // and the connector's "line.label" naming it, both under wire ids; the text is laid out with the synthetic
  // test font.
  Entity add_label_text(const char* words, float position_t = 0.5f) {
    core::WorldContext& world = host->world;
    kavelo::testing::publish_synthetic_store(world);
    core::WorldContext scratch;
    const Entity made = scratch.spawn();
    core::text::TextBoxContent content(label_box_width);
    content.padding = label_padding;
    content.font_size = label_font_size;
    content.effective_font_size = label_font_size;
    content.centered = true;
    content.alignment = core::text::TextAlign::Center;
    content.vertical_align = core::text::VerticalAlign::Center;
    content.blocks = core::text::blocks_from_plain_text(words);
    (void)scratch.insert_component(made, content);
    (void)scratch.insert_component(made, core::Transform{});
    const auto text_json = quillmere::plugins::text::TextBoxContentFactory{}.serialize(scratch, made);
    EXPECT_TRUE(text_json);
    if (!text_json) return Entity{};

    const std::uint64_t text_wire_id = (std::uint64_t{7} << 32) | 60;
    const json record{{"id", text_wire_id},
                      {"components", json::array({*text_json, json{{"type", "parent"}, {"entity", connector_wire_id}}})}};
    auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    if (!commands) return Entity{};
    commands->push_back(core::WorldCommand{core::WorldCommand::AddComponent{
        *Entity::from_bits(connector_wire_id),
        json{{"type", "line.label"}, {"textEntity", text_wire_id}, {"positionT", position_t}}}});
    const auto report = core::apply_remote_commands(world, *host->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    const Entity text = world.entity_for_wire_id(text_wire_id).value_or(Entity{});
    EXPECT_EQ(world.get<LineLabel>(connector)->text_entity, text);
    return text;
  }

  // Two clicks at the board point, the second one a double click, as the canvas sends them.
  void double_click_at(core::Vec2 world_point) {
    const auto [x, y] = on_screen(world_point);
    kavelo::test::InputDriver driver(*host);
    driver.press(x, y);
    driver.release(x, y);
    driver.press(x, y, 0, 2);
    driver.release(x, y);
  }

  std::optional<Entity> label_text() const {
    if (const auto label = host->world.get<LineLabel>(connector)) return label->text_entity;
    return std::nullopt;
  }

  static constexpr std::uint64_t connector_wire_id = (std::uint64_t{7} << 32) | 41;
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

  ASSERT_EQ(host->history().undo_list().size(), 1u);
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.world.contains(*text));
  EXPECT_FALSE(host->world.world.has<LineLabel>(connector));
}

// The double click of the select tool on the connector itself: the connector's behaviour leaves its marker,
// the connector system makes the label, and what is typed next goes into it.
TEST_F(LabelOnHost, ADoubleClickOnTheConnectorOpensALabelThatTakesTheNextKeysAtOnce) {
  kavelo::test::InputDriver driver(*host);
  double_click_at({60, 3});
  frame();
  const auto text = label_text();
  ASSERT_TRUE(text) << "the double click made no label";
  EXPECT_FALSE(host->world.world.has<line_element::LineDoubleClickMarker>(connector));
  EXPECT_TRUE(host->world.get<core::text::TextBoxContent>(*text)->is_editing);
  // The label sits where the connector was clicked, on its path.
  EXPECT_NEAR(host->world.get<LineLabel>(connector)->position_t, 0.3f, 1e-3f);
  EXPECT_NEAR(host->world.get<core::Transform>(*text)->position.x, 60, 0.1);
  host->flush_events();
  EXPECT_TRUE(recorder.named("world_commit").empty()) << "an empty label is not committed";

  driver.key("KeyD", false, "Д");
  driver.key("KeyA", false, "а");
  for (int i = 0; i < 100 && recorder.named("world_commit").empty(); ++i) {
    frame();
    host->flush_events();
  }
  EXPECT_EQ(core::text::blocks_to_plain_text(host->world.get<core::text::TextBoxContent>(*text)->blocks), "Да");
  const auto commits = recorder.named("world_commit");
  ASSERT_FALSE(commits.empty());
  const json& forward = (*commits[0].payload)["actions"][0]["forward"];
  ASSERT_GE(forward.size(), 3u) << forward.dump();
  EXPECT_EQ(forward[0]["type"], "spawn");
  EXPECT_EQ(forward[1]["component"]["type"], "line.label");

  // Left with Escape, the label keeps its text; one undo takes the label and its text away.
  driver.key("Escape");
  frame();
  EXPECT_TRUE(host->world.world.contains(*text));
  while (host->undo()) {
  }
  EXPECT_FALSE(host->world.world.contains(*text));
  EXPECT_FALSE(host->world.world.has<LineLabel>(connector));
}

// A label opened by a double click and left empty goes again, without a trace in the history, whether the
// user leaves it with Escape or by clicking elsewhere.
TEST_F(LabelOnHost, ALabelLeftEmptyIsRemovedOnEscapeOrAClickElsewhere) {
  kavelo::test::InputDriver driver(*host);
  for (const bool escape : {true, false}) {
    recorder.clear();
    double_click_at({140, 0});
    frame();
    const auto text = label_text();
    ASSERT_TRUE(text) << (escape ? "escape" : "click");
    if (escape) {
      driver.key("Escape");
    } else {
      const auto [x, y] = on_screen({140, 200});
      driver.press(x, y);
      driver.release(x, y);
    }
    frame();
    frame();
    host->flush_events();
    EXPECT_FALSE(host->world.world.contains(*text)) << (escape ? "escape" : "click");
    EXPECT_FALSE(host->world.world.has<LineLabel>(connector));
    EXPECT_FALSE(host->world.world.has<line_element::LineGap>(connector));
    EXPECT_TRUE(recorder.named("world_commit").empty());
    EXPECT_TRUE(host->history().undo_list().empty());
    const auto* pending = host->world.resource<core::PendingHistoryCommands>();
    EXPECT_TRUE(pending == nullptr || pending->by_entity.empty());
  }
}

// A label on the board's connector, over a second connector that crosses it: once the text pass has laid
// the text out, the label's own gap fits the text and the crossing connector's stroke opens under it.
TEST_F(LabelOnHost, ALabelOverACrossingConnectorOpensBothStrokesAroundItsText) {
  const std::uint64_t crossing_id = (std::uint64_t{7} << 32) | 42;
  const json record{{"id", crossing_id},
                    {"components", json::array({json{{"type", "line"}, {"startX", 100}, {"startY", -100},
                                                     {"endX", 100}, {"endY", 100}}})}};
  auto commands = scene::snapshot_to_commands(json{{"entities", json::array({record})}}, *host->component_registry);
  ASSERT_TRUE(commands.has_value());
  (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
  const Entity crossing = host->world.entity_for_wire_id(crossing_id).value_or(Entity{});
  ASSERT_TRUE(host->world.world.has<core::LineGeometry>(crossing));

  core::WorldContext& world = host->world;
  const Entity text = add_label_text("Да");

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

// The label dragged along its selected connector with the select tool: it stays where it was released,
// the label's own position follows the gap in the frame's commit, and one undo puts it back.
TEST_F(LabelOnHost, ADraggedLabelStaysWhereItWasLeftAndOneUndoPutsItBack) {
  core::WorldContext& world = host->world;
  // Off the middle, where the connector's own bend handle would take the press.
  const Entity text = add_label_text("Да", 0.3f);
  const auto laid_out = [&] {
    const auto box = world.get<core::text::TextBoxContent>(text);
    return box && box->layout && !box->layout_dirty && box->width < label_box_width;
  };
  for (int i = 0; i < 200 && !laid_out(); ++i) frame();
  ASSERT_TRUE(laid_out());
  host->select_single(connector);
  frame();
  host->flush_events();
  recorder.clear();
  const std::size_t steps = host->history().undo_list().size();

  kavelo::test::InputDriver driver(*host);
  const auto [x0, y0] = on_screen({60, 0});
  const auto [x1, y1] = on_screen({150, 6});
  driver.pointer_down(x0, y0);
  frame();
  for (int step = 1; step <= 4; ++step) {
    const float t = static_cast<float>(step) / 4.0f;
    driver.pointer_move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    frame();
  }
  driver.pointer_up(x1, y1);
  // Where the connector's handle commit put the label along the path, further on than it was.
  const float dropped_at = world.get<line_element::LineGap>(connector)->t;
  EXPECT_GT(dropped_at, 0.5f);
  const auto carried = [&] { return std::abs(world.get<LineLabel>(connector)->position_t - dropped_at) < 1e-4f; };
  for (int i = 0; i < 100 && !carried(); ++i) frame();
  frame();
  host->flush_events();
  ASSERT_TRUE(carried()) << world.get<LineLabel>(connector)->position_t;
  EXPECT_FLOAT_EQ(world.get<line_element::LineGap>(connector)->t, dropped_at);
  EXPECT_NEAR(world.get<core::Transform>(text)->position.x, 200 * dropped_at, 0.1);
  EXPECT_NEAR(world.get<core::Transform>(text)->position.y, 0, 0.1);

  // The label's new position reached the frame's commit.
  bool committed = false;
  for (const auto& event : recorder.named("world_commit")) {
    for (const json& action : (*event.payload)["actions"]) {
      for (const json& command : action["forward"]) {
        if (command.value("type", "") == "set_component" && command["component"].value("type", "") == "line.label") {
          committed = committed || std::abs(command["component"]["positionT"].get<double>() - dropped_at) < 1e-4;
        }
      }
    }
  }
  EXPECT_TRUE(committed);
  ASSERT_GT(host->history().undo_list().size(), steps);

  ASSERT_TRUE(host->undo());
  const auto back = [&] { return std::abs(world.get<LineLabel>(connector)->position_t - 0.3f) < 1e-4f; };
  for (int i = 0; i < 100 && !back(); ++i) frame();
  frame();
  EXPECT_NEAR(world.get<LineLabel>(connector)->position_t, 0.3f, 1e-3f);
  EXPECT_NEAR(world.get<line_element::LineGap>(connector)->t, 0.3f, 1e-3f);
  EXPECT_NEAR(world.get<core::Transform>(text)->position.x, 60, 0.1);
}

}  // namespace
}  // namespace quillmere::plugins::line
