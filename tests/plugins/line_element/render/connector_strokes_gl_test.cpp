// Connectors drawn on headless GL through the store: lines of every pattern, every arrow style at both
// ends, a curve, rounded and sharp dashed polylines and a closed square, then the tool previews. Compared
// with a golden picture and probed at a miter, between two dots and on a preview's outline.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "connector_gl_scene.hpp"
#include "quillmere/core/components/line_pattern.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/plugins/line_element/render/stroke_segment.hpp"
#include "support/png_image.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Vec2;
using kavelo::test::channels_near;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// The probes compare against this white: a pixel close to it counts as bare board, one far from it
// as ink.
constexpr Rgba8 strokes_paper{255, 255, 255, 255};

// The spacing is worked out here from the pattern and the thickness, so no caller can pass a
// period that disagrees with the stroke's width. A dotted line (pattern 2) of thickness 4 gets a
// period of 12, which the dot probes below rely on.
core::LineGeometry line_from(Vec2 start, Vec2 end, utils::Color color, float thickness, std::uint32_t pattern = 0) {
  core::LineGeometry line;
  line.start = start;
  line.end = end;
  line.color = color;
  line.thickness = thickness;
  line.pattern = pattern;
  line.pattern_spacing = core::pattern_spacing_for(pattern, thickness);
  return line;
}

// Leaves the handles unset, so the corners are joined by straight runs and `joint` decides how
// they look. A path that should close has to repeat its first point, as the square in SetUp does.
core::PolylineGeometry polyline_from(std::vector<Vec2> points, utils::Color color, float thickness,
                                     std::uint32_t pattern, core::LineJoint joint) {
  core::PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.color = color;
  polyline.thickness = thickness;
  polyline.pattern = pattern;
  polyline.dash_spacing = core::pattern_spacing_for(pattern, thickness);
  polyline.joint = joint;
  return polyline;
}

