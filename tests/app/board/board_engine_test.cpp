/*
 * Builds boards from command lists with build_board_engine and checks the host it returns before
 * any frame is drawn: the world, the opening view, the identity, the first events and the GPU
 * state. The list goes in by reference and can come back with a grid entity's spawn at its front,
 * so several tests read both the list and the world. The BoardEngineBuild fixture supplies a null
 * GPU device, a manual clock and a plug-in table with a small shape renderer. The sizes that
 * renderer is given collect in one list shared by the whole process.
 */
#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/canvas_input.hpp"
#include "kavelo/app/board/element_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "support/builtin_components.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/core/text/text_edit_guard.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/scene/plugin_set.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/utils/clock.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

// Puts 1 in the upper 32 bits and the index in the lower ones, so wire(7) is 4294967303. The tests
// dereference Entity::from_bits(wire(n)) without a check, so the result has to stay a value that
// from_bits accepts.
constexpr std::uint64_t wire(std::uint32_t index) { return (std::uint64_t{1} << 32) + index; }

// One entity in snapshot form, unrotated and at scale 1. The entity_type name "shape" matters:
// ShapeContentRenderer claims entities by it.
json shape_entity(std::uint32_t index, float x, float y, float width, float height) {
  return json{{"id", wire(index)},
              {"components",
               json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                            json{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0f}, {"scale", {1.0f, 1.0f}}},
                            json{{"type", "bounds"}, {"size", {width, height}}}})}};
}

// Turns snapshot entities into the spawn commands a board opens with. A failed conversion marks
// the test as failed but still returns an empty list, because a fatal ASSERT cannot be used in a
// function that returns a value.
std::vector<WorldCommand> commands_of(json entities) {
  auto commands = quillmere::scene::snapshot_to_commands(json{{"entities", std::move(entities)}}, kavelo::test::builtin_components());
  // The streamed error() is evaluated only when the check fails, so it is not read from a
  // successful result.
  EXPECT_TRUE(commands.has_value()) << commands.error();
  return commands ? std::move(*commands) : std::vector<WorldCommand>{};
}

bool has_component_type(const json& component, std::string_view type) {
  const json* found = quillmere::core::json_type_member(component);
  // The pointer and the string check come first: get<std::string>() throws on a member that is not
  // a string.
  return found != nullptr && found->is_string() && found->get<std::string>() == type;
}

// The sizes the GPU set-up gave the content renderer, newest last.
std::vector<std::pair<std::uint32_t, std::uint32_t>>& renderer_resizes() {
  // A function-local static keeps its entries from one test to the next, so a test that reads it
  // has to clear it first.
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  return sizes;
}

// Counts every "shape" element as board content, as the shape renderer does, and notes its resizes.
class ShapeContentRenderer final : public quillmere::renderer::ElementRenderer {
 public:
  void resize(const quillmere::renderer::GpuState&, std::uint32_t width, std::uint32_t height) override {
    renderer_resizes().emplace_back(width, height);
  }
  std::string_view name() const override { return "shape-element"; }
  std::span<const quillmere::core::TypeId> watched_components() const override { return {}; }
  // An entity without an EntityType gives an empty result, which is tested before the name is
  // read.
  bool owns(const quillmere::core::WorldContext& world, Entity entity) const override {
    const auto type = world.get<quillmere::core::EntityType>(entity);
    return type && type->name == "shape";
  }
};

const quillmere::scene::PluginConstructors& constructors_with_content() {
  // Built once and kept for the life of the process, so the pointer that build() puts into the
  // options stays valid for every engine.
  static const quillmere::scene::PluginConstructors constructors = [] {
    quillmere::scene::PluginConstructors table = quillmere::plugins::builtin::builtin_plugin_constructors();
    // Replaces only the element set-up of the shape plug-in; the other entries keep their built-in
    // constructors.
    table.shape_element.elements = [](quillmere::scene::PluginSet& set) {
      set.renderers.push_back(std::make_unique<ShapeContentRenderer>());
    };
    return table;
  }();
  return constructors;
}

// The leading colons are needed: inside kavelo::app a plain "testing" finds kavelo::testing, the
// namespace of LogCapture, before GoogleTest's.
class BoardEngineBuild : public ::testing::Test {
 protected:
  // The caller's list is handed on by reference, so what the build adds to it is visible to the
  // test. With no view the content is fitted, and null element rules leave the options at no
  // rules.
  BoardEngine build(std::vector<WorldCommand>& commands, std::optional<BoardView> view = std::nullopt,
                    const ElementRules* element_rules = nullptr) {
    BoardEngineOptions options;
    options.device = std::make_shared<quillmere::gpu::null::NullDevice>();
    // The clock belongs to the fixture and so outlives the engines, which are locals of the test
    // bodies. It stands still, so two builds in one test see the same millisecond.
    options.clock = &clock_;
    options.constructors = &constructors_with_content();
    options.element_rules = element_rules;
    return build_board_engine(commands, "dots", "#ffeedd", view, std::move(options));
  }

