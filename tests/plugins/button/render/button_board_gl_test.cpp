// The demo board's three buttons (icon and label, label only, icon only) drawn on headless GL through the
// built-in plug-in set: the button renderer keeps them laid out, the shape renderer draws the bodies and
// shadows, the text renderer the labels. The labels use the fixture fonts' letters ("Привет, World"); the
// atlas is not served here, so no icon is drawn and the image stays the same whatever the icon renderer
// does. Probes of the body colour, the shadow below and the label's place right of the icon, a golden, and
// the hover colour coming and going through the frame loop.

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
#include "quillmere/plugins/button/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "support/board_frame_gl.hpp"

namespace quillmere::plugins::button {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using nlohmann::json;

constexpr std::uint32_t frame_width = 440;
constexpr std::uint32_t frame_height = 120;

json buttons() {
  return json::array({
      json{{"type", "button"}, {"x", -150.0}, {"y", 0.0}, {"width", 140.0}, {"height", 44.0}, {"cornerRadius", 10.0},
           {"color", "#1E88E5"}, {"hoverColor", "#1565C0"}, {"textColor", "#FFFFFF"}, {"fontSize", 16.0},
           {"icon", "media-playback-start"}, {"iconAtlas", "/assets/svg/icons.atlas"}, {"label", "Привет"}},
      json{{"type", "button"}, {"x", 20.0}, {"y", 0.0}, {"width", 120.0}, {"height", 44.0}, {"label", "World"},
           {"fontSize", 16.0}},
      json{{"type", "button"}, {"x", 150.0}, {"y", 0.0}, {"width", 44.0}, {"height", 44.0},
           {"icon", "media-playback-start"}, {"iconAtlas", "/assets/svg/icons.atlas"}},
  });
}

class ButtonBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  ButtonBoardGl()
      : BoardFrameGlTest("button-board", frame_width, frame_height,
                         renderer::Camera{.width = float(frame_width), .height = float(frame_height), .x = 0, .y = 0,
                                          .zoom = 1},
                         renderer::ClearColor{0.8, 0.8, 0.8, 1.0}) {}

  void place_buttons() {
    for (const json& button : buttons()) {
      const core::Entity entity = world_.fresh_entity_id();
      placed_.push_back(entity);
      ASSERT_TRUE(core::apply_world_command(
          world_, set_.components, core::WorldCommand{core::WorldCommand::Spawn{entity, std::vector<json>{button}}}));
    }
  }

  // Frames until the runtime asks for no more (the fonts arrive), then one more.
  gpu::TextureReadback settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      run_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(renderer::runtime_needs_redraw(runtime_));
    return run_frame();
  }

  // The pixel under a point of the world (the camera's centre is the frame's).
  static Rgba8 at(const gpu::TextureReadback& frame, float x, float y) {
    return pixel_at(frame, static_cast<std::uint32_t>(frame_width / 2.0f + x),
                    static_cast<std::uint32_t>(frame_height / 2.0f + y));
  }

  float child_x(core::Entity child) const { return world_.get<core::Transform>(child)->position.x; }

  std::vector<core::Entity> placed_;
};

