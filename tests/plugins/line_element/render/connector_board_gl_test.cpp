// A board drawn on headless GL through the render runtime and the built-in plug-in set: the 18 shape kinds
// stroked by the shape codec (solid, dashed and dotted in turn, the database with its rings), a shape label
// being edited with its caret and an underline, and the connectors and stroked shapes of the demo board.
// Every stroke is a connector line or polyline, so all of them reach the screen only through the connector
// renderer's preparation. Probed on the strokes and inside them, and compared with a golden.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/board_frame_gl.hpp"

namespace {

using namespace quillmere;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using nlohmann::json;

constexpr std::uint32_t board_width = 960;
constexpr std::uint32_t board_height = 420;

// The demo board's connectors and stroked shapes have ids from here on.
constexpr std::uint64_t first_seeded_id = 4294967296ull + 1536;
constexpr std::uint64_t last_seeded_id = first_seeded_id + 15;

constexpr const char* shape_kinds[18] = {"circle", "rect",         "roundedRect", "ellipse",  "document", "triangle",
                                         "diamond", "pentagon",    "hexagon",     "star",     "octagon",  "arrowRight",
                                         "arrowLeft", "arrowBoth", "speechBubble", "cloud",   "db",       "cross"};
constexpr const char* stroke_styles[3] = {"solid", "dashed", "dotted"};

// Shape i of the grid: 6 columns 90 apart, 3 rows 100 apart.
float shape_x(int i) { return -150.0f + 90.0f * float(i % 6); }
float shape_y(int i) { return -300.0f + 100.0f * float(i / 6); }

json shape_record(int i) {
  json record = {{"type", "shape"},
                 {"position", {shape_x(i), shape_y(i)}},
                 {"shape", shape_kinds[i]},
                 {"fill", "#FFFFFF"},
                 {"stroke", {{"color", "#1A237E"}, {"width", 3.0}, {"style", stroke_styles[i % 3]}}}};
  if (std::string(shape_kinds[i]) == "circle") {
    record["radius"] = 24.0;
  } else if (std::string(shape_kinds[i]) == "ellipse") {
    record["rx"] = 32.0;
    record["ry"] = 24.0;
  } else {
    record["size"] = {64.0, 48.0};
  }
  return record;
}

class ConnectorBoardGl : public kavelo::test::BoardFrameGlTest {
 protected:
  ConnectorBoardGl()
      : BoardFrameGlTest("connector-board", board_width, board_height,
                         renderer::Camera{.width = float(board_width), .height = float(board_height),
                                          .x = 250, .y = -120, .zoom = 1},
                         renderer::ClearColor{0.96, 0.96, 0.96, 1.0}) {}

  void apply(std::vector<core::WorldCommand> commands) {
    core::spawn_missing_command_entities(world_, commands);
    for (const core::WorldCommand& command : commands) {
      const auto applied = core::apply_world_command(world_, set_.components, command);
      ASSERT_TRUE(applied) << command.kind_name();
    }
  }

  void load_entities(json entities) {
    auto commands = scene::snapshot_to_commands(json{{"entities", std::move(entities)}}, set_.components);
    ASSERT_TRUE(commands) << commands.error();
    apply(std::move(*commands));
  }

  // The demo board's own connectors and stroked shapes.
  void load_seeded_connectors() {
    std::ifstream file(KAVELO_DEMO_SEED);
    ASSERT_TRUE(file) << KAVELO_DEMO_SEED;
    const json seed = json::parse(file);
    json picked = json::array();
    for (const json& board : seed["boards"]) {
      if (board["id"] != "demo-welcome") continue;
      for (const json& entity : board["snapshot"]["state"]["entities"]) {
        const auto id = entity["id"].get<std::uint64_t>();
        if (id >= first_seeded_id && id <= last_seeded_id) picked.push_back(entity);
      }
    }
    ASSERT_EQ(picked.size(), 7u) << "three stroked shapes and four connectors";
    load_entities(std::move(picked));
  }

  void load_stroked_shapes() {
    json entities = json::array();
    for (int i = 0; i < 18; ++i) {
      entities.push_back({{"id", 4294967296ull + 100 + std::uint64_t(i)},
                          {"components", {{{"type", "entity_type"}, {"entity_type", "shape"}}, shape_record(i)}}});
    }
    // The label being edited, underlined.
    json label = shape_record(1);
    label["position"] = {-60.0, 30.0};
    label["size"] = {240.0, 56.0};
    label["stroke"]["style"] = "solid";
    label["fontSize"] = 24.0;
    label["blocks"] = {{{"type", "paragraph"}, {"spans", {{{"text", "Привет, World"}, {"underline", true}}}}}};
    entities.push_back({{"id", edited_id}, {"components", {{{"type", "entity_type"}, {"entity_type", "shape"}}, label}}});
    load_entities(std::move(entities));
  }

