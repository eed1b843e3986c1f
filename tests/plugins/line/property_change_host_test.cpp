// Panel changes of connectors on an engine built from the built-in plug-in list: each change of the selected
// connectors, their stroke, path or label, is one commit and one undo step that brings every connector and
// label text back as it was; and the application's line toolbar messages reach the connector through the
// board's host.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/app/update/task.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/line/components.hpp"
#include "quillmere/renderer/host/selection_info.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Entity;
using nlohmann::json;

// The same packing as for a board's wire ids elsewhere: 7 in the upper half, the index in the
// lower, so board_wire(41) is 30064771113.
constexpr std::uint64_t board_wire(std::uint32_t index) { return (std::uint64_t{7} << 32) | index; }
constexpr std::uint64_t labelled_line_id = board_wire(41);
constexpr std::uint64_t label_text_id = board_wire(42);
constexpr std::uint64_t curved_polyline_id = board_wire(43);
constexpr std::uint64_t locked_line_id = board_wire(44);

// A labelled straight line, a curved polyline and a locked line. The label text stands where the label layout
// keeps it, at the middle of its line.
json board_entities() {
  json entities = json::array();
  // The line and its label point at each other: the line names the text entity, and the text names
  // the line as its parent. The line runs from (0, 0) to (100, 50), so its middle is (50, 25), the
  // position given to the text. With any other position the layout would move the text after
  // loading.
  entities.push_back({{"id", labelled_line_id},
                      {"components", json::array({json{{"type", "line"}, {"startX", 0}, {"startY", 0}, {"endX", 100},
                                                       {"endY", 50}, {"arrow", "end"}, {"thickness", 2}},
                                                  json{{"type", "line.label"}, {"textEntity", label_text_id}}})}});
  entities.push_back({{"id", label_text_id},
                      {"components", json::array({json{{"type", "text.content"}, {"text", "label"}, {"width", 300},
                                                       {"fontSize", 14}, {"color", "#202020"},
                                                       {"x", 50}, {"y", 25}},
                                                  json{{"type", "parent"}, {"entity", labelled_line_id}}})}});
  // The handles run parallel to the points, one entry per point. Just the middle point has them,
  // 20 units to either side, which is what bends this polyline.
  entities.push_back(
      {{"id", curved_polyline_id},
       {"components", json::array({json{{"type", "line"},
                                        {"points", json::array({json::array({200, 0}), json::array({260, 30}),
                                                                json::array({300, 50})})},
                                        {"handles", json::array({json::object(), json{{"in", json::array({-20, 0})},
                                                                                      {"out", json::array({20, 0})}},
                                                                 json::object()})},
                                        {"pattern", "dotted"},
                                        {"color", "#2E7D32"}}})}});
  // Differs from an ordinary line by its locked component alone, so a change that skips it does so
  // because of the lock.
  entities.push_back({{"id", locked_line_id},
                      {"components", json::array({json{{"type", "line"}, {"startX", 0}, {"startY", 200},
                                                       {"endX", 100}, {"endY", 260}},
                                                  json{{"type", "locked"}}})}});
  return entities;
}

// Fixture for panel changes: build() installs a host with a given board, saved() captures its
// state, and commits_after_change() runs frames and counts what was sent out. A test may call
// build() again to start from a fresh board.
class ConnectorPanelOnHost : public ::testing::Test {
 protected:
  ConnectorPanelOnHost() { build(board_entities()); }

  // An engine with the board's entities loaded as from the service, on this fixture's clock and device.
  std::unique_ptr<renderer::Host> make_host(const json& entities) {
    auto state = renderer::headless_gpu_state(device);
    state.config.format = gpu::TextureFormat::rgba8unorm;
    auto made = scene::build_host(builtin::builtin_plugin_constructors(),
                                  scene::HostBuildOptions{{}, &clock, std::move(state)});
    made->set_id_ordinal(3);
    auto commands = scene::snapshot_to_commands(json{{"entities", entities}}, *made->component_registry);
    EXPECT_TRUE(commands.has_value());
    // The host is returned even when the snapshot could not be turned into commands; the failure
    // has been recorded, and the caller gets an empty board instead of a null pointer.
    if (!commands) return made;
    const auto report = core::apply_remote_commands(made->world, *made->component_registry, std::move(*commands));
    EXPECT_EQ(report.failed, 0u);
    return made;
  }

