// The connector programs on headless GL, fed with hand-made records: one instanced draw per pipeline
// covers strokes of every pattern, curves of two resolutions, corners, caps, a label gap, a hairline, every
// arrow style and two handles. Compared with a golden picture and probed where a fault would show.

#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "connector_gl_scene.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"
#include "support/png_image.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using kavelo::test::channels_near;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::array<float, 4> ink_blue{0.1f, 0.2f, 0.7f, 1.0f};
constexpr std::array<float, 4> ink_red{0.8f, 0.1f, 0.1f, 1.0f};
constexpr std::array<float, 4> ink_green{0.1f, 0.6f, 0.2f, 1.0f};
constexpr std::array<float, 4> ink_purple{0.5f, 0.1f, 0.6f, 1.0f};
constexpr std::array<float, 4> ink_orange{0.9f, 0.5f, 0.0f, 1.0f};
constexpr std::array<float, 4> ink_black{0.0f, 0.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> ink_teal{0.0f, 0.5f, 0.5f, 1.0f};
constexpr std::array<float, 4> ink_grey{0.25f, 0.25f, 0.25f, 1.0f};
constexpr std::array<float, 4> ink_stroke{0.0f, 0.6f, 0.0f, 1.0f};
constexpr std::array<float, 4> ink_head{0.9f, 0.1f, 0.1f, 1.0f};

constexpr Rgba8 paper{255, 255, 255, 255};

LineInstance straight_instance(std::array<float, 2> a, std::array<float, 2> b, std::array<float, 4> color,
                               float thickness, float caps = 6.0f) {
  LineInstance instance;
  instance.p0 = a;
  instance.p1 = {a[0] + (b[0] - a[0]) * 0.33f, a[1] + (b[1] - a[1]) * 0.33f};
  instance.p2 = {a[0] + (b[0] - a[0]) * 0.66f, a[1] + (b[1] - a[1]) * 0.66f};
  instance.p3 = b;
  instance.color = color;
  instance.thickness = thickness;
  instance.segment_count = 1.0f;
  instance.caps_stroke = {caps, 0.0f};
  return instance;
}

LineInstance curve_instance(std::array<float, 2> p0, std::array<float, 2> p1, std::array<float, 2> p2,
                            std::array<float, 2> p3, float segment_count) {
  LineInstance instance;
  instance.p0 = p0;
  instance.p1 = p1;
  instance.p2 = p2;
  instance.p3 = p3;
  instance.color = ink_teal;
  instance.thickness = 2.0f;
  instance.segment_count = segment_count;
  instance.pattern_spacing = -1.0f;
  instance.caps_stroke = {6.0f, 0.0f};
  return instance;
}

LineInstance corner_instance(std::array<float, 2> at, core::Vec2 arriving, core::Vec2 leaving,
                             std::array<float, 4> color, float thickness) {
  LineInstance instance;
  instance.p0 = at;
  instance.p1 = {arriving.x, arriving.y};
  instance.p2 = {leaving.x, leaving.y};
  instance.color = color;
  instance.thickness = thickness;
  instance.arrow_mode = -1.0f;
  return instance;
}

core::Vec2 unit_of(core::Vec2 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y);
  return {v.x / l, v.y / l};
}

std::vector<LineInstance> scene_lines() {
  std::vector<LineInstance> lines;
  // Row at y 28: a solid stroke with flat anti-aliased ends, dashes of period 24 and of the default period.
  lines.push_back(straight_instance({20, 28}, {140, 28}, ink_blue, 6.0f));
  auto dashed = straight_instance({160, 28}, {330, 28}, ink_red, 4.0f);
  dashed.line_pattern = 1;
  dashed.pattern_spacing = 24.0f;
  lines.push_back(dashed);
  auto dashed_default = straight_instance({350, 28}, {490, 28}, ink_green, 3.0f);
  dashed_default.line_pattern = 1;
  lines.push_back(dashed_default);
  // Row at y 76: dots of the default period 18, a wave, a label gap across a stroke.
  auto dotted = straight_instance({20, 76}, {140, 76}, ink_purple, 6.0f);
  dotted.line_pattern = 2;
  lines.push_back(dotted);
  auto wavy = straight_instance({160, 76}, {330, 76}, ink_orange, 4.0f);
  wavy.line_pattern = 3;
  lines.push_back(wavy);
  auto gapped = straight_instance({350, 76}, {490, 76}, ink_black, 8.0f);
  gapped.gap_data = {420.0f, 76.0f, 12.0f, 20.0f};
  lines.push_back(gapped);
  // Arches: 60 sub-segments, and 3 in the same draw of 360 vertices.
  lines.push_back(curve_instance({10, 140}, {30, 100}, {80, 100}, {100, 140}, 60.0f));
  lines.push_back(curve_instance({160, 140}, {180, 100}, {230, 100}, {250, 140}, 3.0f));
  // Two flat-ended pieces whose outer notch the corner instance fills.
  const core::Vec2 in = unit_of({60, -40});
  const core::Vec2 out = unit_of({70, 40});
  lines.push_back(straight_instance({270, 150}, {330, 110}, ink_grey, 10.0f, 0.0f));
  lines.push_back(straight_instance({330, 110}, {400, 150}, ink_grey, 10.0f, 0.0f));
  lines.push_back(corner_instance({330, 110}, in, out, ink_grey, 10.0f));
  // A dashed corner whose phase lies in the gap half of its period: nothing.
  auto hidden_corner = corner_instance({470, 110}, {1, 0}, {0, 1}, ink_red, 8.0f);
  hidden_corner.line_pattern = 1;
  hidden_corner.pattern_offset = 72.0f;  // of the default period 96
  lines.push_back(hidden_corner);
  // A hairline through pixel centres.
  lines.push_back(straight_instance({420, 140.5f}, {500, 140.5f}, ink_black, 0.2f));
  // Round caps at both ends.
  lines.push_back(straight_instance({20, 175}, {130, 175}, ink_blue, 10.0f, 1.0f));
  // Strokes under their heads: clipped under a filled triangle, running to the tip of the open angle.
  auto under_triangle = straight_instance({20, 225}, {120, 225}, ink_stroke, 4.0f);
  under_triangle.arrow_mode = 1;
  under_triangle.arrow_dir_end = {1, 0};
  lines.push_back(under_triangle);
  auto under_angle = straight_instance({140, 225}, {240, 225}, ink_stroke, 4.0f);
  under_angle.arrow_mode = 1;
  under_angle.arrow_style = 1;
  lines.push_back(under_angle);
  return lines;
}

