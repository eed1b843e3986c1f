// Three task cards like the demo board's (one with a status, dates, an assignee and two tags, one pinned
// shorter than its long title, one plain), drawn on headless GL through the built-in plug-in set: the task-card
// renderer makes the children, the shape and text renderers draw them. Compared with a golden after probes
// of the white panel, the card colour's strip, the status badge and a chip.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "render/card_part.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/board_frame_gl.hpp"

namespace quillmere::plugins::task_card {
namespace {

using kavelo::test::pixel_at;
using nlohmann::json;

// With the camera at the origin and zoom 1, a world point maps to a pixel by adding half the
// frame, 560 across and 110 down. Cards 340 wide centred at -360, 0 and 360 cover -530 to 530,
// which leaves 20 between neighbours and 30 at the sides. A card 168 high leaves 26 above and
// below it.
constexpr std::uint32_t frame_width = 1120;
constexpr std::uint32_t frame_height = 220;

// Only the fixture fonts' letters ("Привет, World") are drawn.
json cards() {
  // The order counts: the probes in the test take the first card, the one with a status and tags.
  // The second card's height and collapsedHeight are both 60, so its long title has to fit a short
  // panel.
  return json::array({
      json{{"type", "task-card"}, {"title", "Привет World"}, {"color", "#4C6FFF"}, {"status", "s1"},
           {"statusLabel", "Привет"}, {"statusColor", "#F59E0B"}, {"assignee", "u1"}, {"assigneeName", "привет world"},
           {"assigneeColor", "#22C55E"}, {"startDate", "2026-12-14"}, {"endDate", "2026-12-18"},
           {"tags", json::array({json{{"id", "t1"}, {"label", "World"}, {"color", "#A855F7"}},
                                 json{{"id", "t2"}, {"label", "ветер"}, {"color", "#0EA5E9"}}})},
           {"width", 340.0}, {"height", 168.0}, {"titleFontSize", 17.0}, {"x", -360.0}, {"y", 0.0}},
      json{{"type", "task-card"},
           {"title", "Привет World привет world привет world привет world привет world привет world привет"},
           {"color", "#EC4899"}, {"width", 340.0}, {"height", 60.0}, {"collapsedHeight", 60.0},
           {"titleFontSize", 17.0}, {"x", 0.0}, {"y", 0.0}},
      json{{"type", "task-card"}, {"title", "World"}, {"color", "#14B8A6"}, {"width", 340.0}, {"height", 168.0},
           {"titleFontSize", 17.0}, {"x", 360.0}, {"y", 0.0}},
  });
}

class TaskCardBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  // The arithmetic in at() depends on this camera; another position or zoom would move the probes
  // off their parts. The clear colour is grey so that bare background is not mistaken for a white
  // panel.
  TaskCardBoardGl()
      : BoardFrameGlTest("task-card-board", frame_width, frame_height,
                         renderer::Camera{.width = float(frame_width), .height = float(frame_height),
                                          .x = 0, .y = 0, .zoom = 1},
                         renderer::ClearColor{0.8, 0.8, 0.8, 1.0}) {}

  // The fatal assertion below leaves this helper but not the test that called it, so the caller
  // has to check HasFatalFailure() before it goes on.
  void place_cards() {
    for (const json& card : cards()) {
      // The id is reserved first because the spawn command names the entity it creates, and the
      // probes need that same id later.
      const core::Entity entity = world_.fresh_entity_id();
      placed_.push_back(entity);
      // The card goes in as JSON through the registered components, so its fields are decoded from
      // the text forms given in cards() and not set directly on a struct.
      const auto applied = core::apply_world_command(
          world_, set_.components, core::WorldCommand{core::WorldCommand::Spawn{entity, std::vector<json>{card}}});
      ASSERT_TRUE(applied);
    }
  }