  quillmere::utils::ManualClock clock_{1'700'000'000'000};
};

TEST_F(BoardEngineBuild, EmptyListGetsOnlyTheGridEntity) {
  std::vector<WorldCommand> commands;
  BoardEngine engine = build(commands);
  ASSERT_TRUE(engine.host);
  // The caller's own list has grown from zero to one: the grid is added as a command as well as an
  // entity in the world.
  ASSERT_EQ(commands.size(), 1u);
  const auto* spawn = std::get_if<WorldCommand::Spawn>(&commands.front().kind);
  ASSERT_NE(spawn, nullptr);
  ASSERT_EQ(spawn->components.size(), 3u);
  EXPECT_TRUE(has_component_type(spawn->components[0], "grid"));
  EXPECT_EQ(spawn->components[1], (json{{"type", "bounds"}, {"size", {10000000.0, 10000000.0}}}));
  EXPECT_TRUE(has_component_type(spawn->components[2], "layer.back"));
  EXPECT_EQ(engine.host->world.world.entities().size(), 1u);
  EXPECT_EQ(engine.registry, engine.host->component_registry);
  const auto* settings = engine.host->world.resource<quillmere::core::PluginSettings>();
  ASSERT_NE(settings, nullptr);
  const json* grid = settings->get("grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(*grid, (json{{"gridType", "dots"}, {"backgroundColor", "#ffeedd"}}));
}

// A kind the application has never heard of draws the background: the board's look goes to its plug-in, and
// to no other.
TEST_F(BoardEngineBuild, TheBoardsLookGoesToTheKindThatDrawsTheBackground) {
  ElementKindRules backdrop;
  backdrop.kind = "toy-backdrop";
  backdrop.draws_background = true;
  std::vector<ElementKindRules> kinds;
  kinds.push_back(std::move(backdrop));
  // Declared before the engine, which gets only a pointer to it, so it is destroyed after the
  // engine.
  const ElementRules rules(std::move(kinds));
  std::vector<WorldCommand> commands;
  BoardEngine engine = build(commands, std::nullopt, &rules);
  const auto* settings = engine.host->world.resource<quillmere::core::PluginSettings>();
  ASSERT_NE(settings, nullptr);
  const json* backdrop_settings = settings->get("toy-backdrop");
  ASSERT_NE(backdrop_settings, nullptr);
  EXPECT_EQ(*backdrop_settings, (json{{"gridType", "dots"}, {"backgroundColor", "#ffeedd"}}));
  EXPECT_EQ(settings->get("grid"), nullptr);
}

TEST_F(BoardEngineBuild, AnOpenedBoardHasTheTextEditGuardOffForNoUser) {
  std::vector<WorldCommand> commands;
  BoardEngine engine = build(commands);
  const auto* guard = engine.host->world.resource<quillmere::core::text::TextEditGuard>();
  ASSERT_NE(guard, nullptr);
  EXPECT_EQ(*guard, (quillmere::core::text::TextEditGuard{"", false}));
}

TEST_F(BoardEngineBuild, ListSpawningAGridStaysUnchanged) {
  std::vector<WorldCommand> commands;
  // The spawn has no bounds and no layer, yet a "grid" component alone is enough for the build to
  // add nothing.
  commands.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(7)), {json{{"type", "grid"}}}});
  const auto before = commands;
  BoardEngine engine = build(commands);
  EXPECT_EQ(commands, before);
}

TEST_F(BoardEngineBuild, GridEntityNeverTakesACommandsEntity) {
  // The first identifiers the world would offer (generation 2^20, indices 1 and 2) are named by commands.
  std::vector<WorldCommand> commands;
  const Entity taken_one = Entity::from_parts(1, 1u << 20);
  const Entity taken_two = Entity::from_parts(2, 1u << 20);
  commands.push_back(WorldCommand::Spawn{taken_one, {json{{"type", "transform"}}}});
  commands.push_back(WorldCommand::Spawn{taken_two, {json{{"type", "transform"}}}});
  BoardEngine engine = build(commands);
  // The two given spawns plus the grid's, which stands first in the list.
  ASSERT_EQ(commands.size(), 3u);
  const Entity grid = commands.front().entity();
  EXPECT_NE(grid, taken_one);
  EXPECT_NE(grid, taken_two);
}

