/*
 * Turns interaction previews into flat OverlayInstance records ready for upload.
 * build_preview_instances visits the items in order with one Builder, whose overloads append to
 * the lower, upper or icons list of OverlayLists. Solid lines, selection handles and drop zones
 * keep world coordinates, while dashed shapes and the rotate icon are laid out in screen pixels,
 * so dash lengths and icon size do not change with zoom. append_head_dots adds the laser dots to a
 * list in a separate step. Nothing here clears the output lists, so the caller has to do that
 * before building a new frame.
 */
#include "quillmere/plugins/overlay/render/overlay_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/overlay/render/laser_beams.hpp"

namespace quillmere::plugins::overlay {

namespace {

// Below this a frame counts as axis-aligned: it is snapped to whole pixels and its corners are closed.
constexpr float axis_aligned_angle = 0.0001f;
// One over the square root of two: it splits a diagonal distance into equal x and y parts, so 24
// px becomes about 16.97 px on both axes.
constexpr float diagonal = 0.70710677f;
constexpr float rotate_icon_offset_px = 24.0f;
constexpr float rotate_icon_half_px = 12.0f;
constexpr float handle_radius_px = 6.0f;
constexpr float handle_border_px = 2.0f;

using P = core::Vec2;

P midpoint(P a, P b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

P rotate_about(P point, P pivot, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const P d = point - pivot;
  return {pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c};
}

// Rounds to the nearest multiple of step, which must not be zero: snap(10.3, 0.5) rounds 20.6 to
// 21 and gives 10.5.
float snap(float value, float step) { return std::round(value / step) * step; }

using Corners = std::array<P, 4>;

// The corner order is relied on elsewhere: consecutive corners share an edge, and c[3] is (x0,
// y1), where the rotate icon is anchored.
Corners rect_corners(float x0, float y0, float x1, float y1) { return {P{x0, y0}, P{x1, y0}, P{x1, y1}, P{x0, y1}}; }

void rotate_corners(Corners& corners, P pivot, float angle) {
  for (P& corner : corners) corner = rotate_about(corner, pivot, angle);
}

// Fields not set here keep the defaults of OverlayInstance. The shape is stored as a float because
// the vertex layout passes the whole instance as float attributes.
OverlayInstance line(OverlayShape shape, P a, P b, const Rgba& color, float width) {
  OverlayInstance instance;
  instance.p0 = {a.x, a.y};
  instance.p1 = {b.x, b.y};
  instance.fill_color = color;
  instance.stroke_width = width;
  instance.shape_type = static_cast<float>(shape);
  return instance;
}

OverlayInstance world_line(P a, P b, const Rgba& color, float width) {
  return line(OverlayShape::world_line, a, b, color, width);
}

OverlayInstance circle(P center, float radius, float border, const Rgba& fill, const Rgba& stroke) {
  OverlayInstance instance;
  instance.p0 = {center.x, center.y};
  instance.fill_color = fill;
  instance.stroke_color = stroke;
  instance.stroke_width = border;
  instance.shape_type = static_cast<float>(OverlayShape::circle);
  instance.radius = radius;
  return instance;
}

// Moves both ends of a line outwards along it, so that neighbouring edges meet without a notch at corners.
std::pair<P, P> lengthened(P a, P b, float amount) {
  const P d = b - a;
  const float l = std::sqrt(d.x * d.x + d.y * d.y);
  // A line of zero length has no direction, and dividing by l would give NaN or infinite ends.
  if (l <= 0.0f) return {a, b};
  const P step = d * (amount / l);
  return {a - step, b + step};
}

// The four edges c0->c1, c1->c2, c2->c3, c3->c0; the first and third lengthened by `close` at both ends.
void append_edges(const Corners& c, const Rgba& color, float width, float close, std::vector<OverlayInstance>& out) {
  for (std::size_t k = 0; k < 4; ++k) {
    P a = c[k];
    P b = c[(k + 1) % 4];
    // Each corner touches exactly one of edges 0 and 2, so lengthening these two covers all four
    // corners. Lengthening the other two as well would cover them twice.
    if (close > 0.0f && (k == 0 || k == 2)) std::tie(a, b) = lengthened(a, b, close);
    out.push_back(world_line(a, b, color, width));
  }
}

ScreenPoint to_screen(const renderer::Camera& camera, P world) {
  const auto s = camera.world_to_screen(world.x, world.y);
  return {s.x, s.y};
}

// Visitor for std::visit, which needs a matching overload for every alternative of the preview
// variant. It holds references only, so it must not outlive the build_preview_instances call that
// creates it.
struct Builder {
  const renderer::Camera& camera;
  const EntityBoxLookup& entity_boxes;
  OverlayLists& out;
  float zoom;
  float px;  // one screen pixel in world units
  // Scratch storage shared by the dashed shapes to avoid an allocation per item; each user has to
  // clear or assign it before adding points.
  std::vector<ScreenPoint> polyline;

  // The marquee arrives in screen pixels. It is rounded there, converted to world units and
  // snapped again to the world size of a pixel, which removes the rounding error of the
  // conversion.
  void operator()(const core::preview::Marquee& m) {
    const auto a = camera.screen_to_world(std::round(m.x0), std::round(m.y0));
    const auto b = camera.screen_to_world(std::round(m.x1), std::round(m.y1));
    const float step = 1.0f / zoom;
    const float x0 = snap(a.x, step), y0 = snap(a.y, step), x1 = snap(b.x, step), y1 = snap(b.y, step);
    append_edges(rect_corners(x0, y0, x1, y1), colors::selection_blue, 2.0f, step, out.upper);
  }

  void operator()(const core::preview::SelectionFrame& f) {
    const bool axis_aligned = std::abs(f.angle) < axis_aligned_angle;
    float x0 = f.x0, y0 = f.y0, x1 = f.x1, y1 = f.y1;
    // Snapping moves the sides independently, which is harmless for an upright frame but would
    // make a rotated one shift against its content.
    if (axis_aligned) {
      x0 = snap(x0, px);
      y0 = snap(y0, px);
      x1 = snap(x1, px);
      y1 = snap(y1, px);
    }
    // The fallback pivot uses the snapped sides, so it is the centre of the frame as drawn.
    const P pivot = f.has_pivot ? P{f.pivot.x, f.pivot.y} : P{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
    Corners c = rect_corners(x0, y0, x1, y1);
    // An angle below the axis-aligned limit but not zero is still applied here, after snapping.
    if (f.angle != 0.0f) rotate_corners(c, pivot, f.angle);
    append_edges(c, colors::selection_blue, 2.0f, axis_aligned ? px : 0.0f, out.upper);

    auto handle = [&](P at) {
      out.upper.push_back(circle(at, handle_radius_px, handle_border_px, colors::handle_white, colors::selection_blue));
    };
    // Mode 0 shows corner and edge handles, 1 corners only, 2 edge midpoints only; other values
    // show none.
    if (f.handle_mode == 0 || f.handle_mode == 1) {
      for (const P& corner : c) handle(corner);
    }
    if (f.handle_mode == 0 || f.handle_mode == 2) {
      for (std::size_t k = 0; k < 4; ++k) handle(midpoint(c[k], c[(k + 1) % 4]));
    }
    if (f.rotate_handle) {
      // Dividing by zoom keeps the distance fixed on screen: at zoom 2, d is about 8.49 world
      // units, which is 16.97 px per axis and 24 px along the diagonal.
      const float d = rotate_icon_offset_px * diagonal / zoom;
      // The offset is a direction, not a point, so it turns about the origin. This keeps the icon
      // outside the same corner while the frame rotates; the icon square itself stays upright.
      const P offset = rotate_about(P{-d, d}, P{}, f.angle);
      const ScreenPoint s = to_screen(camera, c[3] + offset);
      OverlayInstance icon;
      icon.p0 = {s.x - rotate_icon_half_px, s.y - rotate_icon_half_px};
      icon.p1 = {s.x + rotate_icon_half_px, s.y + rotate_icon_half_px};
      out.icons.push_back(icon);
    }
  }

  // Unlike the selection frame, a nearly upright outline is snapped and its small angle is dropped
  // entirely.
  void operator()(const core::preview::RotatedOutline& r) {
    const bool axis_aligned = std::abs(r.angle) < axis_aligned_angle;
    float x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
    Corners c;
    if (axis_aligned) {
      c = rect_corners(snap(x0, px), snap(y0, px), snap(x1, px), snap(y1, px));
    } else {
      c = rect_corners(x0, y0, x1, y1);
      rotate_corners(c, P{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}, r.angle);
    }
    append_edges(c, colors::selection_blue, 1.5f, 0.0f, out.upper);
  }

  void operator()(const core::preview::FaintRect& r) {
    append_edges(rect_corners(r.min_x, r.min_y, r.max_x, r.max_y), colors::faint_blue, 1.5f, 0.0f, out.upper);
  }

  // Without a lookup, or when the entity has no box, the outline is skipped without an error.
  void operator()(const core::preview::EntityOutline& o) {
    if (!entity_boxes) return;
    const auto box = entity_boxes(o.entity);
    if (!box) return;
    append_edges(rect_corners(box->min_x, box->min_y, box->max_x, box->max_y), colors::faint_blue, 1.5f, 0.0f,
                 out.upper);
  }

  // The ends are converted before dashing, so the dash length is measured in screen pixels at any
  // zoom.
  void operator()(const core::preview::GuideLine& g) {
    polyline.assign({to_screen(camera, {g.p0.x, g.p0.y}), to_screen(camera, {g.p1.x, g.p1.y})});
    dash_polyline(polyline, guide_dash_px, {g.color.r, g.color.g, g.color.b, g.color.a}, 1.5f, out.upper);
  }

  void operator()(const core::preview::DashedRotatedBox& b) {
    Corners c = rect_corners(b.x0, b.y0, b.x1, b.y1);
    if (b.angle != 0.0f) rotate_corners(c, P{(b.x0 + b.x1) * 0.5f, (b.y0 + b.y1) * 0.5f}, b.angle);
    polyline.clear();
    for (const P& corner : c) polyline.push_back(to_screen(camera, corner));
    // Repeating the first corner closes the loop, since dash_polyline draws open lines.
    polyline.push_back(polyline.front());
    dash_polyline(polyline, box_dash_px, colors::dash_grey, 1.5f, out.upper);
  }

  // Its producer hands screen pixels, so the points are dashed as they are.
  void operator()(const core::preview::DashedBox& b) {
    polyline.assign({{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}, {b.x0, b.y0}});
    dash_polyline(polyline, box_dash_px, colors::layout_orange, 2.5f, out.upper);
  }

  // The points are used without conversion, so they must already be screen pixels.
  void operator()(const core::preview::DashedPath& p) {
    polyline.clear();
    for (const auto& point : p.points) polyline.push_back({point.x, point.y});
    dash_polyline(polyline, guide_dash_px, colors::path_blue, 2.5f, out.upper);
  }

  void operator()(const core::preview::InsertionLine& l) {
    out.lower.push_back(world_line({l.p0.x, l.p0.y}, {l.p1.x, l.p1.y}, colors::layout_orange, 4.0f));
  }

  void operator()(const core::preview::DropZone& z) {
    OverlayInstance fill;
    fill.p0 = {z.min.x, z.min.y};
    fill.p1 = {z.max.x, z.max.y};
    fill.fill_color = colors::drop_zone_orange;
    fill.shape_type = static_cast<float>(OverlayShape::filled_rect);
    out.lower.push_back(fill);
  }

  void operator()(const core::preview::Segment& s) {
    out.upper.push_back(
        world_line({s.p0.x, s.p0.y}, {s.p1.x, s.p1.y}, {s.color.r, s.color.g, s.color.b, s.color.a}, s.width));
  }

  void operator()(const core::preview::Ring& r) {
    const Rgba border{r.border_color.r, r.border_color.g, r.border_color.b, r.border_color.a};
    out.upper.push_back(circle({r.center.x, r.center.y}, r.radius, r.border_width, Rgba{}, border));
  }

  void operator()(const core::preview::Dot& d) {
    out.upper.push_back(circle({d.center.x, d.center.y}, d.radius, d.border_width,
                               {d.fill.r, d.fill.g, d.fill.b, d.fill.a},
                               {d.border.r, d.border.g, d.border.b, d.border.a}));
  }

  // These draw nothing, but std::visit does not compile unless each alternative has an overload.
  void operator()(const core::preview::Reserved8&) {}
  void operator()(const core::preview::Reserved9&) {}
};

}  // namespace

OverlayCamera OverlayCamera::from_camera(const renderer::Camera& camera) {
  OverlayCamera uniform;
  uniform.viewport_size = {camera.width, camera.height};
  uniform.zoom = camera.zoom;
  uniform.camera_offset = {camera.x, camera.y};
  return uniform;
}

// Walks the line while alternating dashes and gaps, and carries the pattern across corners. With
// dash 6 and gap 4, a 20 px segment gives dashes at 0 to 6 and 10 to 16, and the next segment
// starts with a new dash. Fewer than two points append nothing.
void dash_polyline(std::span<const ScreenPoint> points, float dash_length, const Rgba& color, float width,
                   std::vector<OverlayInstance>& out) {
  if (points.size() < 2) return;
  bool in_dash = true;
  float remaining = dash_length;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const P a{points[k].x, points[k].y};
    const P b{points[k + 1].x, points[k + 1].y};
    const P d = b - a;
    const float segment = std::sqrt(d.x * d.x + d.y * d.y);
    // Skips repeated points, whose direction cannot be computed; the dash pattern goes on
    // unchanged at the next segment.
    if (segment <= 0.001f) continue;
    const P unit = d * (1.0f / segment);
    // Both counters reach exactly 0 when a piece uses them up, so no sliver pieces are left by rounding.
    float rest = segment;
    while (rest > 0.0f) {
      const float piece = std::min(remaining, rest);
      const float start = segment - rest;
      if (in_dash && piece > 0.0f) {
        // A piece that finishes the segment ends on b itself, so rounding leaves no gap at the
        // corner.
        const P end = piece == rest ? b : a + unit * (start + piece);
        out.push_back(line(OverlayShape::screen_line, a + unit * start, end, color, width));
      }
      rest -= piece;
      remaining -= piece;
      if (remaining <= 0.0f) {
        in_dash = !in_dash;
        remaining = in_dash ? dash_length : dash_gap_px;
      }
    }
  }
}

// Scales the bounds, rotates them about their own centre, then adds the position. The result is
// the upright box around the turned corners, so a 10 by 10 square at 45 degrees gives a box about
// 14.14 wide.
core::Rect entity_outline_box(const core::BoundingBox& bounds, const core::Transform& transform) {
  const float sx = transform.scale.x;
  const float sy = transform.scale.y;
  const float ax = bounds.min.x * sx, bx = bounds.max.x * sx;
  const float ay = bounds.min.y * sy, by = bounds.max.y * sy;
  // A negative scale swaps the sides: 0 to 10 at scale -1 becomes 0 and -10, so the smaller one
  // has to be picked again.
  P min{std::min(ax, bx), std::min(ay, by)};
  P max{std::max(ax, bx), std::max(ay, by)};
  if (std::abs(transform.rotation) >= 0.001f) {
    Corners c = rect_corners(min.x, min.y, max.x, max.y);
    rotate_corners(c, midpoint(min, max), transform.rotation);
    min = max = c[0];
    for (const P& corner : c) {
      min = {std::min(min.x, corner.x), std::min(min.y, corner.y)};
      max = {std::max(max.x, corner.x), std::max(max.y, corner.y)};
    }
  }
  const float tx = transform.position.x;
  const float ty = transform.position.y;
  return {min.x + tx, min.y + ty, max.x + tx, max.y + ty};
}

// The returned function keeps a reference to world, so it must not be used after the world is
// gone. An entity lacking either component has no box.
EntityBoxLookup world_entity_boxes(const core::WorldContext& world) {
  return [&world](core::Entity entity) -> std::optional<core::Rect> {
    const auto bounds = world.get<core::BoundingBox>(entity);
    if (!bounds) return std::nullopt;
    const auto transform = world.get<core::Transform>(entity);
    if (!transform) return std::nullopt;
    return entity_outline_box(*bounds, *transform);
  };
}

void build_preview_instances(std::span<const core::PreviewItem> items, const renderer::Camera& camera,
                             const EntityBoxLookup& entity_boxes, OverlayLists& out) {
  // The limit on zoom keeps px finite: at zoom 0.5 it is 2 world units, at zoom 0 it is 10000.
  Builder builder{camera, entity_boxes, out, camera.zoom, 1.0f / std::max(camera.zoom, 0.0001f), {}};
  for (const core::PreviewItem& item : items) std::visit(builder, item);
}

void append_head_dots(std::span<const HeadDot> dots, std::vector<OverlayInstance>& out) {
  for (const HeadDot& dot : dots) {
    OverlayInstance instance;
    instance.p0 = dot.center;
    instance.fill_color = dot.color;
    instance.shape_type = static_cast<float>(OverlayShape::circle);
    instance.radius = HeadDot::radius_px;
    out.push_back(instance);
  }
}

}  // namespace quillmere::plugins::overlay
