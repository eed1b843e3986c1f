#pragma once

// The axis-parallel path of an elbow connector while the connector tool drags it out: a default path from
// the two ends and their sides, led around other elements with the connector element's router when it runs
// through them, the router's path brought into elbow form by the elbow router's route_preview. The obstacles are collected once per drag and the router's path is reused while the end
// stays within 20 units of where it was computed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::line {

enum class ToolLineType : std::uint8_t { Straight, ElbowHorizontal, ElbowVertical, Curve };

using Path = std::vector<core::Vec2>;

// The connector tool's drag: its ends, their bindings and the elbow caches.
struct LineDrag {
  ToolLineType line_type = ToolLineType::Straight;
  core::Vec2 start_point;
  core::Vec2 end_point;
  std::optional<line_element::BindingEndpoint> start_binding;
  std::optional<line_element::BindingEndpoint> end_binding;
  std::optional<core::Entity> hovered_target;
  std::optional<Path> preview_points;
  std::optional<std::vector<core::Rect>> obstacle_cache;
  std::optional<Path> route_cache;
  bool route_cache_valid = false;
  core::Vec2 route_cache_end;
  // How often this drag ran the router.
  std::size_t router_runs = 0;

  // What a press starts from: no bindings, hover or caches.
  void clear_caches();
};

bool is_elbow(ToolLineType type);

bool route_crosses_obstacles(std::span<const core::Vec2> path, std::span<const core::Rect> obstacles);
std::size_t count_crossed_obstacles(std::span<const core::Vec2> path, std::span<const core::Rect> obstacles);

// The path between two bound ends whose sides face each other (right with left, top with bottom), with a
// middle line between the stubs, each stub held to 0.45 of the ends' distance; none for other pairs.
std::optional<Path> facing_sides_route(core::Vec2 start, std::optional<core::Vec2> start_stub,
                                       std::optional<line_element::BindingSide> start_side, core::Vec2 end,
                                       std::optional<core::Vec2> end_stub,
                                       std::optional<line_element::BindingSide> end_side);

// Inserts a corner into every segment that is neither horizontal nor vertical (the first and last by their
// ends' sides), then drops points closer than 1 to the last one kept.
void make_route_orthogonal(Path& path, std::optional<line_element::BindingSide> start_side,
                           std::optional<line_element::BindingSide> end_side);

// Keeps only the two ends of every run of points on one vertical or horizontal line.
void remove_aligned_points(Path& path);

// Drops every point closer than `min_distance` to the last point kept.
void drop_near_duplicates(Path& path, float min_distance);

// The world point of a bound end on the given side of its target; none when the target lost its box or
// transform, or a fixed end is on another side.
std::optional<core::Vec2> bound_end_point(const core::WorldContext& world,
                                          const line_element::BindingEndpoint& end, line_element::BindingSide side);

// The default elbow path of the drag.
Path elbow_default_path(const LineDrag& drag);

// The world boxes an elbow drag must keep clear of: every entity with a BoundingBox and a world transform
// except the drag's targets and connectors (shape outlines count).
std::vector<core::Rect> collect_obstacles(const core::WorldContext& world, const LineDrag& drag);

// The default path led around obstacles; fills the obstacle cache and the route cache as it goes.
Path elbow_preview_path(const core::WorldContext& world, LineDrag& drag, const Path& default_path);

}  // namespace quillmere::plugins::line