std::vector<ArrowInstance> scene_arrows() {
  std::vector<ArrowInstance> arrows;
  // The six styles and an unknown seventh, pointing right along y 175.
  const float tips[] = {200, 250, 300, 350, 400, 450, 495};
  for (int style = 0; style < 7; ++style) {
    arrows.push_back({{tips[style], 175}, {1, 0}, {0.1f, 0.1f, 0.1f, 1.0f}, 4.0f, float(style == 6 ? 7 : style)});
  }
  arrows.push_back({{120, 225}, {1, 0}, ink_head, 4.0f, 0.0f});
  arrows.push_back({{240, 225}, {1, 0}, ink_head, 4.0f, 1.0f});
  return arrows;
}

std::vector<HandleInstance> scene_handles() {
  HandleInstance ringed;
  ringed.center = {300, 225};
  ringed.radius = 8.0f;
  ringed.fill_color = {0, 0, 1, 1};
  ringed.border_color = {1, 0, 0, 1};
  ringed.border_width = 2.0f;
  HandleInstance all_border = ringed;
  all_border.center = {340, 225};
  all_border.border_width = 8.0f;
  return {ringed, all_border};
}

class ConnectorInstancesGl : public kavelo::test::ConnectorGlScene {
 protected:
  void SetUp() override {
    ConnectorGlScene::SetUp();
    if (HasFatalFailure()) return;
    lines_ = upload("test_line_instances", scene_lines());
    arrows_ = upload("test_arrow_instances", scene_arrows());
    handles_ = upload("test_handle_instances", scene_handles());
  }

  template <typename Instance>
  std::pair<std::shared_ptr<gpu::Buffer>, std::uint32_t> upload(const char* label, const std::vector<Instance>& list) {
    auto buffer = device_->create_buffer_init(label, gpu::BufferUsage::vertex,
                                              std::as_bytes(std::span<const Instance>(list)));
    EXPECT_TRUE(buffer) << buffer.error().message;
    return {buffer ? *buffer : nullptr, static_cast<std::uint32_t>(list.size())};
  }

  gpu::TextureReadback draw_scene() {
    return render([&](gpu::RenderPass& pass, renderer::DrawContext&) {
      const ConnectorGpuStore& store = *renderer_->board_store;
      pass.set_pipeline(store.line_pipeline);
      pass.set_bind_group(0, renderer_->camera_bind_group());
      pass.set_vertex_buffer(0, lines_.first);
      pass.draw(6 * 60, lines_.second, 0, 0);
      pass.set_pipeline(store.arrow_pipeline);
      pass.set_bind_group(0, renderer_->camera_bind_group());
      pass.set_vertex_buffer(0, arrows_.first);
      pass.draw(6, arrows_.second, 0, 0);
      pass.set_pipeline(renderer_->handle_pipeline());
      pass.set_bind_group(0, renderer_->camera_bind_group());
      pass.set_vertex_buffer(0, handles_.first);
      pass.draw(6, handles_.second, 0, 0);
    });
  }

  std::pair<std::shared_ptr<gpu::Buffer>, std::uint32_t> lines_;
  std::pair<std::shared_ptr<gpu::Buffer>, std::uint32_t> arrows_;
  std::pair<std::shared_ptr<gpu::Buffer>, std::uint32_t> handles_;
};