::testing::AssertionResult near_colour(Rgba8 pixel, int r, int g, int b, int tolerance) {
  if (std::abs(pixel.r - r) <= tolerance && std::abs(pixel.g - g) <= tolerance && std::abs(pixel.b - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << pixel << " is not within " << tolerance << " of " << r << "," << g << "," << b;
}

TEST_F(ButtonBoardGl, TheDemoButtonsShowBodyShadowAndCentredContent) {
  place_buttons();
  if (HasFatalFailure()) return;
  const gpu::TextureReadback frame = settle();

  EXPECT_TRUE(near_colour(at(frame, -150.0f - 60.0f, 0.0f), 0x1E, 0x88, 0xE5, 6)) << "the blue body";
  EXPECT_TRUE(near_colour(at(frame, 20.0f - 50.0f, 0.0f), 255, 255, 255, 4)) << "the white body";
  EXPECT_TRUE(near_colour(at(frame, 0.0f, -50.0f), 204, 204, 204, 2)) << "the board between the buttons";
  // The soft shadow lies under the bottom edge (offset 1 down), not over the top one.
  const Rgba8 below = at(frame, 20.0f, 23.5f);
  const Rgba8 above = at(frame, 20.0f, -24.5f);
  EXPECT_LT(below.r, 202) << below;
  EXPECT_LT(below.r, above.r) << below << " below, " << above << " above";

  // The icon sits left of the label, and the label's white letters lie right of the icon's place.
  const ButtonConfig first = *world_.get<ButtonConfig>(placed_[0]);
  ASSERT_TRUE(first.icon_entity && first.label_entity);
  const float icon_x = child_x(*first.icon_entity);
  const float label_x = child_x(*first.label_entity);
  EXPECT_LT(icon_x, label_x);
  int leftmost_ink = frame_width;
  for (int x = 0; x < int(frame_width); ++x) {
    const Rgba8 pixel = pixel_at(frame, std::uint32_t(x), frame_height / 2);
    if (x < frame_width / 2.0f - 150.0f + 70.0f && near_colour(pixel, 255, 255, 255, 60)) {
      leftmost_ink = std::min(leftmost_ink, x);
    }
  }
  EXPECT_GT(leftmost_ink, frame_width / 2.0f - 150.0f + icon_x + 8.0f) << "letters start right of the icon";
  EXPECT_LT(leftmost_ink, frame_width / 2.0f - 150.0f + label_x) << "the label is drawn";

  // The label alone is centred on its button both ways: its dark letters span about as far left of the
  // centre as right of it, and as far above the centre line as below.
  int ink_left = frame_width, ink_right = -1, ink_top = frame_height, ink_bottom = -1;
  for (int y = int(frame_height / 2) - 20; y < int(frame_height / 2) + 20; ++y) {
    for (int x = int(frame_width / 2) + 20 - 58; x < int(frame_width / 2) + 20 + 58; ++x) {
      if (pixel_at(frame, std::uint32_t(x), std::uint32_t(y)).r < 150) {
        ink_left = std::min(ink_left, x), ink_right = std::max(ink_right, x);
        ink_top = std::min(ink_top, y), ink_bottom = std::max(ink_bottom, y);
      }
    }
  }
  ASSERT_GE(ink_right, 0) << "the second label is drawn";
  EXPECT_NEAR((ink_left + ink_right) / 2.0f, frame_width / 2.0f + 20.0f, 3.0f) << ink_left << ".." << ink_right;
  EXPECT_NEAR((ink_top + ink_bottom) / 2.0f, frame_height / 2.0f, 3.0f) << ink_top << ".." << ink_bottom;

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "button/demo_buttons.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(ButtonBoardGl, TheHoverColourComesAndGoesWithThePointer) {
  place_buttons();
  if (HasFatalFailure()) return;
  (void)settle();
  world_.resource_mut<renderer::HoverState>()->hovered = placed_[1];
  EXPECT_TRUE(near_colour(at(run_frame(), 20.0f - 50.0f, 0.0f), 240, 240, 240, 2)) << "hovered";
  world_.resource_mut<renderer::HoverState>()->hovered = placed_[0];
  const gpu::TextureReadback moved = run_frame();
  EXPECT_TRUE(near_colour(at(moved, 20.0f - 50.0f, 0.0f), 255, 255, 255, 2)) << "left";
  EXPECT_TRUE(near_colour(at(moved, -150.0f - 60.0f, 0.0f), 0x15, 0x65, 0xC0, 6)) << "the other one hovered";
  world_.resource_mut<renderer::HoverState>()->hovered = std::nullopt;
  EXPECT_TRUE(near_colour(at(run_frame(), -150.0f - 60.0f, 0.0f), 0x1E, 0x88, 0xE5, 6)) << "nothing hovered";
}

}  // namespace
}  // namespace quillmere::plugins::button