  // Replaces the current host, so entities and references taken from the earlier one must not be
  // used afterwards. The recorder is not cleared here; a test that counts events after a rebuild
  // clears it first.
  void build(const json& entities) {
    host = make_host(entities);
    host->set_event_sink(recorder.sink());
    auto texture = device->create_texture({"connector_panel_target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    target = *(*texture)->create_view();
    settle();
  }

  void frame() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // A few frames for the systems to place what the last change moved; then the events are out.
  void settle() {
    // Events are flushed after the frames, so those caused by the systems' follow-up work are in
    // the recorder when this returns.
    for (int i = 0; i < 3; ++i) frame();
    host->flush_events();
  }

  Entity entity(std::uint64_t wire_id) const { return host->world.entity_for_wire_id(wire_id).value_or(Entity{}); }

  // Every saved component of the board's connectors and of the label text.
  std::vector<std::vector<json>> saved() const { return saved_on(*host); }
  // Takes the engine as a parameter so that the same capture works on a peer. The order of the ids
  // is fixed: index 3 is the locked line, and tests use that index. The label text is included
  // because a change to its line can move or restyle it.
  static std::vector<std::vector<json>> saved_on(const renderer::Host& engine) {
    std::vector<std::vector<json>> all;
    for (const std::uint64_t id : {labelled_line_id, label_text_id, curved_polyline_id, locked_line_id}) {
      const Entity local = engine.world.entity_for_wire_id(id).value_or(Entity{});
      all.push_back(engine.component_registry->serialize_entity(engine.world, local));
    }
    return all;
  }

  // The commit's field operations as another client receives and applies them.
  static void receive(renderer::Host& peer, const core::UiEvent& commit) {
    // A failed ASSERT leaves this function but not the calling test, which then goes on to compare
    // a peer that received nothing.
    ASSERT_TRUE(commit.payload && commit.payload->contains("ops")) << "the commit carries its operations";
    auto ops = core::crdt_ops_from_json(commit.payload->at("ops"));
    ASSERT_TRUE(ops.has_value()) << ops.error();
    // The operations are resolved against the peer's own world and registry, then applied through
    // the same remote path that loaded its board. Comparing the two boards afterwards therefore
    // shows that the commit alone carries the whole change.
    auto commands = core::crdt_ops_to_commands(peer.world, *peer.component_registry, *ops);
    const auto report = core::apply_remote_commands(peer.world, *peer.component_registry, std::move(commands));
    EXPECT_EQ(report.failed, 0u);
  }

  // The commits of the change: waits, frame by frame, for the first one, then lets three more frames pass
  // to catch a second one.
  std::size_t commits_after_change() {
    // Commits can come some frames after the change, so the wait ends at the first one or after 20
    // frames. When nothing is committed, 20 + 3 frames, or 368 ms of engine time, pass before 0 is
    // returned. The count covers everything since the recorder was last cleared.
    for (int i = 0; i < 20 && recorder.named("world_commit").empty(); ++i) {
      frame();
      host->flush_events();
    }
    settle();
    return recorder.named("world_commit").size();
  }

  // Shared by the host and by any peer made in a test. Both keep its address, so it is declared
  // ahead of the host and outlives it.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(ConnectorPanelOnHost, EachChangeIsOneStepThatOneUndoTakesBackForEverySelectedConnector) {
  // Some entries affect just one of the selected connectors: "straight" leaves the labelled line
  // as it is and alters the polyline, and the label changes concern the one line with a label. The
  // entry with two properties checks that they still make a single commit.
  const char* const changes[] = {
      R"({"lineType": "elbow"})",
      R"({"lineType": "curved"})",
      R"({"lineType": "straight"})",
      R"({"thickness": 4, "pattern": "dashed"})",
      R"({"arrow": "both", "arrowStyle": "stealth"})",
      R"({"color": "#123abc"})",
      R"({"joint": "rounded"})",
      R"({"labelFontSize": 20})",
      R"({"labelColor": "#336699"})",
      R"({"labelHorizontal": false})",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    // A fresh board for each change keeps the undo list and the starting state independent of the
    // entries before it.
    build(board_entities());
    const auto before = saved();
    // Loading goes through remote commands, which must leave no undo step; otherwise the count of
    // 1 below would include it.
    ASSERT_TRUE(host->history().undo_list().empty());
    recorder.clear();

    // The locked line is selected along with the others, so the change has to skip it without
    // being refused for the rest.
    const std::vector<Entity> selected{entity(labelled_line_id), entity(curved_polyline_id), entity(locked_line_id)};
    host->apply_plugin_property("line", selected, json::parse(change));
    EXPECT_EQ(commits_after_change(), 1u);
    ASSERT_EQ(host->history().undo_list().size(), 1u);
    const auto after = saved();
    // Guards the comparisons that follow: if the change had done nothing, the undo check would
    // pass without proving anything.
    EXPECT_NE(after, before);
    EXPECT_EQ(after[3], before[3]) << "the locked connector is left alone";

    // Another client with the same board receives the change and, once its systems have placed what it
    // moved (a label on its connector), holds what this one holds.
    auto peer = make_host(board_entities());
    receive(*peer, recorder.named("world_commit").at(0));
    // The commit does not have to carry what each client's systems work out for themselves, such
    // as the label's place on its line, so the peer needs frames of its own before it is compared.
    for (int i = 0; i < 3; ++i) {
      clock.advance(std::chrono::milliseconds(16));
      peer->update(target, 64, 64);
    }
    EXPECT_EQ(saved_on(*peer), after);

    ASSERT_TRUE(host->undo());
    settle();
    // The whole saved state is compared, not just the changed property, so a leftover component or
    // a label that did not return to its place would also fail.
    EXPECT_EQ(saved(), before);
    ASSERT_TRUE(host->redo());
    settle();
    // Redo must give the state captured after the first application, including the label text.
    EXPECT_EQ(saved(), after);
  }
}

TEST_F(ConnectorPanelOnHost, AChangeThatLeavesEveryConnectorAsItWasCommitsNothing) {
  const std::vector<Entity> locked{entity(locked_line_id)};
  // Both values differ from what the line has, so it is the lock that keeps this from becoming a
  // commit.
  host->apply_plugin_property("line", locked, json{{"thickness", 9}, {"lineType", "elbow"}});
  // Already straight, with the colour and thickness it has; a line type of no known name.
  const std::vector<Entity> line{entity(labelled_line_id)};
  // The thickness 2 is the one the line was loaded with, so the request is accepted but changes
  // nothing.
  host->apply_plugin_property("line", line, json{{"lineType", "straight"}, {"thickness", 2}});
  host->apply_plugin_property("line", line, json{{"lineType", "rounded"}, {"labelHorizontal", true}});
  // The recorder has been collecting since the fixture was built, so this also shows that loading
  // the board sends out no commit.
  EXPECT_EQ(commits_after_change(), 0u);
  EXPECT_TRUE(host->history().undo_list().empty());
}

TEST_F(ConnectorPanelOnHost, ABoundStraightConnectorMadeElbowStaysOnItsTargetsAcrossUndo) {
  // Two boxes and a straight polyline bound to the middle of their facing sides.
  json entities = json::array();
  // The positions are centres. With a size of 100 by 60, the right side of the box at (50, 30) has
  // its middle at (100, 30), and the left side of the box at (350, 230) has its middle at (300,
  // 230). Those are the two points of the connector below, so binding it moves nothing at load.
  for (const auto& [id, centre] : {std::pair{board_wire(51), json::array({50, 30})}, std::pair{board_wire(52), json::array({350, 230})}}) {
    entities.push_back({{"id", id},
                        {"components", json::array({json{{"type", "entity_type"}, {"entity_type", "shape"}},
                                                    json{{"type", "shape"}, {"position", centre}, {"shape", "rect"},
                                                         {"size", json::array({100, 60})}}})}});
  }
  entities.push_back(
      {{"id", board_wire(53)},
       {"components",
        json::array({json{{"type", "line"}, {"points", json::array({json::array({100, 30}), json::array({300, 230})})}},
                     json{{"type", "line.binding"},
                          {"start", {{"target", board_wire(51)}, {"anchor", "autoCenter"}, {"side", "right"}}},
                          {"end", {{"target", board_wire(52)}, {"anchor", "autoCenter"}, {"side", "left"}}}}})}});
  build(entities);
  const Entity connector = entity(board_wire(53));
  // A line component given as points is stored as a polyline even with two of them. The test is
  // about that form, so it stops here if loading chose the other geometry.
  ASSERT_TRUE(host->world.world.has<core::PolylineGeometry>(connector));
  const auto before = host->component_registry->serialize_entity(host->world, connector);
  recorder.clear();

  host->apply_plugin_property("line", std::vector<Entity>{connector}, json{{"lineType", "elbow"}});
  EXPECT_EQ(commits_after_change(), 1u);
  // The geometry is copied out, so the checks do not hold on to component storage that the later
  // undo changes.
  std::optional<core::PolylineGeometry> elbow;
  if (const auto current = host->world.get<core::PolylineGeometry>(connector)) elbow = *current;
  ASSERT_TRUE(elbow);
  EXPECT_TRUE(elbow->orthogonal);
  const std::vector<core::Vec2> points = elbow->points;
  // The ends differ in both x and y, (100, 30) against (300, 230), so horizontal and vertical runs
  // need at least one corner between them.
  ASSERT_GE(points.size(), 3u);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    // A run counts as level or upright when its ends agree within 0.01 in y or in x.
    EXPECT_TRUE(std::fabs(points[i].x - points[i + 1].x) < 0.01f || std::fabs(points[i].y - points[i + 1].y) < 0.01f);
  }
  ASSERT_TRUE(host->undo());
  settle();
  // The serialised form includes the binding, so undo has to restore the targets as well as the
  // two-point path.
  EXPECT_EQ(host->component_registry->serialize_entity(host->world, connector), before);
}

// The dispatcher needs a FileDialogs object to be constructed. This one opens nothing and answers
// each request at once with no file, so a test cannot block on a window.
class NoDialogs final : public kavelo::app::FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const std::string&, const kavelo::app::FileFilter&) override {
    return std::nullopt;
  }
  std::vector<std::filesystem::path> open_files(const std::string&, const kavelo::app::FileFilter&) override {
    return {};
  }
  std::optional<std::filesystem::path> save_file(const std::string&, const kavelo::app::FileFilter&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file_titled(const std::string&, const std::string&,
                                                        const kavelo::app::FileFilter&) override {
    return std::nullopt;
  }
};