TEST_F(BoardEngineBuild, FailingMiddleCommandIsLoggedAndLaterOnesApply) {
  // The list runs: spawn 1, add an unknown component to it, spawn 2, then two commands for
  // entities that do not exist. Only the second command may leave a warning, and shape 2 shows
  // that the build went on after it.
  std::vector<WorldCommand> commands = commands_of(json::array({shape_entity(1, 0, 0, 10, 10)}));
  const Entity first = *Entity::from_bits(wire(1));
  commands.push_back(WorldCommand::AddComponent{first, json{{"type", "no-such-component"}}});
  commands.push_back(commands_of(json::array({shape_entity(2, 50, 0, 10, 10)})).front());
  // An entity this board never had: skipped without a word.
  commands.push_back(WorldCommand::Despawn{*Entity::from_bits(wire(99))});
  commands.push_back(WorldCommand::SetComponent{*Entity::from_bits(wire(98)), json{{"type", "transform"}}});

  // The capture has to exist before the build, since the warnings are written while the commands
  // are applied.
  testing::LogCapture log;
  BoardEngine engine = build(commands);
  std::vector<std::string> failures;
  for (const auto& line : log.lines()) {
    if (line.find("apply_command failed") != std::string::npos) failures.push_back(line);
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("warning kavelo::board: apply_command failed: ")) << failures[0];
  EXPECT_TRUE(engine.host->world.entity_for_wire_id(wire(1)).has_value());
  EXPECT_TRUE(engine.host->world.entity_for_wire_id(wire(2)).has_value());
  EXPECT_EQ(engine.host->world.world.entities().size(), 3u);  // two shapes and the grid
  EXPECT_TRUE(engine.host->world.changes.structure_changed);
}

TEST_F(BoardEngineBuild, DespawnDeletesTheEntity) {
  std::vector<WorldCommand> commands = commands_of(
      json::array({shape_entity(1, 0, 0, 10, 10), shape_entity(2, 40, 0, 10, 10)}));
  const Entity first = *Entity::from_bits(wire(1));
  commands.emplace_back(WorldCommand::Despawn{first});
  BoardEngine engine = build(commands);
  EXPECT_FALSE(engine.host->world.entity_for_wire_id(wire(1)).has_value());
  EXPECT_TRUE(engine.host->world.entity_for_wire_id(wire(2)).has_value());
  // The remaining shape and the grid.
  EXPECT_EQ(engine.host->world.world.entities().size(), 2u);
}

TEST_F(BoardEngineBuild, SavedViewShowsAtOnceWithItsZoomRaisedToAFloorOnly) {
  struct Case {
    const char* name;
    BoardView saved;
    float shown_zoom;
  };
  // The first zoom lies above the limit of 4 that fitting keeps to, which shows that a saved zoom
  // bypasses that limit; the second lies below the floor of 0.01.
  const Case cases[] = {
      {"zoom 10 is not clamped to 4", {120.0f, -40.0f, 10.0f}, 10.0f},
      {"zoom 0.001 is raised to 0.01", {0.0f, 0.0f, 0.001f}, 0.01f},
      {"ordinary zoom", {5.0f, 6.0f, 1.5f}, 1.5f},
  };
  for (const Case& c : cases) {
    std::vector<WorldCommand> commands = commands_of(json::array({shape_entity(1, 500, 500, 100, 50)}));
    BoardEngine engine = build(commands, c.saved);
    const auto& host = *engine.host;
    EXPECT_FLOAT_EQ(host.camera().zoom, c.shown_zoom) << c.name;
    EXPECT_FLOAT_EQ(host.camera().x, c.saved.x) << c.name;
    EXPECT_FLOAT_EQ(host.camera().y, c.saved.y) << c.name;
    EXPECT_FLOAT_EQ(host.view().animation().zoom, c.shown_zoom) << c.name;
    EXPECT_FALSE(host.view().animation().animation.easing.has_value()) << c.name << ": a saved view is not animated";
  }
}

