#pragma once

// The pieces a connector is cut into before it reaches the GPU: one StrokeSegment per straight piece, per
// cubic curve and per filled sharp corner. Each carries everything the line program needs to draw that piece
// alone (control points, colour and width, the pattern phase at its start, which ends carry arrow heads or
// flat anti-aliased ends, and the clip normals that make neighbours meet on their common bisector). A
// segment becomes one LineInstance and up to two ArrowInstances when its store is uploaded.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/render/line_instances.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::line_element {

class ConnectorGpuStore;

enum class SegmentKind : std::uint8_t {
  // c1 and c2 lie at 0.33 and 0.66 of the way from p0 to p3.
  Straight = 0,
  Curved = 1,
  // p0 the corner point, c1 the unit direction arriving, c2 the one leaving, p3 (0, 0).
  MiterCorner = 2,
};

// Which ends of a segment fade out flat with anti-aliasing (the free ends of an open connector).
enum class EndCapMode : std::uint8_t { BothEnds = 0, StartOnly = 1, NoEnds = 2, EndOnly = 3 };

struct StrokeSegment {
  // Shared by every segment built from one polyline in one call, when that call built two or more.
  std::optional<std::uint64_t> group;
  // Unique within the drawing thread (next_stroke_id).
  std::uint64_t id = 0;
  core::Vec2 p0;
  core::Vec2 c1;
  core::Vec2 c2;
  core::Vec2 p3;
  utils::Color color;
  // Label gap: centre x, y and half size x, y; all zero is no gap.
  std::array<float, 4> gap{};
  // Junction clip normals; (0, 0) is none.
  core::Vec2 start_clip;
  core::Vec2 end_clip;
  // The heads this segment itself draws: 0 none, 1 end, 2 start, 3 both.
  std::uint32_t arrow_mode = 0;
  std::uint32_t pattern = 0;
  std::uint32_t arrow_style = 0;
  float thickness = 0.0f;
  float pattern_offset = 0.0f;
  float pattern_spacing = 0.0f;
  float gap_rotation = 0.0f;
  bool round_caps = false;
  // Set when built or changed; cleared by the upload that wrote it.
  bool dirty = true;
  SegmentKind kind = SegmentKind::Straight;
  EndCapMode end_caps = EndCapMode::BothEnds;

  friend bool operator==(const StrokeSegment&, const StrokeSegment&) = default;
};

struct StrokePoint {
  // Offsets from the point.
  std::optional<core::Vec2> in;
  std::optional<core::Vec2> out;
  core::Vec2 point;

  friend constexpr bool operator==(const StrokePoint&, const StrokePoint&) = default;
};

// A polyline to be cut into segments, from a PolylineGeometry or from a tool's preview.
struct PolylineStroke {
  std::vector<StrokePoint> points;
  utils::Color color;
  // Carried along; the builders do not read it.
  std::optional<utils::Color> fill;
  std::uint32_t pattern = 0;
  std::uint32_t arrow_mode = 0;
  std::uint32_t arrow_style = 0;
  float thickness = 1.0f;
  // 0 is the pattern's default period.
  float pattern_spacing = 0.0f;
  float corner_radius = 8.0f;
  bool rounded_joint = false;
  bool round_caps = false;
  // Carried along: a closed outline repeats its first point at the end, which is what the builders see.
  bool closed = false;
  bool has_handles = false;

  friend bool operator==(const PolylineStroke&, const PolylineStroke&) = default;
};

// The next id of the thread's one counter of segment and group ids; the first is 1.
std::uint64_t next_stroke_id();

// The number of sub-segments a curve is cut into at a zoom: floor(max(√zoom, 0.5) · 50) held to 60..300.
std::uint32_t curve_segment_count(float zoom);

// A Straight segment with a fresh id, no group, dirty, both ends faded, everything else zero.
StrokeSegment straight_segment(core::Vec2 p0, core::Vec2 p3, utils::Color color, float thickness);

// The single segment of a line: Curved when it has both control points, else Straight; it carries every
// arrow head of the line.
StrokeSegment line_geometry_segment(const core::LineGeometry& line);

PolylineStroke polyline_stroke_from_geometry(const core::PolylineGeometry& polyline);

// Cuts the stroke into segments, pushes each into the store in build order and returns the indices the
// store gave them.
std::vector<std::size_t> build_polyline_segments(ConnectorGpuStore& store, PolylineStroke stroke);

// The clip normal at a point where unit direction d1 arrives and d2 leaves: the normal of their bisecting
// line that points back along d1; (0, 0) when the path runs nearly straight on.
core::Vec2 junction_clip_normal(core::Vec2 d1, core::Vec2 d2);

// The direction of a head at p3, along the chord over the stretch of curve the head of `arrow_length` covers.
core::Vec2 arrow_direction_at_end(core::Vec2 p0, core::Vec2 c1, core::Vec2 c2, core::Vec2 p3, float arrow_length);

// `heads` may pass the segment's arrow instances as append_arrow_instances made them, so their directions
// are not computed twice.
LineInstance segment_to_line_instance(const StrokeSegment& segment, std::uint32_t segment_count,
                                      std::span<const ArrowInstance> heads = {});

// Appends the segment's heads (the end head first when it has both) and returns how many.
std::uint32_t append_arrow_instances(const StrokeSegment& segment, std::vector<ArrowInstance>& out);

}  // namespace quillmere::plugins::line_element