// Spreads the points evenly over `sweep` radians, starting at the rightmost one. A closed ring of
// 24 steps gets 24 points; the open half turn of 12 steps gets 13, running from (345, 205) through
// larger y to (295, 205).
core::PolylinePreview ring(Vec2 centre, float radius, int steps, float sweep, bool closed) {
  core::PolylinePreview preview;
  for (int i = 0; i <= steps; ++i) {
    // After a full turn the last point would fall on the first again; the closed flag already
    // joins the ends, so it is left out.
    if (closed && i == steps) break;
    const float angle = sweep * float(i) / float(steps);
    preview.points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  preview.color = {0.1f, 0.55f, 0.25f, 1.0f};
  preview.width = 2.0f;
  preview.closed = closed;
  return preview;
}

// SetUp puts the connectors straight into the renderer's board store and the previews into the
// interaction state, without a world or a call to prepare. draw_board then does the upload and
// drives the two draw calls, so a test only chooses whether the previews are drawn.
class ConnectorStrokesGl : public kavelo::test::ConnectorGlScene {
 protected:
  void SetUp() override {
    ConnectorGlScene::SetUp();
    // A fatal failure in the base set-up returns only from that function. Without this check the
    // code below would go on to use a renderer that may not exist.
    if (HasFatalFailure()) return;
    const utils::Color ink{0.15f, 0.2f, 0.6f, 1.0f};
    const utils::Color dark{0.1f, 0.1f, 0.1f, 1.0f};
    add_line(line_from({20, 30}, {120, 30}, ink, 4.0f));
    add_line(line_from({140, 30}, {240, 30}, {0.8f, 0.15f, 0.1f, 1.0f}, 3.0f, 1));
    add_line(line_from({260, 30}, {360, 30}, {0.5f, 0.1f, 0.6f, 1.0f}, 4.0f, 2));
    add_line(line_from({380, 30}, {490, 30}, {0.9f, 0.5f, 0.0f, 1.0f}, 3.0f, 3));
    // Each arrow is 65 long and starts 83 after the one before: style 0 spans x 14 to 79 and style
    // 5 spans 429 to 494, so the heads of neighbours stay 18 apart.
    for (std::uint32_t style = 0; style < 6; ++style) {
      auto headed = line_from({14 + 83.0f * float(style), 75}, {79 + 83.0f * float(style), 75}, dark, 2.5f);
      headed.arrow = 3;
      headed.arrow_style = style;
      add_line(headed);
    }
    auto arch = line_from({20, 160}, {130, 160}, {0.0f, 0.5f, 0.5f, 1.0f}, 3.0f);
    // Both control points must be set for the line to count as curved; add_line tests the two
    // together.
    arch.ctrl1 = Vec2{40, 100};
    arch.ctrl2 = Vec2{110, 100};
    arch.arrow = 1;
    add_line(arch);
    add_polyline(polyline_from({{160, 160}, {200, 110}, {240, 160}, {280, 110}}, {0.8f, 0.3f, 0.1f, 1.0f}, 3.0f, 1,
                               core::LineJoint::Rounded));
    // At the corner (340, 110) the half angle between the arms has a sine of about 0.62, so with a
    // half thickness of 3 the miter reaches about 4.8 above the corner, to y 105.2. That is why
    // the probe at y 107 finds ink.
    add_polyline(polyline_from({{300, 160}, {340, 110}, {380, 160}, {420, 110}}, {0.3f, 0.3f, 0.3f, 1.0f}, 6.0f, 1,
                               core::LineJoint::Sharp));
    add_polyline(polyline_from({{440, 115}, {490, 115}, {490, 165}, {440, 165}, {440, 115}}, ink, 4.0f, 0,
                               core::LineJoint::Sharp));

    core::PolylinePreview rectangle;
    // Four corners without repeating the first, since `closed` supplies the last edge. The board's
    // square above does it the other way, by naming its first corner twice.
    rectangle.points = {{20, 190}, {140, 190}, {140, 245}, {20, 245}};
    rectangle.color = {0.05f, 0.6f, 1.0f, 1.0f};
    rectangle.width = 2.0f;
    rectangle.closed = true;
    core::set_polyline_preview(interaction_, rectangle);
    // The list is kept beside the single preview set above, not in place of it, which makes three
    // preview polylines in all.
    core::set_polyline_preview_list(
        interaction_, core::PolylinePreviewList{{ring({220, 218}, 25, 24, 2 * 3.14159265f, true),
                                                 ring({320, 205}, 25, 12, 3.14159265f, false)}});
  }

  // Files the segment's id under a made-up entity, because the draw items in draw_board name
  // entities and the renderer needs this map to find their segments.
  void add_line(const core::LineGeometry& line) {
    StrokeSegment segment = line_geometry_segment(line);
    // A negative period marks a curve, the same sign polyline_to_world gives a polyline with
    // handles. A straight line keeps its period positive.
    segment.pattern_spacing = line.ctrl1 && line.ctrl2 ? -line.pattern_spacing : line.pattern_spacing;
    const core::Entity entity{next_entity_++, 1};
    renderer_->segment_ids_by_entity[entity].push_back(segment.id);
    renderer_->board_store->push_segment(segment);
    entities_.push_back(entity);
  }

  // One polyline can yield several segments. The builder returns positions in the store, and they
  // are turned into ids here because a position shifts when an earlier segment is removed while an
  // id does not.
  void add_polyline(const core::PolylineGeometry& polyline) {
    ConnectorGpuStore& store = *renderer_->board_store;
    const core::Entity entity{next_entity_++, 1};
    for (const std::size_t index : build_polyline_segments(store, polyline_stroke_from_geometry(polyline))) {
      renderer_->segment_ids_by_entity[entity].push_back(store.segments[index].id);
    }
    entities_.push_back(entity);
  }

  // The zoom and the upload come before the pass, since prepare is not run here to do the upload.
  // It can be called repeatedly in one test: it neither adds to nor clears the connectors from
  // SetUp.
  gpu::TextureReadback draw_board(bool with_previews) {
    ConnectorGpuStore& store = *renderer_->board_store;
    store.zoom = camera_.zoom;
    auto uploaded = store.upload(*device_, *device_->queue());
    EXPECT_TRUE(uploaded) << uploaded.error().message;
    return render([&](gpu::RenderPass&, renderer::DrawContext& draw_context) {
      draw_context.interaction = &interaction_;
      renderer::DrawGroup group;
      group.renderer = "line-element";
      // Items follow the order in which the connectors were added, so every picture stacks them
      // alike.
      for (const core::Entity entity : entities_) {
        group.items.push_back(renderer::DrawItem{.entity = entity, .renderer = "line-element"});
      }
      renderer_->draw(render_context_, group, draw_context);
      // Comes after the board so that previews lie on top, and finds them through the interaction
      // pointer set on the draw context above.
      if (with_previews) renderer_->draw_preview(render_context_, draw_context);
    });
  }

  core::InteractionState interaction_;
  std::vector<core::Entity> entities_;
  std::uint32_t next_entity_ = 1;
};

// The count of 5 is two board draws plus three previews: the rectangle, the closed ring and the
// open arc. Adding a preview to SetUp changes both this number and the golden picture.
TEST_F(ConnectorStrokesGl, BoardAndPreviewsMatchTheGolden) {
  const auto picture = draw_board(true);
  auto matched = kavelo::test::match_golden(kavelo::test::to_image(picture), "connectors/strokes.png", 8);
  EXPECT_TRUE(matched) << matched.error();
  EXPECT_EQ(draw_counter_, 5u);  // board lines and arrows, then one line draw per preview polyline
}

TEST_F(ConnectorStrokesGl, ProbesFindTheMiterTheDotGapsAndThePreviewOutline) {
  const auto picture = draw_board(true);
  struct StrokesProbe {
    const char* what;
    std::uint32_t x;
    std::uint32_t y;
    bool inked;
  };
  // The dotted line starts at x 260, so its first two dots are centred on 266 and 278 and the
  // middle of the gap is 272. The ring's rightmost point is 220 + 25 = 245.
  const StrokesProbe probes[] = {
      {"in the sharp dashed polyline's miter above its corner", 340, 107, true},
      {"on a dot (period 12, first centre at 6)", 266, 30, true},
      {"between two dots", 272, 30, false},
      {"on the closed rectangle preview's top edge", 80, 190, true},
      {"inside the rectangle preview", 80, 218, false},
      {"on the closed ring's rightmost point", 245, 218, true},
      {"on the closed square's closing corner", 440, 115, true},
      {"inside the closed square", 465, 140, false},
  };
  for (const StrokesProbe& probe : probes) {
    const Rgba8 pixel = pixel_at(picture, probe.x, probe.y);
    // The two tolerances differ on purpose: ink must be more than 40 away from paper, a blank must
    // be within 12. A faint, half covered pixel passes neither check.
    if (probe.inked) {
      EXPECT_FALSE(channels_near(pixel, strokes_paper, 40)) << probe.what << ": " << pixel;
    } else {
      EXPECT_TRUE(channels_near(pixel, strokes_paper, 12)) << probe.what << ": " << pixel;
    }
  }
  // The preview's segments were drawn and removed again; the board keeps its own.
  std::size_t board_segments = 0;
  for (const auto& [entity, ids] : renderer_->segment_ids_by_entity) board_segments += ids.size();
  EXPECT_EQ(renderer_->board_store->segments.size(), board_segments);
}

// The lowest connector, the square, ends near y 167 and the highest preview, the rectangle, begins
// near y 189, so the first 180 rows hold the board alone. Both pictures come from the same store,
// drawn first without and then with the previews.
TEST_F(ConnectorStrokesGl, PreviewsLeaveTheBoardDrawingAsItWas) {
  const auto without = draw_board(false);
  const auto with = draw_board(true);
  // The connectors' rows above the previews are the same pixel for pixel.
  for (std::uint32_t y = 0; y < 180; ++y) {
    for (std::uint32_t x = 0; x < scene_width; ++x) {
      // An assertion rather than an expectation, so a mismatch reports its first pixel and stops
      // instead of printing one line per pixel.
      ASSERT_EQ(pixel_at(without, x, y), pixel_at(with, x, y)) << x << ", " << y;
    }
  }
}

}  // namespace
