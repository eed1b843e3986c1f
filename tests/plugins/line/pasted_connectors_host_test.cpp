// Connectors copied with the shapes they join and pasted on an engine built from the built-in plug-in list:
// every copy, bound or free, straight or a polyline, lies where its original lay moved by the paste's
// offset, and the copies of bound ends name the copies of their shapes. The same board shows that a drag
// moves a free connector and leaves a bound one alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// Packs 7 into the upper 32 bits and the index into the lower 32, so wire(10) is 7 * 4294967296 +
// 10 = 30064771082. Distinct indexes therefore give distinct ids.
constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{7} << 32) | index; }

constexpr std::uint64_t left_shape = wire(1);
constexpr std::uint64_t right_shape = wire(2);
constexpr std::uint64_t bound_line = wire(10);
constexpr std::uint64_t bound_elbow = wire(11);
constexpr std::uint64_t free_line = wire(12);
constexpr std::uint64_t free_polyline = wire(13);
constexpr std::uint64_t free_curve = wire(14);

// The position is the centre of the rectangle, not a corner: the bound line in the fixture starts
// at x 60, which is half of the width 120 to the right of a shape placed at x 0.
json shape(std::uint64_t id, float x, float y) {
  return json{{"id", id},
              {"components", json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                                          json{{"type", "shape"}, {"shape", "rect"}, {"position", {x, y}},
                                               {"size", {120, 80}}}})}};
}

// The geometry component is passed in whole, so the same helper serves straight lines, curves and
// polylines. Without a binding no binding component is written at all, which is what makes a
// connector free.
json connector(std::uint64_t id, json geometry, std::optional<json> binding = std::nullopt) {
  json components = json::array({json{{"type", "entity_type"}, {"entity_type", "line"}}, std::move(geometry)});
  if (binding) components.push_back(std::move(*binding));
  return json{{"id", id}, {"components", std::move(components)}};
}

// The start is tied to the left shape and the end to the right one; the paste test relies on this
// pairing when it compares targets. With t at 0.5 an end sits at the middle of the named side.
json bound_ends(std::string_view start_side, std::string_view end_side) {
  return json{{"type", "line.binding"},
              {"start", {{"target", left_shape}, {"anchor", "fixedSide"}, {"side", start_side}, {"t", 0.5}}},
              {"end", {{"target", right_shape}, {"anchor", "fixedSide"}, {"side", end_side}, {"t", 0.5}}}};
}

// The board points of a connector's path: its ends and control points, or its points.
std::vector<Vec2> board_path(const core::WorldContext& world, Entity entity) {
  // The two ends come first and the control points after them, so for a straight line or curve
  // point 1 is the far end, while for a polyline it is the second vertex. Paths are compared index
  // by index, so this order has to stay the same for originals and copies.
  std::vector<Vec2> local;
  if (const auto line = world.get<core::LineGeometry>(entity)) {
    local = {line->start, line->end};
    if (line->ctrl1) local.push_back(*line->ctrl1);
    if (line->ctrl2) local.push_back(*line->ctrl2);
  } else if (const auto polyline = world.get<core::PolylineGeometry>(entity)) {
    local = polyline->points;
  }
  // Stored points are local: where they lie on the board also depends on the transform, applied
  // about the centre of the bounding box. Comparing raw points would miss a connector that was
  // moved by its transform alone. If either component is absent the points are returned as stored.
  const auto transform = world.get<core::Transform>(entity);
  const auto box = world.get<core::BoundingBox>(entity);
  if (!transform || !box) return local;
  const Vec2 pivot{(box->min.x + box->max.x) / 2, (box->min.y + box->max.y) / 2};
  std::vector<Vec2> board;
  for (const Vec2 point : local) board.push_back(line_element::apply_transform_to_point(point, pivot, *transform));
  return board;
}

