// A board of 200 text elements opened with the built-in plug-in set on headless GL: the text renderer's
// start-up load fetches the fonts from a loopback asset server, the frames go through the frame loop, and
// once the fonts are in, three frames are drawn and compared with a golden.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/board_frame_gl.hpp"
#include "support/fonts/fixture_font_server.hpp"

namespace quillmere::plugins::builtin {
namespace {

using kavelo::test::pixel_at;

constexpr std::uint32_t text_frame_width = 512;
constexpr std::uint32_t text_frame_height = 288;
constexpr std::size_t text_count = 200;
constexpr std::size_t unlisted_font_index = 7;

constexpr std::uint64_t wire_id(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// Ten columns, twenty rows of short texts at 10 units; one of them asks for a font no configuration lists.
nlohmann::json text_snapshot() {
  using nlohmann::json;
  json entities = json::array();
  for (std::size_t i = 0; i < text_count; ++i) {
    const float x = -250.0f + 50.0f * static_cast<float>(i % 10);
    const float y = -130.0f + 14.0f * static_cast<float>(i / 10);
    const char* font = i == unlisted_font_index ? "comic-sans-ms" : "roboto";
    entities.push_back(json{
        {"id", wire_id(i + 1)},
        {"components",
         json::array({json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}},
                      // Bare glyph runs, as other kinds attach them: a stored element of kind "text-element"
                      // would be read as an editable text box instead.
                      json{{"type", "text-element.content"},
                           {"text", i % 2 == 0 ? "World" : "Привет"},
                           {"fontSize", 10.0f},
                           {"fontId", font},
                           {"bold", i % 5 == 4}}})}});
  }
  return json{{"entities", std::move(entities)}};
}

class TextBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  TextBoardGl()
      : BoardFrameGlTest("text-board", text_frame_width, text_frame_height,
                         renderer::Camera{.width = float(text_frame_width), .height = float(text_frame_height),
                                          .x = 0, .y = 0, .zoom = 1}) {}
};

TEST_F(TextBoardGl, TwoHundredTextsDrawnOnceTheFontsAreInAndThenFramesStop) {
  auto commands = scene::snapshot_to_commands(text_snapshot(), set_.components);
  ASSERT_TRUE(commands.has_value()) << commands.error();
  const std::size_t count = commands->size();
  const auto report = core::apply_remote_commands(world_, set_.components, std::move(*commands));
  ASSERT_EQ(report.applied, count);

  auto* text = dynamic_cast<plugins::text_element::TextElementRenderer*>(runtime_.find_renderer("text-element"));
  ASSERT_NE(text, nullptr);
  // The loads advance between frames as the fetches come back; frames are asked for while they run.
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    run_frame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
  ASSERT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";

  gpu::TextureReadback last;
  for (int frame = 0; frame < 3; ++frame) last = run_frame();
  EXPECT_FALSE(renderer::runtime_needs_redraw(runtime_));

  const auto unlisted = world_.entity_for_wire_id(wire_id(unlisted_font_index + 1));
  ASSERT_TRUE(unlisted.has_value());
  ASSERT_TRUE(text->sdf()->ranges.contains(*unlisted)) << "the unlisted font's text is drawn";
  EXPECT_EQ(text->sdf()->ranges.at(*unlisted).font.font_id, "roboto");
  EXPECT_EQ(text->prepared.size(), text_count);
  EXPECT_TRUE(text->waiting_for_font.empty());

  // Ink in the text's cell, none between the rows' cells and the target's edge.
  bool inked = false;
  for (std::uint32_t y = 10; y < 30 && !inked; ++y) {
    for (std::uint32_t x = 0; x < 40 && !inked; ++x) inked = pixel_at(last, x, y).r < 160;
  }
  EXPECT_TRUE(inked);
  const auto image = kavelo::test::to_image(last);
  const auto matched = kavelo::test::match_golden(image, "text/text_board_three_frames.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::builtin