  // The pixel under a point of a card's own frame.
  kavelo::test::Rgba8 at(const gpu::TextureReadback& frame, core::Entity card, float x, float y) const {
    // The card's position is its centre, so offsets run from there. For the first card, (60, -10)
    // gives pixel x 560 - 360 + 60 = 260 and y 110 + 0 - 10 = 100. The cast drops the fraction,
    // and the sum must stay inside the frame because a negative one has no valid unsigned value.
    const auto transform = world_.get<core::Transform>(card);
    return pixel_at(frame, static_cast<std::uint32_t>(frame_width / 2.0f + transform->position.x + x),
                    static_cast<std::uint32_t>(frame_height / 2.0f + transform->position.y + y));
  }

  // The centre of a card's part, in the card's frame.
  core::Vec2 part_centre(core::Entity card, std::uint8_t code) const {
    // The parts are entities of their own, tied to the card by the owner and part code stored on
    // them. They exist once frames have run, so call this after the drawing loop.
    for (auto [entity, owned] : world_.query<const TaskCardOwned>()) {
      if (owned.card == card && owned.part == code) return world_.get<core::Transform>(entity)->position;
    }
    // A missing part fails the test without stopping it; the caller then goes on with the card's
    // centre as the position.
    ADD_FAILURE() << "no part " << int(code);
    return {};
  }

  std::vector<core::Entity> placed_;
};

// Compares channel by channel and ignores alpha. With the default tolerance a red of 0x4C, which
// is 76, accepts 52 to 100.
bool near_colour(const kavelo::test::Rgba8& pixel, int r, int g, int b, int tolerance = 24) {
  return std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance;
}

TEST_F(TaskCardBoardGl, TheCardsShowTheirPanelsBadgesAndChips) {
  place_cards();
  // Without this return a card that failed to spawn would still lead to the probes below.
  if (HasFatalFailure()) return;
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Drawing may take several frames to settle, so this runs until the runtime asks for no further
  // redraw. The deadline turns a scene that never settles into a failure instead of a hang, and
  // the short sleep keeps the loop from spinning.
  do {
    run_frame();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
  // The loop can also end by running out of time, so this tells a settled scene from a timeout
  // before pixels are read.
  ASSERT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";
  // The loop throws its readbacks away; this extra frame is drawn after the scene has settled and
  // serves both the probes and the golden.
  const gpu::TextureReadback last = run_frame();

  const core::Entity first = placed_[0];
  const auto panel = at(last, first, 60.0f, -10.0f);
  // The tolerance here is 6 and not the default 24, so a tinted or grey panel does not pass as
  // white.
  EXPECT_TRUE(near_colour(panel, 255, 255, 255, 6)) << "the white panel: " << int(panel.r) << "," << int(panel.g);
  // The card's left edge is at -170, half of 340, so this point lies 1.5 inside it. It falls at
  // 31.5 in the frame and reads pixel column 31.
  const auto strip = at(last, first, -168.5f, 0.0f);
  EXPECT_TRUE(near_colour(strip, 0x4C, 0x6F, 0xFF)) << "the card colour's strip: " << int(strip.r) << ","
                                                   << int(strip.g) << "," << int(strip.b);
  // The badge's place comes from the layout, so it is looked up from its part instead of being
  // written here as a number.
  const core::Vec2 status = part_centre(first, part_code(CardPart::status_background));
  const auto badge = at(last, first, status.x - 12.0f, status.y);
  EXPECT_TRUE(near_colour(badge, 0xF5, 0x9E, 0x0B)) << "the status badge: " << int(badge.r) << "," << int(badge.g)
                                                   << "," << int(badge.b);
  // Chips count from zero in the order of the card's tags, so this is the "World" tag with the
  // colour #A855F7.
  const core::Vec2 chip = part_centre(first, tag_chip_background(0));
  const auto chip_pixel = at(last, first, chip.x - 13.0f, chip.y);
  EXPECT_TRUE(near_colour(chip_pixel, 0xA8, 0x55, 0xF7)) << "the first chip: " << int(chip_pixel.r) << ","
                                                        << int(chip_pixel.g) << "," << int(chip_pixel.b);

  // The golden covers what the probes do not sample. The probes come first so that a failure names
  // the part that is wrong, not just a differing image.
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(last), "task_card/cards.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::task_card
