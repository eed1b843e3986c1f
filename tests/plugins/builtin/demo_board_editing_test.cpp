// The welcome board as the service seeds it, on a board engine built from the built-in plug-in list: every
// element that carries text takes a double click into in-place editing and a typed letter, whatever form
// an earlier version stored it in; and each placing tool's new element takes "Ab" as its own tool decides.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "fonts/published_store.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/model/text_content_factory.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace {

namespace core = quillmere::core;
namespace ct = quillmere::core::text;
using nlohmann::json;

json welcome_snapshot() {
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  for (const json& board : seed.at("boards")) {
    if (board.at("id") == "demo-welcome") return board.at("snapshot").at("state");
  }
  return json::object();
}

// Where a double click aims at an element.
enum class Aim { centre, right_end, title_child };

class DemoBoard : public ::testing::Test {
 protected:
  DemoBoard() {
    auto state = quillmere::renderer::headless_gpu_state(device);
    state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    host = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                        quillmere::scene::HostBuildOptions{{}, &clock, std::move(state)});
    using namespace quillmere::gpu;
    auto texture = device->create_texture({"demo_board_target", {256, 256, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_id_ordinal(3);
    frame();
    kavelo::testing::publish_synthetic_store(host->world);
  }

  void load_welcome_board() {
    auto commands = quillmere::scene::snapshot_to_commands(welcome_snapshot(), host->plugin_registry->components);
    ASSERT_TRUE(commands.has_value()) << commands.error();
    const std::size_t count = commands->size();
    const auto report =
        core::apply_remote_commands(host->world, host->plugin_registry->components, std::move(*commands));
    ASSERT_EQ(report.applied, count);
    for (int i = 0; i < 3; ++i) frame();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 256, 256);
  }

  core::Entity element(std::uint64_t wire_id) const {
    const auto entity = host->world.entity_for_wire_id(wire_id);
    EXPECT_TRUE(entity.has_value()) << wire_id;
    return entity.value_or(core::Entity{});
  }

  // Centres the view on the element and returns the screen point of its centre, of the point inside its
  // right end where something else lies over its middle, or of the centre of the text box hanging under it.
  core::Vec2 look_at(core::Entity entity, Aim aim = Aim::centre) {
    auto center = core::behavior_center(host->plugin_registry->behaviors, host->world, entity);
    EXPECT_TRUE(center.has_value());
    if (aim == Aim::right_end) {
      const auto bounds = core::behavior_world_bounds(host->plugin_registry->behaviors, host->world, entity);
      EXPECT_TRUE(bounds.has_value());
      center->x = bounds->max_x - 10.0f;
    } else if (aim == Aim::title_child) {
      for (auto [child, parent] : host->world.query<const core::Parent>()) {
        if (parent.entity != entity || !host->world.get<ct::TextBoxContent>(child)) continue;
        const core::BoundingBox box = *host->world.get<core::BoundingBox>(child);
        const auto placed = core::resolve_world_transform(host->world, child);
        EXPECT_TRUE(placed.has_value());
        center = core::Vec2{placed->position.x + box.max.x * 0.5f, placed->position.y + box.max.y * 0.5f};
      }
    }
    host->place_view(center->x, center->y, 1.0f);
    frame();
    const auto screen = host->camera().world_to_screen(center->x, center->y);
    return {screen.x, screen.y};
  }

  void double_click(core::Vec2 at) {
    kavelo::test::InputDriver driver(*host);
    driver.press(at.x, at.y, 0, 1);
    driver.release(at.x, at.y);
    driver.press(at.x, at.y, 0, 2);
    driver.release(at.x, at.y);
    frame();
  }

  void type(std::string_view letters) {
    kavelo::test::InputDriver driver(*host);
    for (const char letter : letters) {
      const std::string key(1, letter);
      // Through the host's key routing, where a tool's key switches tools while nothing is edited.
      driver.key("Key" + std::string(1, static_cast<char>(std::toupper(letter))), false, key);
      frame();
    }
  }

  std::vector<core::Entity> editing() const { return host->interaction.borrow()->editing_entities; }

  // The plain text of the entity's own text box, or of the first text box among its children.
  std::string text_of(core::Entity entity) const {
    if (const auto box = host->world.get<ct::TextBoxContent>(entity)) return ct::blocks_to_plain_text(box->blocks);
    for (auto [child, parent] : host->world.query<const core::Parent>()) {
      if (parent.entity != entity) continue;
      if (const auto box = host->world.get<ct::TextBoxContent>(child)) return ct::blocks_to_plain_text(box->blocks);
    }
    return {};
  }

  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::unique_ptr<quillmere::renderer::Host> host;
  std::shared_ptr<quillmere::gpu::TextureView> target;
};

struct DemoElement {
  const char* what;
  std::uint64_t wire_id;
  Aim aim = Aim::centre;
};

// One element of each kind on the welcome board that shows text.
constexpr DemoElement demo_texts[] = {
    // The board's highlighter stroke lies over most of the title.
    {"title (stored as a glyph run)", 4294967300, Aim::right_end},
    {"subtitle (stored as a glyph run)", 4294967301},
    {"rectangle (older geometry and fill form)", 4294967297},
    {"ellipse (older geometry and fill form)", 4294967298},
    {"shape", 4294968833},
    {"text box", 4294971110},
    {"sticky note", 4294967360},
    {"task card", 4294970297},
    {"mind-map node", 4294970401},
    {"table cell", 4294967700},
    {"sticky stack's title", 4294967364, Aim::title_child},
    // A double click on a connector opens a label on it.
    {"connector", 4294968836},
    {"line", 4294969857},
};

TEST_F(DemoBoard, EveryTextBearingElementTakesADoubleClickAndATypedLetter) {
  load_welcome_board();
  for (const DemoElement& demo : demo_texts) {
    SCOPED_TRACE(demo.what);
    const core::Entity entity = element(demo.wire_id);
    double_click(look_at(entity, demo.aim));
    const auto edited = editing();
    ASSERT_FALSE(edited.empty());
    type("Q");
    const core::Entity box = edited.back();
    EXPECT_NE(text_of(box).find('Q'), std::string::npos) << text_of(box);
    kavelo::test::InputDriver(*host).key("Escape");
    frame();
    EXPECT_TRUE(editing().empty());
  }
}

// The stored title becomes the board's own editable text: a text element of kind "text" with the run's
// words, size and boldness, written back as a text box so that a saved board keeps it.
TEST_F(DemoBoard, TheStoredTitleIsReadAsATextBoxThatIsWrittenBack) {
  load_welcome_board();
  const core::Entity title = element(4294967300);
  EXPECT_EQ(host->world.get<core::EntityType>(title)->name, "text");
  EXPECT_FALSE(host->world.world.has<ct::TextContent>(title));
  {
    const auto box = host->world.get<ct::TextBoxContent>(title);
    ASSERT_TRUE(box);
    EXPECT_EQ(ct::blocks_to_plain_text(box->blocks), "Добро пожаловать в Kavelo");
    EXPECT_EQ(box->font_size, 40.0f);
  }
  const auto record = quillmere::plugins::text::TextBoxContentFactory{}.serialize(host->world, title);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ((*record)["blocks"][0]["spans"][0]["text"], "Добро пожаловать в Kavelo");
  EXPECT_EQ((*record)["blocks"][0]["spans"][0]["bold"], true);
  EXPECT_EQ((*record)["fontSize"], 40.0);
  // Its top is where the run's ascent began.
  EXPECT_EQ((*record)["y"], -232.0);
  EXPECT_EQ((*record)["x"], -120.0);
}

// The texts of every text box on the board.
std::vector<std::string> all_texts(const quillmere::renderer::Host& host) {
  std::vector<std::string> texts;
  for (auto [entity, box] : host.world.query<const ct::TextBoxContent>()) {
    (void)entity;
    texts.push_back(ct::blocks_to_plain_text(box.blocks));
  }
  return texts;
}

struct PlacingTool {
  const char* id;
  json settings;
  bool drag;
  // The tool opens its new element for typing; otherwise "A" is no tool's key and "b" is the table tool's.
  bool opens_editing;
};

TEST_F(DemoBoard, EachPlacingToolsNewElementTakesAbAsItsToolDecides) {
  const PlacingTool placing[] = {
      {"text", json::object(), false, true},
      {"task-card", json::object(), false, true},
      {"shape", json{{"shapeType", "rect"}}, true, false},
      {"sticker", json::object(), false, false},
      {"sticker-stack", json::object(), false, false},
      {"mindmap", json::object(), false, false},
      {"frame", json::object(), true, false},
  };
  for (const PlacingTool& tool : placing) {
    SCOPED_TRACE(tool.id);
    const auto typed_before = std::ranges::count(all_texts(*host), std::string("Ab"));
    host->activate_tool("select", json::object());
    host->activate_tool(tool.id, tool.settings);
    ASSERT_EQ(host->tools.active(), tool.id);
    kavelo::test::InputDriver driver(*host);
    if (tool.drag) {
      driver.route_drag(40.0f, 40.0f, 160.0f, 120.0f);
    } else {
      driver.press(100.0f, 80.0f);
      driver.release(100.0f, 80.0f);
    }
    frame();
    type("Ab");
    const auto texts = all_texts(*host);
    const bool typed = std::ranges::count(texts, std::string("Ab")) > typed_before;
    if (tool.opens_editing) {
      EXPECT_TRUE(typed);
      EXPECT_EQ(editing().size(), 1u);
    } else {
      EXPECT_FALSE(typed);
      EXPECT_TRUE(editing().empty());
      EXPECT_EQ(host->tools.active(), "table");
    }
    kavelo::test::InputDriver(*host).key("Escape");
    frame();
  }
}

// A double click with the note tool still active: the first click places the note, the second reaches the
// select tool the placement handed over to, which opens the note under the pointer for typing.
TEST_F(DemoBoard, ADoubleClickWithTheNoteToolOpensTheNewNoteForTyping) {
  host->activate_tool("sticker", json::object());
  double_click({100.0f, 80.0f});
  ASSERT_EQ(editing().size(), 1u);
  type("Ab");
  EXPECT_EQ(text_of(editing().back()), "Ab");
}

}  // namespace