// The demo board's straight arrow, opened as the active board of the application.
json seeded_straight_arrow() {
  // If the file cannot be read, parsing throws, so a wrong path shows as an exception and not as a
  // board without an arrow.
  std::ifstream file(KAVELO_DEMO_SEED);
  const json seed = json::parse(file);
  for (const json& board : seed.at("boards")) {
    if (board.at("id") != "demo-welcome") continue;
    for (const json& record : board.at("snapshot").at("state").at("entities")) {
      for (const json& component : record.at("components")) {
        // A straight arrow is recognised by what it lacks: no first control point, which a curve
        // would have, and no style, which an elbow would have. The defaults given to value() let
        // components without these keys be passed over instead of throwing.
        if (component.value("type", "") == "line" && !component.contains("ctrl1X") && !component.contains("style") &&
            component.value("arrow", "") == "end") {
          return record;
        }
      }
    }
  }
  // A null value means that no record matched; the caller tells it apart with is_object().
  return json();
}

// Hands the engine over to the application's board registry and drives it by messages through the
// dispatcher. From then on the inherited host pointer is empty, so the inherited helpers that use
// it, such as frame(), saved() and entity(), must not be called; tests go through board instead.
class LineToolbarOnBoard : public ConnectorPanelOnHost {
 protected:
  LineToolbarOnBoard() {
    // The base constructor has already loaded its own board; it is replaced by one holding just
    // this arrow. If there is none, board stays null and the test stops at its first assertion.
    const json arrow = seeded_straight_arrow();
    EXPECT_TRUE(arrow.is_object()) << "the demo board has a straight arrow";
    if (!arrow.is_object()) return;
    arrow_id = arrow.at("id").get<std::uint64_t>();
    build(json::array({arrow}));
    // Taken before the move below, after which host is null. The pointer does not own the engine
    // and is valid as long as the registry entry exists.
    board = host.get();
    auto instance = std::make_unique<kavelo::app::BoardInstance>("b1");
    instance->engine = std::move(host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    dispatcher.slots().board_registry.emplace("b1", std::move(instance));
    dispatcher.slots().active_board_id = "b1";
    // The key "b1" has to agree in the registry, the active board id and the open tab, and the
    // active tab index 1 refers to the second tab, the one that holds the board.
    state.session.tabs = {kavelo::app::OpenTab{}, kavelo::app::OpenTab{"b1", "План"}};
    state.session.active_tab = 1;
    select_arrow();
  }
  ~LineToolbarOnBoard() override {
    // The active id is reset first, so it does not name a board that is gone. Clearing the
    // registry destroys the engine while the clock and device of the base fixture still exist,
    // since base members are destroyed after this body.
    dispatcher.slots().active_board_id.reset();
    dispatcher.slots().board_registry.clear();
  }

  // The selection as the panel receives it: the host's record of the selected arrow.
  void select_arrow() {
    const std::vector<Entity> selection{arrow()};
    board->select_entities(selection);
    // The panel state is filled from the host's own selection record and not written by hand, so
    // the toolbar values read in the test have passed through the same JSON as in the application.
    // The selection holds one entity, hence index 0.
    core::UiEvent info = renderer::selection_info(board->world, *board->plugin_registry, selection, std::nullopt, "test");
    board->selection_event_payload(info);
    ASSERT_TRUE(info.payload);
    state.panel.selection =
        std::vector<kavelo::app::SelectionItem>{kavelo::app::selection_item_from_json((*info.payload)["selection"][0])};
  }

  template <typename Variant, typename... Args>
  void send(Args&&... args) {
    // The message type is given as the template argument and built from the remaining ones. The
    // result of the update is dropped; what matters is the effect on the board. The selection is
    // read again afterwards, because toolbar() reads the panel's copy, which would otherwise show
    // the values from before the message.
    kavelo::app::MessagePtr message = kavelo::app::make_message<Variant>(std::forward<Args>(args)...);
    (void)dispatcher.update(state, std::move(*message));
    select_arrow();
  }

  Entity arrow() const { return board->world.entity_for_wire_id(arrow_id).value_or(Entity{}); }
  // Requires a filled selection, as it is dereferenced unchecked; select_arrow() has to have
  // succeeded before.
  kavelo::app::StrokeProps toolbar() const { return kavelo::app::read_stroke_props(*state.panel.selection, "line"); }

  // Declared before the dispatcher, which is constructed with it.
  NoDialogs dialogs;
  kavelo::app::Dispatcher dispatcher{clock, dialogs};
  kavelo::app::AppState state;
  renderer::Host* board = nullptr;
  std::uint64_t arrow_id = 0;
};

TEST_F(LineToolbarOnBoard, PicksInTheLinePopupsChangeTheSelectedArrowOneStepEach) {
  ASSERT_NE(board, nullptr);
  std::optional<core::LineGeometry> seeded;
  // Copied now, because the first pick replaces the line geometry with a polyline and the original
  // is needed for the comparison after the undos.
  if (const auto current = board->world.get<core::LineGeometry>(arrow())) seeded = *current;
  ASSERT_TRUE(seeded);
  const core::LineGeometry line = *seeded;
  EXPECT_EQ(toolbar().line_type, "straight");

  send<kavelo::app::msg::LineTypePicked>(std::string("elbow"));
  std::optional<core::PolylineGeometry> elbow;
  if (const auto current = board->world.get<core::PolylineGeometry>(arrow())) elbow = *current;
  ASSERT_TRUE(elbow);
  // The arrow is level: an elbow of one run, so that its head keeps pointing along it.
  ASSERT_EQ(line.start.y, line.end.y);
  // Since start and end share the same y, one horizontal run joins them, and the elbow keeps just
  // these two points with no corner added.
  EXPECT_EQ(elbow->points, (std::vector<core::Vec2>{line.start, line.end}));
  EXPECT_TRUE(elbow->orthogonal);
  // The arrow was chosen from the seed for having its head at the end, and that setting has to
  // survive the change of geometry type; here it reads as 1.
  EXPECT_EQ(elbow->arrow, 1);
  EXPECT_EQ(toolbar().line_type, "elbow");
  EXPECT_EQ(toolbar().joint, "sharp");

  send<kavelo::app::msg::LineArrowPicked>(std::string("both"));
  send<kavelo::app::msg::StrokeColorPicked>(std::string("#1E88E5"));
  EXPECT_EQ(toolbar().arrow, "both");
  EXPECT_EQ(toolbar().color, "#1E88E5");
  // One step for each of the three picks: line type, arrow and colour.
  EXPECT_EQ(board->history().undo_list().size(), 3u);

  // Each pick is its own step, newest first.
  ASSERT_TRUE(board->undo());
  // Undo is called on the board directly and not through send(), so the panel's copy has to be
  // refreshed before toolbar() is read.
  select_arrow();
  EXPECT_NE(toolbar().color, "#1E88E5");
  EXPECT_EQ(toolbar().arrow, "both");
  // The second undo takes back the arrow pick and the third the line type, which brings the
  // straight geometry back.
  ASSERT_TRUE(board->undo());
  ASSERT_TRUE(board->undo());
  std::optional<core::LineGeometry> restored;
  if (const auto current = board->world.get<core::LineGeometry>(arrow())) restored = *current;
  // If the line geometry were absent, restored would be empty and the comparison would fail, so no
  // separate check is needed. The polyline must also be gone, or the arrow would carry two
  // geometries at once.
  EXPECT_EQ(restored, line);
  EXPECT_FALSE(board->world.world.has<core::PolylineGeometry>(arrow()));
}

}  // namespace
}  // namespace quillmere::plugins::line