  void start_editing() {
    const auto entity = core::Entity::from_bits(edited_id);
    ASSERT_TRUE(entity);
    edited_ = *entity;
    auto content = world_.get_mut<core::text::TextBoxContent>(edited_);
    ASSERT_TRUE(content);
    content->is_editing = true;
    content->anchor = {5, true};
    content->focus = {5, true};
    // The caret stays lit: its blink clock lies ahead of every frame.
    content->caret_clock = 1e18;
    content->layout_dirty = true;
    world_.changes.mark_changed<core::text::TextBoxContent>(edited_);
  }

  gpu::TextureReadback settle() {
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      run_frame();
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (renderer::runtime_needs_redraw(runtime_) && std::chrono::steady_clock::now() < deadline);
    EXPECT_FALSE(renderer::runtime_needs_redraw(runtime_)) << "after " << frames << " frames";
    return run_frame();
  }

  // Screen pixel of a world point.
  Rgba8 at(const gpu::TextureReadback& frame, float x, float y) const {
    const auto screen = camera_.world_to_screen(x, y);
    return pixel_at(frame, std::uint32_t(screen.x), std::uint32_t(screen.y));
  }

  static constexpr std::uint64_t edited_id = 4294967296ull + 140;

  core::Entity edited_;
};

bool inked_pixel(Rgba8 pixel) { return pixel.r < 150 && pixel.g < 150; }
bool paper_pixel(Rgba8 pixel) { return pixel.r > 230 && pixel.g > 230 && pixel.b > 230; }

TEST_F(ConnectorBoardGl, StrokesCaretAndConnectorsAreDrawn) {
  load_stroked_shapes();
  load_seeded_connectors();
  if (HasFatalFailure()) return;
  settle();
  start_editing();
  if (HasFatalFailure()) return;
  const gpu::TextureReadback frame = settle();

  // The rectangle (kind 1, dashed) at (-60, -300), 64 × 48 with a stroke of 3 inset by half of it: its left
  // and right edges and its top and bottom carry ink near x ±31 and y ±23; its inside is its white fill.
  const float rx = shape_x(1);
  const float ry = shape_y(1);
  bool left_inked = false;
  bool right_inked = false;
  bool top_inked = false;
  bool bottom_inked = false;
  for (float t = -20; t <= 20; t += 1) {
    left_inked = left_inked || inked_pixel(at(frame, rx - 30.5f, ry + t));
    right_inked = right_inked || inked_pixel(at(frame, rx + 30.5f, ry + t));
    top_inked = top_inked || inked_pixel(at(frame, rx + t, ry - 22.5f));
    bottom_inked = bottom_inked || inked_pixel(at(frame, rx + t, ry + 22.5f));
  }
  EXPECT_TRUE(left_inked && right_inked && top_inked && bottom_inked)
      << left_inked << right_inked << top_inked << bottom_inked;
  EXPECT_TRUE(paper_pixel(at(frame, rx, ry))) << "inside the rectangle";

  // The solid circle (kind 0) is closed all round.
  for (const auto& [dx, dy] : {std::pair{-22.5f, 0.0f}, {22.5f, 0.0f}, {0.0f, -22.5f}, {0.0f, 22.5f}}) {
    EXPECT_TRUE(inked_pixel(at(frame, shape_x(0) + dx, shape_y(0) + dy))) << dx << ", " << dy;
  }

  // The demo board's straight arrow and the elbow's last run.
  EXPECT_TRUE(inked_pixel(at(frame, 540.0f, -250.0f))) << "straight connector";
  EXPECT_TRUE(inked_pixel(at(frame, 620.0f, -22.0f))) << "elbow connector";

  // The caret of the edited label: a dark upright line somewhere on the label's row.
  ASSERT_TRUE(world_.world.contains(edited_));
  const auto links = world_.get<core::text::TextBoxLinks>(edited_);
  ASSERT_TRUE(links && links->caret_entity) << "the label is being edited";
  const core::Entity caret_entity = *links->caret_entity;
  core::Vec2 middle;
  {
    const auto caret = world_.get<core::LineGeometry>(caret_entity);
    ASSERT_TRUE(caret);
    middle = (caret->start + caret->end) * 0.5f;
  }
  const auto placed = core::resolve_world_transform(world_, caret_entity);
  ASSERT_TRUE(placed);
  const core::Vec2 shown = plugins::line_element::apply_transform_to_point(middle, {0, 0}, *placed);
  bool caret_inked = false;
  for (float dx = -1.5f; dx <= 1.5f; dx += 0.5f) caret_inked = caret_inked || inked_pixel(at(frame, shown.x + dx, shown.y));
  EXPECT_TRUE(caret_inked) << "caret at " << shown.x << ", " << shown.y;

  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(frame), "connectors/board.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
