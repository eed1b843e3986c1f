// A text element end to end on a board engine built from the built-in plug-in list: created with the text
// tool through pointer routing, typed into, laid out by the frames, undone and redone.

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fonts/published_store.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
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
    host->id_range.set_ordinal(3);
    frame();
    kavelo::testing::publish_synthetic_store(host->world);
    host->camera.x = 640.0f;
    host->camera.y = 360.0f;
    host->camera.zoom = 1.0f;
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

  const json step = host->undo_list.back();
  ASSERT_TRUE(host->apply_history(step, true));
  frame();
  EXPECT_EQ(ct::blocks_to_plain_text(host->world.get<ct::TextBoxContent>(box)->blocks), "");
  for (const auto& text : runs(box)) EXPECT_NE(text, "Hello");

  ASSERT_TRUE(host->apply_history(step, false));
  frame();
  EXPECT_EQ(runs(box), std::vector<std::string>{"Hello"});
}

}  // namespace