TEST_F(BoardEngineBuild, WithoutSavedViewTheContentIsFittedByAnimation) {
  struct Case {
    const char* name;
    float width;
    float height;
    float zoom;
  };
  // The expected zoom is 0.9 times the smaller of 1280 / width and 720 / height, at most 4. For
  // 100 x 50 that is 0.9 * 12.8 = 11.52, cut to 4; for 2000 x 2000 the height decides, giving
  // 0.324.
  const Case cases[] = {
      {"small content clamps at 4", 100.0f, 50.0f, 4.0f},
      {"zero-size content counts as 1 x 1", 0.0f, 0.0f, 4.0f},
      {"large content", 2000.0f, 2000.0f, 0.9f * 720.0f / 2000.0f},
  };
  for (const Case& c : cases) {
    std::vector<WorldCommand> commands = commands_of(json::array({shape_entity(1, 300, 200, c.width, c.height)}));
    BoardEngine engine = build(commands);
    const auto& host = *engine.host;
    const auto content = host.runtime.world_content_bounds(host.world);
    ASSERT_TRUE(content.has_value()) << c.name;
    // The view starts where a new host does and flies to the fitted place.
    EXPECT_FLOAT_EQ(host.camera().zoom, 1.0f) << c.name;
    // The target is read from the animation because the camera itself has not moved yet. It aims
    // at the middle of the content bounds.
    const auto& flight = host.view().animation().animation;
    EXPECT_TRUE(flight.easing.has_value()) << c.name;
    EXPECT_NEAR(flight.to_zoom, c.zoom, 1e-4) << c.name;
    EXPECT_FLOAT_EQ(flight.to_x, (content->min_x + content->max_x) * 0.5f) << c.name;
    EXPECT_FLOAT_EQ(flight.to_y, (content->min_y + content->max_y) * 0.5f) << c.name;
  }
}

// The grid entity is in the world with bounds of 10000000 x 10000000, but it does not count as
// content: no fly starts towards it.
TEST_F(BoardEngineBuild, EmptyBoardKeepsTheInitialView) {
  std::vector<WorldCommand> commands;
  BoardEngine engine = build(commands);
  const auto& host = *engine.host;
  EXPECT_FLOAT_EQ(host.camera().x, 0.0f);
  EXPECT_FLOAT_EQ(host.camera().y, 0.0f);
  EXPECT_FLOAT_EQ(host.camera().zoom, 1.0f);
  EXPECT_FALSE(host.view().animation().animation.easing.has_value());
}

