// Vote badges drawn on headless GL through the built-in plug-in set, as a board engine draws them: the voting
// system makes the badges, the shape and text renderers draw them. Two candidates of a running vote, one
// without votes ("+") and one with three ("3"), at zoom 1 and at zoom 2, each compared with a golden after a
// probe of the badge's width on screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "support/board_frame_gl.hpp"
#include "support/png_image.hpp"

namespace quillmere::plugins::voting {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using nlohmann::json;

constexpr std::uint32_t frame_width = 240;
constexpr std::uint32_t frame_height = 120;
constexpr float board_grey = 0.8f;

// The candidates are 40 × 40, centred at (100, 70) and (150, 70): their top-right corners are (120, 50) and
// (170, 50). At zoom 1 (view centre (120, 60)) world points lie on screen pixels and the badges are centred
// at (113, 57) and (163, 57); at zoom 2 (view centre (145, 55)) the corners come to (70, 50) and (170, 50) and
// the badges to (63, 57) and (163, 57).
class VotingBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  explicit VotingBoardGl(float zoom, float centre_x, float centre_y)
      : BoardFrameGlTest("voting-board", frame_width, frame_height,
                         renderer::Camera{.width = float(frame_width), .height = float(frame_height), .x = centre_x,
                                          .y = centre_y, .zoom = zoom},
                         renderer::ClearColor{board_grey, board_grey, board_grey, 1.0}, "digits"),
        zoom_(zoom) {}

  void place_vote() {
    for (const auto& [wire_id, x] : {std::pair{11u, 100.0f}, std::pair{12u, 150.0f}}) {
      const core::Entity entity = world_.local_entity_for_wire_id(wire_id);
      ASSERT_TRUE(world_.insert_component(entity, core::Transform{.position = {x, 70.0f}}));
      ASSERT_TRUE(world_.insert_component(entity, core::BoundingBox{{-20.0f, -20.0f}, {20.0f, 20.0f}}));
      ASSERT_TRUE(world_.insert_component(entity, core::ElementMarker{}));
    }
    world_.insert_resource(core::ViewZoom{zoom_});
    core::store_plugin_settings(world_, "voting",
                                json{{"status", "active"},
                                     {"myStatus", "joined"},
                                     {"votesPerParticipant", 5},
                                     {"myVotesUsed", 3},
                                     {"candidateIds", json::array({"11", "12"})},
                                     {"counts", json{{"12", 3}}}});
  }

  // Frames until the fonts have loaded and nothing is left to redraw, then one more.
  gpu::TextureReadback settled_frame() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      run_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(renderer::runtime_needs_redraw(runtime_));
    return run_frame();
  }

  float zoom_;
};

bool is_board(Rgba8 pixel) {
  // The board grey, or the badge's soft shadow on it, which only darkens.
  const int grey = static_cast<int>(board_grey * 255.0f + 0.5f);
  return pixel.r <= grey + 6 && pixel.g <= grey + 6 && pixel.b <= grey + 6 && std::abs(pixel.r - pixel.b) < 12;
}

// The width of the run of pixels that are not board, through (x, y) along the row.
std::uint32_t run_width(const gpu::TextureReadback& frame, std::uint32_t x, std::uint32_t y) {
  std::uint32_t left = x;
  while (left > 0 && !is_board(pixel_at(frame, left - 1, y))) --left;
  std::uint32_t right = x;
  while (right + 1 < frame_width && !is_board(pixel_at(frame, right + 1, y))) ++right;
  return right - left + 1;
}

bool bluish(Rgba8 pixel) { return pixel.b > pixel.r + 80 && pixel.b > pixel.g + 80; }

void expect_badges(const gpu::TextureReadback& frame, std::uint32_t plus_x, std::uint32_t three_x,
                   std::uint32_t centre_y) {
  // The accent badge's "3" is white on blue: blue just inside its rim, left of the digit.
  EXPECT_TRUE(bluish(pixel_at(frame, three_x - 8, centre_y)));
  // The white "+" badge: white beside its accent-coloured cross.
  const Rgba8 plus_fill = pixel_at(frame, plus_x - 8, centre_y - 8);
  EXPECT_GT(plus_fill.r, 240);
  EXPECT_TRUE(bluish(pixel_at(frame, plus_x, centre_y)) || bluish(pixel_at(frame, plus_x, centre_y - 1)))
      << "the cross crosses the badge's centre";
  const std::uint32_t width = run_width(frame, three_x - 8, centre_y - 3);
  EXPECT_GE(width, 25u) << "the badge is 26 pixels wide";
  EXPECT_LE(width, 27u) << "the badge is 26 pixels wide";
}

class VotingBoardGlZoomOne : public VotingBoardGl {
 protected:
  VotingBoardGlZoomOne() : VotingBoardGl(1.0f, 120.0f, 60.0f) {}
};

class VotingBoardGlZoomTwo : public VotingBoardGl {
 protected:
  VotingBoardGlZoomTwo() : VotingBoardGl(2.0f, 145.0f, 55.0f) {}
};

TEST_F(VotingBoardGlZoomOne, BadgesMatchGolden) {
  place_vote();
  if (HasFatalFailure()) return;
  const gpu::TextureReadback frame = settled_frame();
  expect_badges(frame, 113, 163, 57);
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "voting/badges_zoom1.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

TEST_F(VotingBoardGlZoomTwo, BadgesKeepTheirScreenSizeAndMatchGolden) {
  place_vote();
  if (HasFatalFailure()) return;
  const gpu::TextureReadback frame = settled_frame();
  expect_badges(frame, 63, 163, 57);
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "voting/badges_zoom2.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::voting