TEST_F(ConnectorInstancesGl, SceneMatchesTheGolden) {
  const auto picture = draw_scene();
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(picture), "connectors/instances.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

struct Probe {
  const char* what;
  std::uint32_t x;
  std::uint32_t y;
  // Whether the pixel must show ink (anything but the white paper) or stay paper.
  bool inked;
};

TEST_F(ConnectorInstancesGl, ProbesShowPatternsGapsCapsAndCorners) {
  const auto picture = draw_scene();
  const Probe probes[] = {
      {"inside the first dash (0..12 of period 24)", 166, 28, true},
      {"in the gap after it (12..24)", 178, 28, false},
      {"past the flat end of the solid stroke", 142, 28, false},
      {"on the first dot (centre 9 of period 18)", 29, 76, true},
      {"between two dots", 38, 76, false},
      {"in the label gap", 420, 76, false},
      {"just inside the label gap's edge", 410, 76, false},
      {"on the stroke before the label gap", 400, 76, true},
      {"on the 60-piece arch's true middle", 55, 110, true},
      {"where the true arch would be, for the 3-piece one", 205, 110, false},
      {"on the 3-piece arch's flat middle chord", 205, 113, true},
      {"in the outer notch the corner instance fills", 330, 106, true},
      {"on the dashed corner whose phase lies in a gap", 470, 110, false},
      {"inside a round cap", 133, 175, true},
      {"where the unknown arrow style would be", 490, 175, false},
  };
  for (const Probe& probe : probes) {
    const Rgba8 pixel = pixel_at(picture, probe.x, probe.y);
    if (probe.inked) {
      EXPECT_FALSE(channels_near(pixel, paper, 40)) << probe.what << ": " << pixel;
    } else {
      EXPECT_TRUE(channels_near(pixel, paper, 12)) << probe.what << ": " << pixel;
    }
  }
}

TEST_F(ConnectorInstancesGl, StrokesMeetTheirArrowHeadsAsTheStyleAsks) {
  const auto picture = draw_scene();
  // Beside the filled head's tip the stroke, clipped half a thickness under the head, must not show: only
  // the head's own anti-aliased red edge lies there, so red stays high.
  const Rgba8 beside_tip = pixel_at(picture, 118, 226);
  EXPECT_GT(beside_tip.r, 200) << beside_tip;
  // The open "angle" head clips nothing: the green stroke runs on between the chevron's arms.
  const Rgba8 under_chevron = pixel_at(picture, 228, 224);
  EXPECT_TRUE(channels_near(under_chevron, {0, 153, 0, 255}, 30)) << under_chevron;
}

TEST_F(ConnectorInstancesGl, HairlineIsAtLeastAPixelWideAndFaded) {
  const auto picture = draw_scene();
  // Thickness 0.2 at zoom 1 is drawn half a pixel each side, at 30 % of its alpha.
  const Rgba8 centre = pixel_at(picture, 460, 140);
  EXPECT_GE(centre.r, 170) << centre;
  EXPECT_LE(centre.r, 235) << centre;
}

TEST_F(ConnectorInstancesGl, HandlesShowTheirRingAndABorderAsWideAsTheRadiusHidesTheFill) {
  const auto picture = draw_scene();
  const Rgba8 fill = pixel_at(picture, 300, 225);
  EXPECT_TRUE(channels_near(fill, {0, 0, 255, 255}, 20)) << fill;
  const Rgba8 ring = pixel_at(picture, 306, 225);
  EXPECT_GT(ring.r, 200) << ring;
  EXPECT_LT(ring.b, 100) << ring;
  const Rgba8 border_only = pixel_at(picture, 340, 225);
  EXPECT_TRUE(channels_near(border_only, {255, 0, 0, 255}, 20)) << border_only;
}

TEST_F(ConnectorInstancesGl, OtherZoomsDrawTheSameRecordsWithoutNewInstances) {
  // Zoom 4 around the first dash: dash and gap land four times as wide, the edges stay sharp.
  look_at(scene_camera(4.0f, 172.0f, 28.0f));
  const auto close = draw_scene();
  // World x 160..172 is dash, 172..184 gap: on screen (x − 172)·4 + 256.
  EXPECT_FALSE(channels_near(pixel_at(close, 232, 128), paper, 40)) << pixel_at(close, 232, 128);
  EXPECT_TRUE(channels_near(pixel_at(close, 280, 128), paper, 12)) << pixel_at(close, 280, 128);
  EXPECT_TRUE(channels_near(pixel_at(close, 259, 128), paper, 12)) << "a sharp dash end " << pixel_at(close, 259, 128);
  // Half the thickness of 4 is 8 pixels across.
  EXPECT_FALSE(channels_near(pixel_at(close, 232, 134), paper, 40)) << pixel_at(close, 232, 134);
  EXPECT_TRUE(channels_near(pixel_at(close, 232, 138), paper, 12)) << pixel_at(close, 232, 138);

  // Zoom 0.5 around the scene's centre: the label gap still cuts the stroke.
  look_at(scene_camera(0.5f));
  const auto far = draw_scene();
  EXPECT_TRUE(channels_near(pixel_at(far, 338, 102), paper, 12)) << pixel_at(far, 338, 102);
  EXPECT_FALSE(channels_near(pixel_at(far, 328, 102), paper, 40)) << pixel_at(far, 328, 102);
}

}  // namespace