namespace {

// The brush's outline follows the pointer from its first sample on: a straight stroke drawn after the
// pointer rested elsewhere stays within the brush's width of its line, with no spike at its start.
TEST_F(DemoBoard, ABrushStrokeStartsWithoutASpike) {
  host->activate_tool("freedraw", json::object());
  kavelo::test::InputDriver driver(*host);
  driver.move_to(230.0f, 230.0f);
  frame();
  driver.press(40.0f, 100.0f);
  for (int step = 1; step <= 16; ++step) driver.move_to(40.0f + 10.0f * static_cast<float>(step), 100.0f);
  driver.release(200.0f, 100.0f);
  frame();
  std::vector<json> strokes;
  for (auto [entity, type] : host->world.query<const core::EntityType>()) {
    (void)type;
    const auto components = host->entity_components_json(entity);
    if (!components) continue;
    for (const json& component : *components) {
      if (component.value("type", "") == "freedraw.stroke") strokes.push_back(component);
    }
  }
  ASSERT_EQ(strokes.size(), 1u);
  const auto line = host->camera().screen_to_world(40.0f, 100.0f);
  const auto end = host->camera().screen_to_world(200.0f, 100.0f);
  const float half_width = 4.0f;  // the brush's default size bounds the ribbon's half-width
  for (const json& point : strokes[0]["points"]) {
    EXPECT_LE(std::abs(point[1].get<float>() - line.y), half_width + 0.01f) << point;
    EXPECT_GE(point[0].get<float>(), line.x - half_width - 0.01f) << point;
    EXPECT_LE(point[0].get<float>(), end.x + half_width + 0.01f) << point;
  }
}

}  // namespace