class PastedConnectors : public ::testing::Test {
 protected:
  // Builds the engine, loads two shapes and five connectors through the remote-command path and
  // runs frames until they are in place. Fatal gtest assertions cannot be used in a constructor,
  // so failures here are recorded with EXPECT and the steps that depend on them are guarded by
  // hand.
  PastedConnectors() {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(),
                             scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_id_ordinal(3);
    using namespace gpu;
    auto texture = device->create_texture({"pasted_connectors_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    // The bound ends are written where their anchors put them. The shapes are 120 by 80 and
    // centred at (0, 0) and (400, 0), so the facing sides are at x 60 and x 340, and the tops,
    // where the elbow ends, are at y 40. The free connectors use some fractional coordinates and
    // lie away from the shapes.
    const json entities = json::array({
        shape(left_shape, 0, 0),
        shape(right_shape, 400, 0),
        connector(bound_line, json{{"type", "line.element.geometry"}, {"startX", 60}, {"startY", 0}, {"endX", 340},
                                   {"endY", 0}, {"arrow", "end"}},
                  bound_ends("right", "left")),
        connector(bound_elbow,
                  json{{"type", "line.element.polyline"},
                       {"points", json::array({{0, 40}, {0, 140}, {400, 140}, {400, 40}})},
                       {"orthogonal", true}},
                  bound_ends("top", "top")),
        connector(free_line, json{{"type", "line.element.geometry"}, {"startX", 13.5}, {"startY", 300.25},
                                  {"endX", 211}, {"endY", 377}}),
        connector(free_polyline, json{{"type", "line.element.polyline"},
                                      {"points", json::array({{500, 300}, {550.5, 360}, {610, 310}})},
                                      {"handles", json::array({json::object(), json{{"in", {-10, 0}}, {"out", {10, 0}}},
                                                               json::object()})}}),
        connector(free_curve, json{{"type", "line.element.geometry"}, {"startX", 100}, {"startY", 500},
                                   {"endX", 300}, {"endY", 520}, {"ctrl1X", 150}, {"ctrl1Y", 450},
                                   {"ctrl2X", 250}, {"ctrl2Y", 570}}),
    });
    auto commands = scene::snapshot_to_commands(json{{"entities", entities}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    // The commands are moved out of the result, so it must not be read again after this block.
    if (commands) {
      const auto report = core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
      EXPECT_EQ(report.failed, 0u);
    }
    settle();
  }

  // The clock is advanced by hand before the update, so engine time moves 16 ms per frame whatever
  // the speed of the machine. The eight frames of settle() cover 128 ms.
  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // Enough frames for the connector system to attach bound ends and fold transforms into points.
  void settle() {
    for (int i = 0; i < 8; ++i) frame();
  }

  // An unknown id gives a default Entity instead of failing here, so a test that needs a loaded
  // entity has to check that the world contains it.
  Entity loaded(std::uint64_t id) const { return host->world.entity_for_wire_id(id).value_or(Entity{}); }

  // The entity made by the paste whose board position is the original's moved by the offset.
  std::optional<Entity> pasted_shape(Entity original, Vec2 offset) const {
    // The original must have a transform, since the result is dereferenced unchecked. The paste
    // gives no mapping from originals to copies, so a copy is recognised by its position.
    const Vec2 expected = host->world.get<core::Transform>(original)->position + offset;
    for (auto [entity, geometry, transform] : host->world.query<const core::Geometry, const core::Transform>()) {
      (void)geometry;
      if (entity == original) continue;
      const Vec2 d = transform.position - expected;
      // The squared distance is compared, so the limit 1e-4 allows a deviation of 0.01 board
      // units.
      if (d.x * d.x + d.y * d.y < 1e-4f) return entity;
    }
    return std::nullopt;
  }

  // Lists originals and copies alike; callers tell them apart by comparing with entities they
  // already know. A connector without a transform is not matched by the query and would show up as
  // a wrong count.
  std::vector<Entity> connectors() const {
    std::vector<Entity> found;
    for (auto [entity, type, transform] : host->world.query<const core::EntityType, const core::Transform>()) {
      (void)transform;
      if (type.name == "line") found.push_back(entity);
    }
    return found;
  }

  // Declaration order matters: the host is given the address of this clock and shares the device,
  // and members are destroyed in reverse order, so the host goes before both.
  utils::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(PastedConnectors, EveryCopyLiesAtThePasteOffsetAndBoundEndsNameTheCopiedShapes) {
  core::WorldContext& world = host->world;
  const std::vector<std::uint64_t> originals_ids{bound_line, bound_elbow, free_line, free_polyline, free_curve};
  // The shapes are part of the selection, so the bound connectors are copied together with their
  // targets and the copied bindings have copied shapes to name.
  std::vector<Entity> selection{loaded(left_shape), loaded(right_shape)};
  std::vector<std::pair<Entity, std::vector<Vec2>>> originals;
  for (const std::uint64_t id : originals_ids) {
    const Entity entity = loaded(id);
    ASSERT_TRUE(world.world.contains(entity)) << id;
    selection.push_back(entity);
    // The board path is recorded before the paste, so the later comparison does not depend on the
    // originals staying untouched.
    originals.emplace_back(entity, board_path(world, entity));
  }

  const auto copied = renderer::copy_selection(world, *host->component_registry, host->plugin_registry->plugins, selection);
  ASSERT_TRUE(copied);
  // Parsed here just to learn the payload's centre; the paste below receives the original text.
  auto payload = core::read_pasted_clipboard(*copied);
  ASSERT_TRUE(payload) << payload.error();
  // Far from the originals, at an offset with fractions in it.
  const Vec2 offset{1500.25f, -2250.5f};
  // The paste puts the payload's centre at the pointer position, so a pointer at centre plus
  // offset moves the contents by exactly the offset. Without adding the centre, the expected
  // positions below would be wrong.
  host->input.world_position = payload->center + offset;
  ASSERT_TRUE(host->paste_clipboard_payload(*copied));
  settle();

  const auto left_copy = pasted_shape(loaded(left_shape), offset);
  const auto right_copy = pasted_shape(loaded(right_shape), offset);
  ASSERT_TRUE(left_copy && right_copy);

  // The copies are the connectors that are not among the recorded originals. Requiring equal
  // counts catches both a lost connector and one pasted twice.
  std::vector<Entity> pasted;
  for (const Entity entity : connectors()) {
    bool original = false;
    for (const auto& [kept, path] : originals) original = original || kept == entity;
    if (!original) pasted.push_back(entity);
  }
  ASSERT_EQ(pasted.size(), originals.size());

  for (const auto& [original, path] : originals) {
    // The copy whose path is the original's moved by the offset.
    std::optional<Entity> copy;
    // Copies are matched by path, since their order in the query says nothing about which original
    // they came from. The free line's start (13.5, 300.25), for example, must turn up at (1513.75,
    // -1950.25).
    for (const Entity candidate : pasted) {
      const std::vector<Vec2> moved = board_path(world, candidate);
      // The sizes must agree before points are compared by index. They do not identify a connector
      // by themselves: the elbow has four vertices, and the curve also gives four points, two ends
      // and two controls.
      if (moved.size() != path.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < path.size(); ++i) {
        const Vec2 d = moved[i] - (path[i] + offset);
        // The limit is again on the squared distance: 1e-2 allows 0.1 units, wider than the 0.01
        // used for shapes.
        same = same && d.x * d.x + d.y * d.y < 1e-2f;
      }
      if (same) copy = candidate;
    }
    ASSERT_TRUE(copy) << "no copy of " << world.wire_id(original) << " lies at the offset";

    const auto binding = world.get<line_element::LineBinding>(*copy);
    // The original decides which case applies. The copy of a free connector must not have gained a
    // binding, and there are no targets to compare for it.
    if (!world.world.has<line_element::LineBinding>(original)) {
      EXPECT_FALSE(binding);
      continue;
    }
    ASSERT_TRUE(binding && binding->start && binding->end);
    // The targets must be the copied shapes. A binding still naming the originals would pull the
    // copy's ends back to them once the connector system ran.
    EXPECT_EQ(binding->start->target, *left_copy);
    EXPECT_EQ(binding->end->target, *right_copy);
  }
}

// A payload whose connectors come without a transform (as another client may write them, or in the
// connector element's own component form): their coordinates themselves are moved, once.
TEST_F(PastedConnectors, ConnectorsWithoutATransformAreMovedByTheirCoordinates) {
  core::WorldContext& world = host->world;
  const std::vector<Entity> selection{loaded(free_line), loaded(free_polyline)};
  const auto copied = renderer::copy_selection(world, *host->component_registry, host->plugin_registry->plugins, selection);
  ASSERT_TRUE(copied);
  json text = json::parse(*copied);
  // The payload holds one component list per entity. Each list is rebuilt without its transform,
  // leaving the coordinates as the sole record of where the connector lies.
  for (json& list : text["components"]) {
    json kept = json::array();
    for (json& component : list) {
      if (component.value("type", "") != "transform") kept.push_back(std::move(component));
    }
    list = std::move(kept);
  }
  // Three connectors are added by hand, in different component forms: a two-point line, a
  // three-point polyline and, last, a single line component with an elbow style and no separate
  // entity type.
  text["components"].push_back(json::array(
      {json{{"type", "entity_type"}, {"entity_type", "line"}},
       json{{"type", "line.element.geometry"}, {"startX", 40}, {"startY", 50}, {"endX", 90}, {"endY", 60}}}));
  text["components"].push_back(json::array(
      {json{{"type", "entity_type"}, {"entity_type", "line"}},
       json{{"type", "line.element.polyline"}, {"points", json::array({{40, 80}, {90, 80}, {90, 120}})}}}));
  text["components"].push_back(json::array(
      {json{{"type", "line"}, {"style", "elbowV"}, {"startX", 700}, {"startY", 10}, {"endX", 760}, {"endY", 90}}}));
  // These lists are emptied along with the hand-made additions, so the pasted text names no source
  // entities for its contents.
  text["source_entities"] = json::array();
  text["selected_sources"] = json::array();
  text["follower_leader_sources"] = json::array();
  const Vec2 offset{-320.5f, 75.25f};
  // The centre is taken from the payload as it stands, although connectors were appended after it
  // was written. The shift is pointer minus centre, so it equals the offset for the appended ones
  // too.
  host->input.world_position = Vec2{text["center"][0].get<float>(), text["center"][1].get<float>()} + offset;
  const std::vector<Entity> before = connectors();
  ASSERT_TRUE(host->paste_clipboard_payload(text.dump()));
  settle();

  std::vector<std::vector<Vec2>> pasted;
  for (const Entity entity : connectors()) {
    if (std::find(before.begin(), before.end(), entity) == before.end()) pasted.push_back(board_path(world, entity));
  }
  // The first two paths are read from the originals still on the board. The last shows what the
  // elbow style expands to: from (700, 10) vertically to (700, 90), then across to (760, 90).
  const std::vector<std::vector<Vec2>> expected{
      board_path(world, loaded(free_line)),
      board_path(world, loaded(free_polyline)),
      {{40, 50}, {90, 60}},
      {{40, 80}, {90, 80}, {90, 120}},
      {{700, 10}, {700, 90}, {760, 90}},
  };
  ASSERT_EQ(pasted.size(), expected.size());
  for (const std::vector<Vec2>& path : expected) {
    bool found = false;
    for (const std::vector<Vec2>& moved : pasted) {
      if (moved.size() != path.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < path.size(); ++i) {
        // This is where a double move would show. The line starting at (40, 50) must land at
        // (-280.5, 125.25); shifted both by its coordinates and by a new transform it would be at
        // (-601, 200.5).
        const Vec2 d = moved[i] - (path[i] + offset);
        same = same && d.x * d.x + d.y * d.y < 1e-2f;
      }
      found = found || same;
    }
    EXPECT_TRUE(found) << "no copy of the path starting at " << path[0].x << ", " << path[0].y << " lies at the offset";
  }
}

// Dragged on its stroke with the select tool, a free connector moves and a bound one is not moved at all: it
// stays where its shapes hold it, never shown elsewhere during the drag.
TEST_F(PastedConnectors, ABoundConnectorStaysUnderADragWhileAFreeOneMoves) {
  core::WorldContext& world = host->world;
  host->set_view(200.0f, 200.0f, 1.0f);
  // The view may take several frames to reach the requested position, and points converted to
  // screen coordinates before that would be stale by the time of the press. The limit of 100
  // frames keeps a camera that does not arrive from hanging the test.
  for (int i = 0; i < 100 && (host->camera().x != 200.0f || host->camera().y != 200.0f); ++i) frame();
  ASSERT_EQ(host->camera().x, 200.0f);
  for (const auto& [id, moves] : {std::pair{free_line, true}, std::pair{bound_line, false}}) {
    const Entity entity = loaded(id);
    const std::vector<Vec2> before = board_path(world, entity);
    // The press point is computed from the first two points, so both must exist before they are
    // indexed.
    ASSERT_GE(before.size(), 2u);
    // Off the middle, where a selected connector's bend handle would take the press.
    const Vec2 on_stroke = before[0] + (before[1] - before[0]) * 0.3f;
    const auto from = host->camera().world_to_screen(on_stroke.x, on_stroke.y);
    kavelo::test::InputDriver driver(*host);
    driver.pointer_down(from.x, from.y);
    frame();
    // The drag goes in four steps of (10, 7.5) up to (40, 30), with a frame after each, so the
    // engine handles it as a continuing drag and not as one jump.
    for (int step = 1; step <= 4; ++step) {
      driver.pointer_move(from.x + 10.0f * static_cast<float>(step), from.y + 7.5f * static_cast<float>(step));
      frame();
    }
    // While the drag lasts, only a connector that moves is shown moved.
    EXPECT_EQ(host->interaction.borrow()->transform_overrides.contains(entity), moves) << world.wire_id(entity);
    driver.pointer_up(from.x + 40, from.y + 30);
    settle();
    const std::vector<Vec2> after = board_path(world, entity);
    ASSERT_EQ(after.size(), before.size());
    // At zoom 1 a screen pixel is one board unit, so a pointer travel of (40, 30) is also the
    // expected shift on the board.
    const Vec2 shift = moves ? Vec2{40, 30} : Vec2{0, 0};
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(after[i].x, before[i].x + shift.x, 0.05f) << world.wire_id(entity) << " point " << i;
      EXPECT_NEAR(after[i].y, before[i].y + shift.y, 0.05f) << world.wire_id(entity) << " point " << i;
    }
  }
}

}  // namespace
}  // namespace quillmere::plugins::line