TEST_F(BoardEngineBuild, IdentityToolAndFirstEvents) {
  std::vector<WorldCommand> first_commands;
  std::vector<WorldCommand> second_commands;
  BoardEngine first = build(first_commands);
  BoardEngine second = build(second_commands);  // the same millisecond
  // The clock gives both builds the same time, so the difference has to come from the build count
  // that board_actor_id mixes in.
  EXPECT_NE(first.host->identity().stamps().actor, second.host->identity().stamps().actor);
  for (const BoardEngine* engine : {&first, &second}) {
    const auto& host = *engine->host;
    EXPECT_LT(host.identity().stamps().actor, std::uint64_t{1} << 52);
    EXPECT_EQ(host.identity().stamps().last_hlc, 0u);
    EXPECT_FALSE(host.identity().event_prefix().empty());
    EXPECT_TRUE(std::ranges::all_of(host.identity().event_prefix(),
                                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        << host.identity().event_prefix();
    EXPECT_EQ(host.identity().event_counter(), 1u);
    EXPECT_EQ(host.tools.active(), "select");
    const auto tool_events = std::ranges::count_if(host.queued_events(), [](const auto& e) { return e.name == "tool"; });
    // The starting tool is announced exactly once, and the event waits in the queue because no
    // sink is set yet.
    EXPECT_EQ(tool_events, 1);
    // The size a new board has before any canvas size is known; the fit cases above are worked out
    // from it.
    EXPECT_EQ(host.camera().width, 1280.0f);
    EXPECT_EQ(host.camera().height, 720.0f);
  }
}

TEST(BoardActorId, CombinesTimeAndBuildCountIn52Bits) {
  EXPECT_EQ(board_actor_id(0, 0), 0u);
  // The time lands 16 bits up: 1 becomes 65536.
  EXPECT_EQ(board_actor_id(1, 0), 1u << 16);
  EXPECT_EQ(board_actor_id(0, 1), 0x779B97F4A7C15ULL);
  EXPECT_NE(board_actor_id(1'700'000'000'000, 0), board_actor_id(1'700'000'000'000, 1));
  // At the largest time the result must still fit in 52 bits. Even 1'700'000'000'000 shifted by 16
  // is about 1.1e17, well over 2^52 (about 4.5e15), so high bits have to be dropped.
  EXPECT_LT(board_actor_id(~std::uint64_t{0}, 12345), std::uint64_t{1} << 52);
}

TEST(ClientEventPrefix, IsHexNanosecondsAndZeroBeforeTheEpoch) {
  using namespace std::chrono;
  // 255 nanoseconds are ff, and one second is 1000000000 nanoseconds, or 3b9aca00. A time before
  // the epoch gives "0" instead of a wrapped negative count.
  EXPECT_EQ(client_event_prefix_at(system_clock::time_point{nanoseconds{255}}), "ff");
  EXPECT_EQ(client_event_prefix_at(system_clock::time_point{seconds{-5}}), "0");
  EXPECT_EQ(client_event_prefix_at(system_clock::time_point{seconds{1}}), "3b9aca00");
}

TEST_F(BoardEngineBuild, GpuIsAttachedAndTheBackendLogged) {
  // Sizes left by earlier tests would otherwise satisfy the checks at the end even if this build
  // resized nothing.
  renderer_resizes().clear();
  testing::LogCapture log;
  std::vector<WorldCommand> commands;
  BoardEngine engine = build(commands);
  const auto* gpu = engine.host->runtime.render_context->gpu();
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->config.width, 1280u);
  EXPECT_EQ(gpu->config.height, 720u);
  const auto lines = log.lines();
  EXPECT_NE(std::ranges::find(lines, "debug quillmere_renderer: Renderer backend = WebGL2"), lines.end());
  ASSERT_FALSE(renderer_resizes().empty());
  EXPECT_EQ(renderer_resizes().back(), (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
}

// With no device in the options the host is still built; only the GPU state and its log line are
// absent.
TEST(BoardEngineWithoutGpu, BuildsWithoutBackendLine) {
  testing::LogCapture log;
  std::vector<WorldCommand> commands;
  quillmere::utils::ManualClock clock{1000};
  BoardEngineOptions options;
  options.clock = &clock;
  BoardEngine engine = build_board_engine(commands, "lines", "#f5f5f5", std::nullopt, std::move(options));
  ASSERT_TRUE(engine.host);
  EXPECT_EQ(engine.host->runtime.render_context->gpu(), nullptr);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("Renderer backend"), std::string::npos) << line;
}

// A tool's letter typed on the board picks that tool in a real engine, from whichever tool is active;
// "L" is shared by the laser and the layout tool and goes to whichever of them is not active.
TEST_F(BoardEngineBuild, ToolKeysTypedOnTheBoardPickTheirTools) {
  struct Case {
    const char* active;
    char key;
    const char* picked;
  };
  // The last two rows switch nothing: V with select already active, and Q, which picks no tool.
  // All rows run on one engine, so each sets its starting tool itself.
  const Case cases[] = {
      {"select", 'T', "text"},        {"select", 'F', "frame"},       {"select", 'B', "table"},
      {"select", 'P', "pen"},         {"select", 'H', "highlighter"}, {"select", 'E', "eraser"},
      {"select", 'L', "laser"},       {"laser", 'L', "layout"},       {"layout", 'L', "laser"},
      {"pen", 'V', "select"},         {"text", 'P', "pen"},           {"select", 'V', "select"},
      {"pen", 'Q', "pen"},
  };
  std::vector<WorldCommand> commands;
  BoardEngine engine = build(commands);
  quillmere::renderer::Host& host = *engine.host;
  std::vector<std::string> reported;
  host.set_event_sink([&reported](quillmere::core::UiEvent event) {
    if (event.name == "tool" && event.payload) reported.push_back(event.payload->value("tool", ""));
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " with " << c.active << " active");
    // Order matters: activating the starting tool can queue a "tool" event of its own, so it is
    // flushed to the sink and then cleared. What is reported afterwards comes from the key alone.
    host.activate_tool(c.active, json::object());
    host.flush_events();
    ASSERT_EQ(host.tools.active(), c.active);
    reported.clear();
    CanvasKeyEvent key;
    key.pressed = true;
    // The logical key is the lower-case letter, as typed without Shift ('T' becomes "t"), while
    // the physical key keeps the capital.
    key.logical = LogicalKey::of(std::string(1, static_cast<char>(c.key - 'A' + 'a')));
    key.physical = PhysicalKey{c.key};
    key.text = key.logical.character;
    CanvasAction action = canvas_key_update(key, CanvasKeyContext{false, false});
    // Holds for Q too: a letter without a tool still becomes input for the host, which then leaves
    // the tool alone.
    ASSERT_TRUE(action.input);
    host.handle_pointer_input(std::move(*action.input));
    EXPECT_EQ(host.tools.active(), c.picked);
    // The string_view makes this compare the text and not two char pointers. An unchanged tool
    // must report nothing, a changed one exactly one event, and that without another flush.
    const std::vector<std::string> expected =
        std::string_view(c.active) == c.picked ? std::vector<std::string>{} : std::vector<std::string>{c.picked};
    EXPECT_EQ(reported, expected) << "the application hears of each switch";
  }
}

}  // namespace
}  // namespace kavelo::app
