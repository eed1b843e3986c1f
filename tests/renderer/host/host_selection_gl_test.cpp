// A scene-built host with the shape element plug-in selects one rotated rectangle: the overlay draws the
// tilted selection frame, its handles and the rotation handle on headless GL.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/shape_element/shape_element_plugin.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "renderer/host/host_gl_fixture.hpp"

namespace quillmere::renderer {
namespace {

constexpr std::uint32_t selection_frame_width = 128;
constexpr std::uint32_t selection_frame_height = 128;

class HostSelectionGl : public test::HostGlTest {};

bool is_white(const kavelo::test::Rgba8& pixel) { return pixel.r > 250 && pixel.g > 250 && pixel.b > 250; }

// Whether any pixel within `radius` of (x, y) is drawn (not the white clear colour).
bool drawn_near(const gpu::TextureReadback& readback, int x, int y, int radius) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const int px = x + dx;
      const int py = y + dy;
      if (px < 0 || py < 0 || px >= static_cast<int>(selection_frame_width) || py >= static_cast<int>(selection_frame_height)) continue;
      if (!is_white(kavelo::test::pixel_at(readback, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)))) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(HostSelectionGl, SelectedRotatedShapeShowsItsFrameHandlesAndRotationHandle) {
  auto constructors = plugins::builtin::builtin_plugin_constructors();
  constructors.shape_element.elements = [](scene::PluginSet& set) {
    set.add_plugin(std::make_unique<plugins::shape_element::ShapeElementPlugin>(), nullptr);
  };
  build(constructors, selection_frame_width, selection_frame_height);
  ASSERT_TRUE(host_);

  // A 60 × 30 rectangle at the view's centre, turned by 0.5 rad.
  constexpr float rotation = 0.5f;
  const core::Entity shape = host_->world.spawn();
  ASSERT_TRUE(host_->world.insert_component(shape, core::Geometry{core::Geometry::rect, {60, 30, 0}}));
  ASSERT_TRUE(host_->world.insert_component(shape, core::BoundingBox{{-30, -15}, {30, 15}}));
  ASSERT_TRUE(host_->world.insert_component(shape, core::Transform{{0, 0}, {1, 1}, rotation, 0}));
  host_->select_single(shape);

  gpu::TextureReadback last;
  for (int frame = 0; frame < 2; ++frame) {
    auto target = make_target(selection_frame_width, selection_frame_height, gpu::TextureFormat::rgba8unorm);
    auto view = target->create_view();
    ASSERT_TRUE(view);
    clock_.advance(std::chrono::milliseconds(16));
    (void)host_->update(*view, selection_frame_width, selection_frame_height);
    last = read(target);
  }

  // The world origin sits at the view's centre; world y grows downwards as screen y does.
  const float cx = selection_frame_width / 2.0f;
  const float cy = selection_frame_height / 2.0f;
  const auto to_screen = [&](float x, float y) {
    return std::pair{static_cast<int>(std::lround(cx + x * std::cos(rotation) - y * std::sin(rotation))),
                     static_cast<int>(std::lround(cy + x * std::sin(rotation) + y * std::cos(rotation)))};
  };
  // Handles on the four rotated corners.
  for (const auto& [x, y] : {std::pair{-30.0f, -15.0f}, {30.0f, -15.0f}, {30.0f, 15.0f}, {-30.0f, 15.0f}}) {
    const auto [sx, sy] = to_screen(x, y);
    EXPECT_TRUE(drawn_near(last, sx, sy, 2)) << "corner " << x << "," << y << " at " << sx << "," << sy;
  }
  // The rotation handle is the one mark drawn well outside the frame and its corner handles.
  int outside = 0;
  for (std::uint32_t y = 0; y < selection_frame_height; ++y) {
    for (std::uint32_t x = 0; x < selection_frame_width; ++x) {
      if (is_white(kavelo::test::pixel_at(last, x, y))) continue;
      const float dx = static_cast<float>(x) - cx;
      const float dy = static_cast<float>(y) - cy;
      const float local_x = dx * std::cos(rotation) + dy * std::sin(rotation);
      const float local_y = -dx * std::sin(rotation) + dy * std::cos(rotation);
      if (std::abs(local_x) > 38.0f || std::abs(local_y) > 23.0f) ++outside;
    }
  }
  EXPECT_GT(outside, 10);
  // It sits 24 screen pixels out from the (min x, max y) corner along the frame's diagonal.
  const auto [corner_x, corner_y] = to_screen(-30.0f, 15.0f);
  const float offset = 24.0f * 0.70710677f;
  const int handle_x = static_cast<int>(std::lround(corner_x - offset * std::cos(rotation) - offset * std::sin(rotation)));
  const int handle_y = static_cast<int>(std::lround(corner_y - offset * std::sin(rotation) + offset * std::cos(rotation)));
  EXPECT_TRUE(drawn_near(last, handle_x, handle_y, 4)) << "rotation handle at " << handle_x << "," << handle_y;
  // The axis-aligned corners of the rotated box's bounding square stay empty: the frame is tilted.
  EXPECT_TRUE(is_white(kavelo::test::pixel_at(last, 2, 2)));
  EXPECT_TRUE(is_white(kavelo::test::pixel_at(last, selection_frame_width - 3, selection_frame_height - 3)));
  // The middle of the shape stays clear: no renderer draws the shape itself, only its selection chrome.
  EXPECT_TRUE(is_white(kavelo::test::pixel_at(last, static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy))));

  const auto image = kavelo::test::to_image(last);
  const auto artefact = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "host_selected_rotated_shape.png";
  std::filesystem::create_directories(artefact.parent_path());
  ASSERT_TRUE(kavelo::test::write_png(artefact, image));
  const auto matched = kavelo::test::match_golden(image, "renderer/host_selected_rotated_shape.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::renderer
