// A text element end to end on a board engine built from the built-in plug-in list: created with the text
// tool through pointer routing, typed into, laid out by the frames, undone and redone.

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fonts/published_store.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "support/host_harness.hpp"

namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
using nlohmann::json;

class TextBoard : public ::testing::Test {
 protected:
  TextBoard() {
    auto state = quillmere::renderer::headless_gpu_state(device);
    state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    host = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                        quillmere::scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_event_sink(recorder.sink());
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"text_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    // As when the service has announced the session: new elements get ids of this client's range, which
    // the history's steps name them by.
    host->set_id_ordinal(3);
    frame();
    kavelo::testing::publish_synthetic_store(host->world);
    host->place_view(640.0f, 360.0f, 1.0f);
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }
  std::vector<json> commits() {
    host->flush_events();
    std::vector<json> payloads;
    for (const auto& event : recorder.named("world_commit")) payloads.push_back(*event.payload);
    recorder.clear();
    return payloads;
  }
  std::vector<core::Entity> text_boxes() const {
    std::vector<core::Entity> boxes;
    for (auto [entity, content] : host->world.query<const ct::TextBoxContent>()) {
      (void)content;
      boxes.push_back(entity);
    }
    return boxes;
  }
  // The texts of the box's drawn runs.
  std::vector<std::string> runs(core::Entity entity) const {
    std::vector<std::string> texts;
    for (const core::Entity run : host->world.get<ct::TextBoxLinks>(entity)->run_entities) {
      if (const auto content = host->world.get<ct::TextContent>(run)) texts.push_back(content->text);
    }
    return texts;
  }

  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::unique_ptr<quillmere::renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<quillmere::gpu::TextureView> target;
};

TEST_F(TextBoard, CreateTypeUndoAndRedoAText) {
  host->activate_tool("text", json::object());
  ASSERT_EQ(host->tools.active(), "text");
  commits();
  kavelo::test::InputDriver driver(*host);
  driver.press(100.0f, 120.0f);
  driver.release(100.0f, 120.0f);

  const auto created = commits();
  ASSERT_EQ(created.size(), 1u);
  ASSERT_EQ(created[0]["actions"].size(), 1u);
  EXPECT_EQ(created[0]["actions"][0]["forward"][0]["type"], "spawn");
  EXPECT_EQ(host->tools.active(), "select");
  const auto boxes = text_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const core::Entity box = boxes[0];

  // Editing begins as the select tool begins it on a double click.
  core::behavior_begin_editing(host->plugin_registry->behaviors, host->world, box, core::Vec2{});
  host->interaction.borrow_mut()->push_editing_entity(box);
  ASSERT_TRUE(host->replace_editing_text("Hello"));
  EXPECT_EQ(commits().size(), 1u);
  frame();
  frame();
  EXPECT_EQ(runs(box), std::vector<std::string>{"Hello"});

  const json step = host->history().undo_list().back();
  ASSERT_TRUE(host->apply_history(step, true));
  frame();
  EXPECT_EQ(ct::blocks_to_plain_text(host->world.get<ct::TextBoxContent>(box)->blocks), "");
  for (const auto& text : runs(box)) EXPECT_NE(text, "Hello");

  ASSERT_TRUE(host->apply_history(step, false));
  frame();
  EXPECT_EQ(runs(box), std::vector<std::string>{"Hello"});
}

// The box a text-tool click makes is open for typing at once: keys sent before any frame has laid it out
// land in order, with the caret after each.
TEST_F(TextBoard, KeysRightAfterATextToolClickLandInOrder) {
  host->activate_tool("text", json::object());
  kavelo::test::InputDriver driver(*host);
  driver.press(100.0f, 120.0f);
  driver.release(100.0f, 120.0f);
  driver.key_down("KeyП", "П");
  frame();
  for (const char* letter : {"р", "и"}) {
    driver.key_down("Key", letter);
    frame();
  }
  const auto boxes = text_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(ct::blocks_to_plain_text(host->world.get<ct::TextBoxContent>(boxes[0])->blocks), "При");
  EXPECT_EQ(runs(boxes[0]), std::vector<std::string>{"При"});
}

// Not text, but the same board: a shape drawn with the shape tool (stroked, so it carries its outline under
// the connectors' no-selection marker) is framed with its handles like any other element.
TEST_F(TextBoard, ADrawnShapeIsFramedWithItsHandles) {
  host->activate_tool("shape", json{{"shapeType", "rect"}});
  kavelo::test::InputDriver driver(*host);
  driver.press(100.0f, 120.0f);
  driver.move_to(180.0f, 170.0f);
  driver.release(180.0f, 170.0f);
  frame();
  frame();
  ASSERT_EQ(host->interaction.borrow()->selection.size(), 1u);
  std::vector<core::preview::SelectionFrame> frames;
  for (const auto& item : host->interaction.borrow()->preview_items) {
    if (const auto* shown = std::get_if<core::preview::SelectionFrame>(&item)) frames.push_back(*shown);
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].handle_mode, 0);  // corners and edge midpoints
  EXPECT_NEAR(frames[0].x1 - frames[0].x0, 80.0f, 0.01f);
  EXPECT_NEAR(frames[0].y1 - frames[0].y0, 50.0f, 0.01f);
}

}  // namespace
namespace {

// A resized shape whose fill changed afterwards, replayed as a board opening replays what the service holds:
// the fill change re-creates the shape's label, and the frames that lay the label out must leave the shape's
// resize alone.
TEST_F(TextBoard, AReplayedResizeAndRefillKeepTheShapeItsSize) {
  const std::string events = R"([
 {"components":[{"position":[-22.0,110.5],"rotation":0.0,"scale":[1.0,1.0],"type":"transform"},
   {"fill":null,"height":48.0,"shape":"rect","strokeColor":"#000000","strokeWidth":2.0,"type":"shape","width":80.0,
    "zIndex":101}],"entity":4295101675,"type":"spawn"},
 {"component":{"position":[-2.0,123.25],"rotation":0.0,"scale":[1.5,1.53125],"type":"transform"},"entity":4295101675,
  "type":"set_component"},
 {"component":{"alignment":"center","blocks":[{"spans":[{"text":""}],"type":"paragraph"}],"fill":"#FFC107",
   "fontSize":24.0,"padding":0.0,"position":[-2.0,123.25],"scale":[1.5,1.53125],"shape":"rect","size":[80.0,48.0],
   "stroke":{"color":"#000000","style":"solid","width":2.0},"textColor":"#191919","type":"shape",
   "verticalAlign":"middle","zIndex":101},"entity":4295101675,"type":"set_component"}
])";
  auto commands = core::world_commands_from_json(json::parse(events));
  ASSERT_TRUE(commands.has_value()) << commands.error();
  host->apply_commands(std::move(*commands));
  for (int i = 0; i < 3; ++i) frame();
  std::vector<core::Transform> shapes;
  for (auto [entity, transform] : host->world.query<const core::Transform>()) {
    if (host->world.world.has<core::Geometry>(entity)) shapes.push_back(transform);
  }
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].scale, (core::Vec2{1.5f, 1.53125f}));
  EXPECT_EQ(shapes[0].position, (core::Vec2{-2.0f, 123.25f}));
}

}  // namespace
