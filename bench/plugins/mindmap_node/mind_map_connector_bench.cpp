// The connector paths of one laid-out 300-node map (299 connectors, each rebuilding its list of the 298 other
// nodes as obstacles), beside the yardstick: the plain 49-point test of each connector's cubic against the
// same rectangles, every sample against every rectangle, and the plug-in's own cubic test on them; and the
// cost of one connector that has to be routed round a node.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/connector_route.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect_contains.hpp"
#include "quillmere/plugins/mindmap_node/geometry/mind_map_connector_path.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::Vec2;
using quillmere::core::WorldContext;
using namespace quillmere::plugins::mindmap_node;

constexpr int connector_node_count = 300;
constexpr int connector_branching = 4;

// A root with four branches, each node with up to four children, the root's children alternately left and
// right, laid out by the automatic layout.
struct LaidOutMap {
  WorldContext world;
  std::vector<Entity> nodes;

  explicit LaidOutMap(const char* connector_style = "curved") {
    const MindMapNodeFactory factory;
    for (int index = 0; index < connector_node_count; ++index) {
      const Entity entity = world.spawn();
      nlohmann::json record = {{"type", "mindmap.node"}, {"order", index}, {"connectorStyle", connector_style}};
      if (index > 0) {
        const int parent = (index - 1) / connector_branching;
        record["root"] = nodes[0].to_bits();
        record["parent"] = nodes[static_cast<std::size_t>(parent)].to_bits();
        if (parent == 0) record["side"] = index % 2 == 0 ? "left" : "right";
      }
      (void)factory.create(world, entity, record);
      nodes.push_back(entity);
    }
    layout_mind_maps(world);
  }
};

// Each connector's plain cubic and the boxes of every node but its two ends.
struct CubicCase {
  Vec2 p0, p1, p2, p3;
  std::vector<RouteObstacle> obstacles;
};

std::vector<CubicCase> cubic_cases(const LaidOutMap& map) {
  std::vector<CubicCase> cases;
  for (std::size_t i = 1; i < map.nodes.size(); ++i) {
    const auto path = mind_map_connector_path(map.world, nullptr, map.nodes[i]);
    const auto* curve = path ? std::get_if<MindMapConnectorCurve>(&*path) : nullptr;
    if (curve == nullptr) continue;
    const Entity parent = *get_mind_map_node(map.world, map.nodes[i])->parent;
    CubicCase c{curve->line.start, *curve->line.ctrl1, *curve->line.ctrl2, curve->line.end, {}};
    for (const Entity other : map.nodes) {
      if (other == parent || other == map.nodes[i]) continue;
      const auto transform = map.world.get<quillmere::core::Transform>(other);
      const auto box = map.world.get<quillmere::core::BoundingBox>(other);
      c.obstacles.push_back(RouteObstacle{std::nullopt,
                                          {transform->position.x + box->min.x, transform->position.y + box->min.y,
                                           transform->position.x + box->max.x, transform->position.y + box->max.y}});
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

bool plain_cubic_test(const CubicCase& c) {
  for (int i = 0; i <= 48; ++i) {
    const float t = static_cast<float>(i) / 48.0f;
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
    const float x = b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x;
    const float y = b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y;
    for (const RouteObstacle& o : c.obstacles) {
      if (quillmere::core::rect_contains_point(o.box, x, y)) return true;
    }
  }
  return false;
}

void BM_MindMapConnectorPaths(benchmark::State& state) {
  LaidOutMap map(state.range(0) == 0 ? "curved" : "elbow");
  std::size_t polylines = 0;
  for (auto _ : state) {
    polylines = 0;
    for (std::size_t i = 1; i < map.nodes.size(); ++i) {
      auto path = mind_map_connector_path(map.world, nullptr, map.nodes[i]);
      polylines += path && std::holds_alternative<MindMapConnectorPolyline>(*path);
      benchmark::DoNotOptimize(path);
    }
  }
  state.counters["connectors"] = static_cast<double>(map.nodes.size() - 1);
  state.counters["polylines"] = static_cast<double>(polylines);
}
// 0: curved connectors, 1: elbows (each tested along its three legs instead of as a cubic).
BENCHMARK(BM_MindMapConnectorPaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One connector whose plain shape runs through a tall node of another map: the router's way round it (both
// ways), then the rounding of its corners (curved, 0) or the squaring of its legs (elbow, 1).
void BM_MindMapRoutedConnector(benchmark::State& state) {
  WorldContext world;
  const MindMapNodeFactory factory;
  const Entity root = world.spawn();
  (void)factory.create(world, root,
                       {{"type", "mindmap.node"}, {"connectorStyle", state.range(0) == 0 ? "curved" : "elbow"}});
  const Entity child = world.spawn();
  (void)factory.create(world, child,
                       {{"type", "mindmap.node"}, {"root", root.to_bits()}, {"parent", root.to_bits()},
                        {"side", "right"}, {"x", 300}});
  const Entity wall = world.spawn();
  (void)factory.create(world, wall, {{"type", "mindmap.node"}, {"x", 150}, {"height", 200}});
  bool polyline = false;
  for (auto _ : state) {
    auto path = mind_map_connector_path(world, nullptr, child);
    polyline = path && std::holds_alternative<MindMapConnectorPolyline>(*path);
    benchmark::DoNotOptimize(path);
  }
  state.counters["polyline"] = polyline ? 1.0 : 0.0;
}
BENCHMARK(BM_MindMapRoutedConnector)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MindMapPlainCubicTests(benchmark::State& state) {
  const LaidOutMap map;
  const std::vector<CubicCase> cases = cubic_cases(map);
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const CubicCase& c : cases) hits += plain_cubic_test(c);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["connectors"] = static_cast<double>(cases.size());
}
BENCHMARK(BM_MindMapPlainCubicTests)->Unit(benchmark::kMillisecond);

void BM_MindMapCubicHitsObstacles(benchmark::State& state) {
  const LaidOutMap map;
  const std::vector<CubicCase> cases = cubic_cases(map);
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const CubicCase& c : cases) hits += cubic_hits_obstacles(c.p0, c.p1, c.p2, c.p3, c.obstacles);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["connectors"] = static_cast<double>(cases.size());
}
BENCHMARK(BM_MindMapCubicHitsObstacles)->Unit(benchmark::kMillisecond);

}  // namespace
