/*
 * Checks, without a GPU device, how preview items become the instances the overlay draws. build()
 * passes items, a camera and an entity box lookup to build_preview_instances(), which sorts the
 * result into a lower list, an upper list and a list of icons. Tests read these by index, so the
 * order of instances within a shape matters: a selection frame emits its four edges before its
 * handles. Coordinates are in world units for frames and marquees but in screen pixels for dashes
 * and icons. Entity outline boxes and laser head dots are also tested through their own functions.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/overlay/render/laser_beams.hpp"
#include "quillmere/plugins/overlay/render/overlay_geometry.hpp"

namespace quillmere::plugins::overlay {
namespace {

namespace preview = core::preview;

// Starts from empty lists on every call. With the default lookup no entity boxes are supplied, so
// a test that expects outlines has to pass its own.
OverlayLists build(const std::vector<core::PreviewItem>& items, const renderer::Camera& camera = {},
                   const EntityBoxLookup& boxes = {}) {
  OverlayLists out;
  build_preview_instances(items, camera, boxes, out);
  return out;
}

// shape_type is stored as a float in the instance, so the enum value is converted before
// comparing; each match adds 1.
std::size_t count_shape(const std::vector<OverlayInstance>& list, OverlayShape shape) {
  std::size_t n = 0;
  for (const auto& instance : list) n += instance.shape_type == static_cast<float>(shape);
  return n;
}

TEST(SelectionFrame, HandleCountsPerMode) {
  struct Case {
    std::uint8_t mode;
    std::size_t handles;
  };
  // The mode affects the handles alone: the four edges remain in mode 3, where no handle is left.
  // Tests below use mode 3 to look at edges in isolation.
  for (const Case c : {Case{0, 8}, Case{1, 4}, Case{2, 4}, Case{3, 0}}) {
    preview::SelectionFrame frame;
    frame.handle_mode = c.mode;
    frame.x0 = 10, frame.y0 = 20, frame.x1 = 110, frame.y1 = 70;
    const auto lists = build({frame});
    EXPECT_EQ(count_shape(lists.upper, OverlayShape::circle), c.handles) << "mode " << int(c.mode);
    EXPECT_EQ(count_shape(lists.upper, OverlayShape::world_line), 4u) << "mode " << int(c.mode);
    EXPECT_TRUE(lists.icons.empty());
    EXPECT_TRUE(lists.lower.empty());
  }
}

TEST(SelectionFrame, HandlesSitAtCornersThenMidpointsInBlueAndWhite) {
  preview::SelectionFrame frame;
  frame.x0 = 0, frame.y0 = 0, frame.x1 = 100, frame.y1 = 50;
  const auto lists = build({frame});
  ASSERT_EQ(lists.upper.size(), 12u);
  // Corners run clockwise on screen from (x0, y0), followed by the midpoints of the top, right,
  // bottom and left edges.
  const std::vector<std::array<float, 2>> expected = {{0, 0},   {100, 0}, {100, 50}, {0, 50},
                                                      {50, 0}, {100, 25}, {50, 50},  {0, 25}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // Skips the four edges at the front of the list.
    const auto& handle = lists.upper[4 + k];
    EXPECT_EQ(handle.p0, expected[k]) << "handle " << k;
    EXPECT_EQ(handle.radius, 6.0f);
    EXPECT_EQ(handle.stroke_width, 2.0f);
    EXPECT_EQ(handle.fill_color, colors::handle_white);
    EXPECT_EQ(handle.stroke_color, colors::selection_blue);
  }
}

// At zoom 2 a pixel is half a world unit: edges snap to halves, and the top and bottom edges reach half a
// unit past the corners so they close over the side edges.
TEST(SelectionFrame, AxisAlignedFrameSnapsAndClosesItsCorners) {
  renderer::Camera camera;
  camera.zoom = 2.0f;
  preview::SelectionFrame frame;
  frame.handle_mode = 3;
  // In half units x0 10.2 becomes 10.0 and x1 30.9 becomes 31.0, then the half-unit extension
  // gives 9.5 and 31.5. Vertically 20.3 becomes 20.5 and 40.1 becomes 40.0.
  frame.x0 = 10.2f, frame.y0 = 20.3f, frame.x1 = 30.9f, frame.y1 = 40.1f;
  const auto lists = build({frame}, camera);
  ASSERT_EQ(lists.upper.size(), 4u);
  const auto& top = lists.upper[0];
  const auto& right = lists.upper[1];
  const auto& bottom = lists.upper[2];
  EXPECT_FLOAT_EQ(top.p0[0], 9.5f);
  EXPECT_FLOAT_EQ(top.p1[0], 31.5f);
  EXPECT_FLOAT_EQ(top.p0[1], 20.5f);
  EXPECT_FLOAT_EQ(right.p0[1], 20.5f);  // side edges are not lengthened
  EXPECT_FLOAT_EQ(right.p1[1], 40.0f);
  EXPECT_FLOAT_EQ(bottom.p0[0], 31.5f);  // bottom runs right to left
  EXPECT_FLOAT_EQ(bottom.p1[0], 9.5f);
  EXPECT_EQ(top.stroke_width, 2.0f);
  EXPECT_EQ(top.fill_color, colors::selection_blue);
}

TEST(SelectionFrame, RotatedFrameIsNeitherSnappedNorLengthened) {
  preview::SelectionFrame frame;
  frame.handle_mode = 3;
  // Even an angle this small turns snapping off. The top edge keeps its length of 30.8 - 10.2 =
  // 20.6; snapped and extended at zoom 1 it would measure 23. The position check is looser because
  // the rotation shifts the corner slightly.
  frame.angle = 0.0001f;
  frame.x0 = 10.2f, frame.y0 = 20.3f, frame.x1 = 30.8f, frame.y1 = 40.1f;
  const auto lists = build({frame});
  ASSERT_EQ(lists.upper.size(), 4u);
  const auto& top = lists.upper[0];
  const float length = std::hypot(top.p1[0] - top.p0[0], top.p1[1] - top.p0[1]);
  EXPECT_NEAR(length, 20.6f, 1e-4);
  EXPECT_NEAR(top.p0[0], 10.2f, 0.01f);
}

// The icon's centre is 24 px diagonally beyond the corner (x0, y1), whatever the zoom.
TEST(SelectionFrame, RotateIconBeyondTheBottomLeftCorner) {
  renderer::Camera camera;
  camera.zoom = 2.0f;
  preview::SelectionFrame frame;
  frame.handle_mode = 3;
  frame.rotate_handle = true;
  frame.x0 = 0, frame.y0 = 0, frame.x1 = 50, frame.y1 = 50;
  const auto lists = build({frame}, camera);
  ASSERT_EQ(lists.icons.size(), 1u);
  // The corner lies at (400, 400) on screen and d is about 16.97, so the icon's 24 px square
  // starts near (371.03, 404.97). Subtracting 12 goes from its centre to its top-left.
  const auto corner = camera.world_to_screen(0, 50);
  const float d = 24.0f * 0.70710677f;
  EXPECT_NEAR(lists.icons[0].p0[0], corner.x - d - 12.0f, 1e-3);
  EXPECT_NEAR(lists.icons[0].p0[1], corner.y + d - 12.0f, 1e-3);
  EXPECT_NEAR(lists.icons[0].p1[0] - lists.icons[0].p0[0], 24.0f, 1e-3);
  EXPECT_NEAR(lists.icons[0].p1[1] - lists.icons[0].p0[1], 24.0f, 1e-3);
  EXPECT_EQ(lists.icons[0].fill_color, Rgba{});
}

TEST(SelectionFrame, RotationTurnsCornersAboutThePivot) {
  preview::SelectionFrame frame;
  frame.handle_mode = 1;
  frame.angle = static_cast<float>(M_PI / 2);
  frame.x0 = 0, frame.y0 = 0, frame.x1 = 10, frame.y1 = 10;
  // The explicit pivot matters: about the frame's centre (5, 5) the same corner would land on (10,
  // 10). Index 5 is the second handle, after four edges and the corner (0, 0).
  frame.has_pivot = true;
  frame.pivot = {0, 0};
  const auto lists = build({frame});
  // (10, 0) turns a quarter clockwise on screen (y down) to (0, 10).
  EXPECT_NEAR(lists.upper[5].p0[0], 0.0f, 1e-4);
  EXPECT_NEAR(lists.upper[5].p0[1], 10.0f, 1e-4);
}

TEST(Marquee, SnapsToPixelsAndClosesCorners) {
  renderer::Camera camera;  // 800 × 600 about (0, 0), zoom 1
  // The marquee is given in screen pixels and comes out in world units. On the right, 410.2 rounds
  // to 410, which is world x 10, and the extension makes it 11.
  const auto lists = build({preview::Marquee{400.4f, 300.6f, 410.2f, 320.0f}}, camera);
  ASSERT_EQ(lists.upper.size(), 4u);
  EXPECT_FLOAT_EQ(lists.upper[0].p0[0], -1.0f);  // x0 0 lengthened by one pixel
  EXPECT_FLOAT_EQ(lists.upper[0].p0[1], 1.0f);   // 300.6 rounds to 301
  EXPECT_FLOAT_EQ(lists.upper[0].p1[0], 11.0f);
  EXPECT_FLOAT_EQ(lists.upper[1].p1[1], 20.0f);
}

TEST(PreviewItems, LowerListHoldsInsertionLinesAndDropZones) {
  // The segment goes to the upper list without disturbing the order of the other two. It brings
  // its own width and colour, whereas insertion lines and drop zones get fixed colours.
  const auto lists = build({preview::InsertionLine{{0, 0}, {10, 0}}, preview::Segment{3, {0, 0}, {1, 1}, {1, 0, 0, 1}},
                            preview::DropZone{{1, 2}, {3, 4}}});
  ASSERT_EQ(lists.lower.size(), 2u);
  EXPECT_EQ(lists.lower[0].shape_type, 0.0f);
  EXPECT_EQ(lists.lower[0].stroke_width, 4.0f);
  EXPECT_EQ(lists.lower[0].fill_color, colors::layout_orange);
  EXPECT_EQ(lists.lower[1].shape_type, 3.0f);
  EXPECT_EQ(lists.lower[1].p0, (std::array<float, 2>{1, 2}));
  EXPECT_EQ(lists.lower[1].p1, (std::array<float, 2>{3, 4}));
  EXPECT_EQ(lists.lower[1].fill_color, colors::drop_zone_orange);
  ASSERT_EQ(lists.upper.size(), 1u);
  EXPECT_EQ(lists.upper[0].stroke_width, 3.0f);
}

TEST(PreviewItems, RingsAndDotsAreCircles) {
  // A ring's single colour goes to the stroke and its fill stays at the default, while a dot
  // supplies fill and stroke separately.
  const auto lists = build({preview::Ring{5, 1, {2, 3}, {0, 1, 0, 1}},
                            preview::Dot{4, 2, {7, 8}, {1, 1, 1, 1}, {0, 0, 1, 1}}});
  ASSERT_EQ(lists.upper.size(), 2u);
  EXPECT_EQ(lists.upper[0].fill_color, Rgba{});
  EXPECT_EQ(lists.upper[0].stroke_color, (Rgba{0, 1, 0, 1}));
  EXPECT_EQ(lists.upper[0].radius, 5.0f);
  EXPECT_EQ(lists.upper[1].fill_color, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(lists.upper[1].stroke_color, (Rgba{0, 0, 1, 1}));
  EXPECT_EQ(lists.upper[1].stroke_width, 2.0f);
}

TEST(PreviewItems, ReservedKindsDrawNothing) {
  const auto lists = build({preview::Reserved8{}, preview::Reserved9{}});
  EXPECT_TRUE(lists.empty());
}

// The dashed box's points are screen pixels used as they are; its dash pattern runs round its corners.
TEST(PreviewItems, DashedBoxIsDashedInScreenPixels) {
  renderer::Camera camera;
  // Zoom and offset differ from the defaults so that any camera conversion would move the points
  // checked below.
  camera.zoom = 3.0f;
  camera.x = 100.0f;
  const auto lists = build({preview::DashedBox{0, 0, 10, 10}}, camera);
  ASSERT_FALSE(lists.upper.empty());
  EXPECT_EQ(lists.upper[0].p0, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(lists.upper[0].p1, (std::array<float, 2>{8, 0}));
  EXPECT_EQ(lists.upper[0].stroke_width, 2.5f);
  EXPECT_EQ(lists.upper[0].shape_type, 2.0f);
  // 8 dash, 4 gap from x 8 to 10 and on down the right edge to y 2, then a dash from y 2.
  EXPECT_NEAR(lists.upper[1].p0[0], 10.0f, 1e-5);
  // The 12 px period carries on past the corner; restarting it on the right edge would put this
  // dash at y 0.
  EXPECT_NEAR(lists.upper[1].p0[1], 2.0f, 1e-5);
}

TEST(PreviewItems, GuideLineIsConvertedToScreenBeforeDashing) {
  renderer::Camera camera;
  camera.zoom = 2.0f;
  const auto lists = build({preview::GuideLine{{0, 0}, {12.5f, 0}, {1, 0, 1, 1}}}, camera);
  // The third dash would reach 26 but is cut at the line's end, hence the final x of 400 + 25 =
  // 425.
  ASSERT_EQ(lists.upper.size(), 3u);  // 25 screen pixels: 0–6, 10–16, 20–25
  EXPECT_FLOAT_EQ(lists.upper[0].p0[0], 400.0f);
  EXPECT_FLOAT_EQ(lists.upper[2].p1[0], 425.0f);
  EXPECT_EQ(lists.upper[0].fill_color, (Rgba{1, 0, 1, 1}));
  // A guide line without length yields no dash at all.
  EXPECT_TRUE(build({preview::GuideLine{{5, 5}, {5, 5}, {1, 0, 1, 1}}}, camera).empty());
}

TEST(EntityOutline, BoxAfterScaleRotationAndTranslation) {
  core::BoundingBox bounds{{0, 0}, {10, 20}};
  core::Transform transform;
  transform.position = {100, 200};
  transform.scale = {2, 1};
  EXPECT_EQ(entity_outline_box(bounds, transform), (core::Rect{100, 200, 120, 220}));

  transform.scale = {1, 1};
  transform.rotation = static_cast<float>(M_PI / 2);  // the 10 × 20 box turns into 20 × 10 about (5, 10)
  // The result is the upright box around the turned shape. Its centre is (105, 210) and its half
  // sizes are 10 and 5, giving x from 95 to 115 and y from 205 to 215.
  const auto turned = entity_outline_box(bounds, transform);
  EXPECT_NEAR(turned.min_x, 95.0f, 1e-4);
  EXPECT_NEAR(turned.max_x, 115.0f, 1e-4);
  EXPECT_NEAR(turned.min_y, 205.0f, 1e-4);
  EXPECT_NEAR(turned.max_y, 215.0f, 1e-4);

  // Exact equality holds because the rotation is ignored here, unlike in a selection frame, where
  // a smaller angle already counts.
  transform.rotation = 0.0005f;  // too small to count
  EXPECT_EQ(entity_outline_box(bounds, transform), (core::Rect{100, 200, 110, 220}));
}

TEST(EntityOutline, DrawnFromTheWorldOnlyWithBoundsAndTransform) {
  core::WorldContext world;
  const core::Entity full = world.spawn();
  const core::Entity bare = world.spawn();
  ASSERT_TRUE(world.insert_component(full, core::BoundingBox{{0, 0}, {4, 4}}));
  ASSERT_TRUE(world.insert_component(full, core::Transform{}));
  ASSERT_TRUE(world.insert_component(bare, core::BoundingBox{{0, 0}, {4, 4}}));
  const auto boxes = world_entity_boxes(world);
  // The entity without a transform comes first and is skipped without ending the build, so the
  // four edges belong to the second one.
  const auto lists = build({preview::EntityOutline{bare}, preview::EntityOutline{full}}, {}, boxes);
  ASSERT_EQ(lists.upper.size(), 4u);
  EXPECT_EQ(lists.upper[0].fill_color, colors::faint_blue);
  EXPECT_EQ(lists.upper[0].stroke_width, 1.5f);
  EXPECT_EQ(lists.upper[1].p1, (std::array<float, 2>{4, 4}));
}

TEST(HeadDots, BecomeBorderlessCircles) {
  std::vector<OverlayInstance> out;
  const std::vector<HeadDot> dots = {{{3, 4}, {1, 0, 0, 0.5f}}};
  // Appends to the given list, which lets dots follow instances already there. The radius is
  // fixed, the dot's colour becomes the fill with its alpha kept, and p1 stays zero.
  append_head_dots(dots, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].p0, (std::array<float, 2>{3, 4}));
  EXPECT_EQ(out[0].p1, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(out[0].radius, 2.5f);
  EXPECT_EQ(out[0].stroke_width, 0.0f);
  EXPECT_EQ(out[0].shape_type, 1.0f);
  EXPECT_EQ(out[0].fill_color, (Rgba{1, 0, 0, 0.5f}));
}

}  // namespace
}  // namespace quillmere::plugins::overlay
