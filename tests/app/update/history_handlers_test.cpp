// Undo and redo through the app's messages, the door the program uses. A board built from the built-in
// plug-in table is the active board; every commit it hands out is relayed, as a peer receives it, to a
// second board of the same start: after each step the two must hold the same elements with the same
// components, so what this screen shows is what the service and every other screen hold.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "app/update/board_commands_fixture.hpp"
#include "app/update/update_fixture.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/remote_events.hpp"
#include "kavelo/app/tasks/timer_tasks.hpp"
#include "kavelo/app/view/board_screen_rules.hpp"
#include "quillmere/client/events/commands_from_events.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_id_rewrite.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/table/components.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"
#include "support/log_capture.hpp"
#include "support/host_test_access.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::client::RealtimeEvent;
using quillmere::core::Entity;
using quillmere::renderer::Host;

namespace renderer = quillmere::renderer;

// Puts 1 in the upper 32 bits and the index in the lower ones, so board_wire(3) is 4294967299. An
// index must stay below 2^32, or it would carry into the upper half.
constexpr std::uint64_t board_wire(std::uint64_t index) { return (std::uint64_t{1} << 32) + index; }

// The text the board's notice shows; none without a notice.
std::optional<std::string> replay_notice(const AppState& state) {
  if (!state.board.save_notice) return std::nullopt;
  return save_notice_text(*state.board.save_notice);
}

// ---- The link board: two edits of one element's link ----

class HistoryTest : public BoardCommandsTest {
 protected:
  // Leaves a history of two steps: the first undoes to no link at all, the second to the a.example
  // link. The size check also shows that spawning the element added no step of its own, which the
  // tests below count on.
  void SetUp() override {
    BoardCommandsTest::SetUp();
    host = &open_board();
    element = spawn_element(*host, 0, 0, 10, 10);
    for (const char* url : {"https://a.example", "https://b.example"}) set_link(url);
    ASSERT_EQ(host->history().undo_list().size(), 2u);
  }
  // Flushes after each command; SetUp relies on two calls giving two separate steps.
  void set_link(const char* url) {
    host->apply_commands({core::WorldCommand::SetComponent{element, json{{"type", "link"}, {"url", url}}}});
    host->flush_events();
  }
  // Gives no value when the element has no link component, which is how the tests see that the
  // first edit itself was undone.
  std::optional<json> link() const {
    return host->component_registry->serialize_component(host->world, element, "link");
  }
  // No component gives no value, while a component without a url field gives the default string,
  // so the two cases stay apart in a failed comparison.
  std::optional<std::string> url() const {
    const auto value = link();
    if (!value) return std::nullopt;
    return value->value("url", "");
  }
  // Borrowed from open_board(); the fixture does not own it.
  Host* host = nullptr;
  Entity element;
};

// The undo list goes 2, 1, 0 while the redo list grows to 2, and the link goes from b to a to
// none. The redos walk the same path back.
TEST_F(HistoryTest, TwoUndosAndTwoRedosRestoreTheBoardAndTheStacks) {
  const auto undo_before = host->history().undo_list();
  send<msg::Undo>();
  EXPECT_EQ(url(), "https://a.example");
  send<msg::Undo>();
  EXPECT_FALSE(link().has_value());
  EXPECT_TRUE(host->history().undo_list().empty());
  EXPECT_EQ(host->history().redo_list().size(), 2u);
  const Task nothing = send<msg::Undo>();  // nothing left: nothing happens, and nothing is told
  EXPECT_TRUE(nothing.is_none());
  EXPECT_EQ(host->history().redo_list().size(), 2u);
  EXPECT_FALSE(state.board.save_notice.has_value());
  send<msg::Redo>();
  send<msg::Redo>();
  EXPECT_EQ(url(), "https://b.example");
  // Compares the whole list with the copy taken at the start and not just its size, so redo has to
  // put back the same steps in the same order.
  EXPECT_EQ(host->history().undo_list(), undo_before);
  EXPECT_TRUE(host->history().redo_list().empty());
}

// A step of which nothing applies, between two good ones: dropped with one warning and a short notice, and
// the step before it is the next one undone.
TEST_F(HistoryTest, AFailingStepInTheMiddleIsDroppedAndTheOlderOnesStillUndo) {
  // The command type is unknown, so the step's list already fails when it is read and nothing gets
  // as far as the board.
  const json broken = json::array({json{{"inverse", json::array({json{{"type", "explode"}}})},
                                        {"forward", json::array({json{{"type", "explode"}}})}}});
  // This one reads well, but wire id 999 belongs to no element here, so it fails later, when it is
  // applied.
  const json unknown_entity = json::array(
      {json{{"inverse", json::array({json{{"type", "set_component"}, {"entity", board_wire(999)},
                                          {"component", {{"type", "link"}, {"url", "x"}}}}})},
            {"forward", json::array()}}});
  struct Case {
    const char* name;
    json step;
    std::string warning;  // the start of the one warning
  };
  const Case cases[] = {
      {"a list that does not read", broken, "warning quillmere_renderer::host: undo/redo: deserialize inverse failed: "},
      {"an element that is gone", unknown_entity, "warning quillmere_renderer::host: undo/redo: nothing of the step applied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second case starts from what the first one left; the two redos at the end of the loop
    // are what bring the list back to two steps.
    ASSERT_EQ(host->history().undo_list().size(), 2u);
    auto& undo_list = quillmere::renderer::HostTestAccess::undo_list(*host);
    // Steps are taken from the back of the list, so inserting at index 1 gives a, broken, b: the
    // first undo takes b, the second the broken step, and the third a.
    undo_list.insert(undo_list.begin() + 1, renderer::HistoryStep(c.step));
    // Drops a notice the previous case may have left, so that the one checked below must come from
    // this case.
    state.board.save_notice.reset();

    send<msg::Undo>();
    EXPECT_EQ(url(), "https://a.example");
    std::vector<std::string> lines;
    Task told = Task::none();
    {
      // The capture covers the failing undo alone, so the count of one line cannot be upset by the
      // good undos around it.
      kavelo::testing::LogCapture log("warn");
      told = send<msg::Undo>();
      lines = log.lines();
    }
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches at the start only, which makes this a prefix test; the detail
    // after the prefix is free to differ, and is printed on failure.
    EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
    EXPECT_EQ(replay_notice(state), "Не удалось отменить действие");
    ASSERT_TRUE(state.board.save_notice);
    EXPECT_TRUE(is_error_notice(*state.board.save_notice));
    // The handler returns the job that later takes the notice away; an undo with nothing to do
    // returned no task at all.
    EXPECT_EQ(job_names(told), std::vector<std::string>{"expire_save_notice"});
    EXPECT_EQ(url(), "https://a.example") << "nothing changed";
    // Three steps with the inserted one, less the good undo and the dropped step, leaves one.
    EXPECT_EQ(host->history().undo_list().size(), 1u) << "the failing step is gone";

    send<msg::Undo>();
    EXPECT_FALSE(link().has_value()) << "the older step undoes";
    EXPECT_TRUE(host->history().undo_list().empty());
    // Three undos ran but only two steps applied. The dropped step must not reach the redo list,
    // or a redo would run into it again.
    ASSERT_EQ(host->history().redo_list().size(), 2u) << "only the steps that applied can be redone";
    send<msg::Redo>();
    send<msg::Redo>();
    EXPECT_EQ(url(), "https://b.example");
  }
}

// A step of which one command applies and one does not: what applied is kept and is all that is sent.
TEST_F(HistoryTest, APartlyApplyingStepSendsWhatAppliedAndWarnsOnce) {
  // Both commands name the same live element, so the outcome differs only by the component: the
  // registry knows link and does not know the other.
  const json good = {{"type", "set_component"}, {"entity", host->world.wire_id(element)},
                     {"component", {{"type", "link"}, {"url", "https://c.example"}}}};
  const json bad = {{"type", "add_component"}, {"entity", host->world.wire_id(element)},
                    {"component", {{"type", "no-such-component"}}}};
  // Pushed at the back, so it is the step the next undo takes, ahead of the two from SetUp.
  quillmere::renderer::HostTestAccess::undo_list(*host).push_back(
      renderer::HistoryStep(json::array({json{{"inverse", json::array({good, bad})}, {"forward", json::array()}}})));
  // The edits in SetUp were recorded too; without clearing them the count of one commit below
  // would not be about the undo.
  recorder().clear();
  std::vector<std::string> lines;
  {
    kavelo::testing::LogCapture log("warn");
    send<msg::Undo>();
    lines = log.lines();
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("warning quillmere_renderer::host: undo/redo apply failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(url(), "https://c.example");
  // One applied command is enough for the step to count as applied: there is a warning in the log
  // but no notice for the user.
  EXPECT_FALSE(state.board.save_notice.has_value()) << "the step applied";
  const auto commits = recorder().named("world_commit");
  ASSERT_EQ(commits.size(), 1u);
  const json& actions = commits[0].payload.value()["actions"];
  ASSERT_EQ(actions.size(), 1u);
  // The undo's inverse commands go out as the forward part of a commit, so to the receiver an undo
  // is an ordinary edit. The failed command must be left out, since this board did not apply it
  // either.
  EXPECT_EQ(actions[0]["forward"], json::array({good})) << "only the command that applied is sent";
  // A step that applied in part still moves to the redo list.
  EXPECT_EQ(host->history().redo_list().size(), 1u);
}

TEST_F(HistoryTest, AFailingRedoIsToldAsARedo) {
  // The step is put straight into the redo list because no undo could produce it. Its forward list
  // does not read, so the redo must drop it, leave the link at b and word the notice for redo
  // instead of undo.
  quillmere::renderer::HostTestAccess::redo_list(*host).push_back(
      json::array({json{{"forward", json::array({json{{"type", "explode"}}})}}}));
  send<msg::Redo>();
  EXPECT_EQ(replay_notice(state), "Не удалось повторить действие");
  EXPECT_TRUE(host->history().redo_list().empty());
  EXPECT_EQ(url(), "https://b.example");
}

// The link goes b, a by undo, then c by the new edit. If the undone step had stayed in the redo
// list, the last redo would put b over c; instead it does nothing and, like an undo with nothing
// left, gives no notice.
TEST_F(HistoryTest, RedoAfterANewEditIsEmpty) {
  send<msg::Undo>();
  ASSERT_EQ(host->history().redo_list().size(), 1u);
  set_link("https://c.example");
  EXPECT_TRUE(host->history().redo_list().empty());
  send<msg::Redo>();
  EXPECT_EQ(url(), "https://c.example");
  EXPECT_FALSE(state.board.save_notice.has_value());
}

// ---- A board of the built-in kinds, mirrored on a peer ----

// A board engine as a board opens in the program, on the null back end and the given clock.
struct BuiltBoard {
  // The clock is kept by address in both the build options and the world, so it must outlive the
  // board. The tests move it by hand, which makes everything timed repeatable.
  explicit BuiltBoard(quillmere::utils::ManualClock& clock) {
    auto gpu_state = renderer::headless_gpu_state(device);
    // Must be the same format as the texture created below, because the host draws into that
    // texture's view.
    gpu_state.config.format = quillmere::gpu::TextureFormat::rgba8unorm;
    host = quillmere::scene::build_host(quillmere::plugins::builtin::builtin_plugin_constructors(),
                                        quillmere::scene::HostBuildOptions{{}, &clock, std::move(gpu_state)});
    host->world.insert_resource(core::WorldClock{&clock});
    using namespace quillmere::gpu;
    // The 64 by 64 size matches the one passed to each update call.
    auto texture = device->create_texture({"history_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    host->set_view(0.0f, 0.0f, 1.0f);
  }
  void frame() { host->update(target, 64, 64); }

  // Declared before the view and the host: members are destroyed in reverse order, so the device
  // outlasts both. The constructor body can use it because member initialisers run first.
  std::shared_ptr<quillmere::gpu::null::NullDevice> device = std::make_shared<quillmere::gpu::null::NullDevice>();
  std::shared_ptr<quillmere::gpu::TextureView> target;
  // For the local board this pointer is moved into a BoardInstance during SetUp and is null
  // afterwards, so frame() may be called on the local board only before that move. Later frames go
  // through the fixture's own host pointer with this board's target.
  std::unique_ptr<Host> host;
};

// Every element of a board that the service knows (it has a wire id), each component in its JSON form with
// its entity references written as wire ids.
using BoardPicture = std::map<std::uint64_t, std::map<std::string, json>>;

BoardPicture picture_of(const Host& host) {
  const core::ComponentRegistry& registry = *host.component_registry;
  // A value that is no valid entity, or an entity without a wire id, is returned unchanged, so
  // such a reference still shows up in the comparison.
  const auto to_wire = [&](std::uint64_t value) -> std::uint64_t {
    const auto entity = Entity::from_bits(value);
    if (!entity) return value;
    return host.world.mapped_wire_id(*entity).value_or(value);
  };
  BoardPicture picture;
  for (const Entity entity : host.world.world.entities()) {
    // Entities without a wire id exist on this board alone; counting them would make two boards in
    // agreement look different.
    const auto id = host.world.mapped_wire_id(entity);
    if (!id) continue;
    // Creates the entry before any component is read, so an element with nothing to serialise
    // still counts as present.
    auto& components = picture[*id];
    for (const auto& factory : registry.factories()) {
      auto value = factory->serialize(host.world, entity);
      if (!value) continue;
      // Entity handles belong to one board, and the same element may have another handle on the
      // peer. Without the rewrite, a connector bound to the same shape could compare as different.
      for (const std::string_view path : registry.entity_ref_fields(factory->name())) {
        core::rewrite_json_entity_ids(*value, path, to_wire);
      }
      components[std::string(factory->name())] = std::move(*value);
    }
  }
  return picture;
}

// Lets a test compare which elements exist apart from what they hold, so a missing element is not
// reported as a component difference.
std::set<std::uint64_t> ids_of(const BoardPicture& picture) {
  std::set<std::uint64_t> ids;
  for (const auto& [id, components] : picture) ids.insert(id);
  return ids;
}

// What the differing entries of two pictures are, for a failure message.
std::string difference(const BoardPicture& a, const BoardPicture& b) {
  std::string out;
  for (const auto& [id, components] : a) {
    const auto found = b.find(id);
    if (found == b.end()) {
      out += "only here: " + std::to_string(id) + "\n";
      continue;
    }
    for (const auto& [key, value] : components) {
      const auto other = found->second.find(key);
      if (other == found->second.end()) {
        out += std::to_string(id) + " " + key + " only here\n";
      } else if (other->second != value) {
        out += std::to_string(id) + " " + key + ": " + value.dump() + " vs " + other->second.dump() + "\n";
      }
    }
    // Values that differ were reported by the loop above, so this pass adds only the components
    // that a lacks.
    for (const auto& [key, value] : found->second) {
      if (!components.contains(key)) out += std::to_string(id) + " " + key + " only there\n";
    }
  }
  // Elements found on both sides are done; what remains are the ones that only b has.
  for (const auto& [id, components] : b) {
    if (!a.contains(id)) out += "only there: " + std::to_string(id) + "\n";
  }
  return out;
}

std::vector<json> shape_element(const char* kind, float x, float y, float w, float h, const char* text = nullptr) {
  json shape = {{"type", "shape"}, {"position", {x, y}}, {"shape", kind}, {"fill", "#E3F2FD"}};
  // An ellipse is given by its radii and the other kinds by a size, so a 120 by 120 ellipse gets
  // rx and ry of 60. The string_view makes this compare characters; comparing the pointers would
  // compare addresses.
  if (std::string_view(kind) == "ellipse") {
    shape["rx"] = w / 2;
    shape["ry"] = h / 2;
  } else {
    shape["size"] = {w, h};
  }
  if (text != nullptr) shape["text"] = text;
  return {{{"type", "entity_type"}, {"entity_type", "shape"}}, std::move(shape)};
}

// Ends are bound only when both targets are given; with just one, the line stays free. The targets
// are wire ids, as in a stored board, so they must name elements loaded in the same call or
// earlier.
std::vector<json> connector(float x0, float y0, float x1, float y1, std::optional<std::uint64_t> from = std::nullopt,
                            std::optional<std::uint64_t> to = std::nullopt) {
  std::vector<json> components = {{{"type", "entity_type"}, {"entity_type", "line"}},
                                   {{"type", "line.element.geometry"},
                                    {"startX", x0},
                                    {"startY", y0},
                                    {"endX", x1},
                                    {"endY", y1},
                                    {"color", "#1565C0"},
                                    {"thickness", 2.5},
                                    {"arrow", "end"}}};
  if (from && to) {
    components.push_back({{"type", "line.binding"},
                          {"start", {{"target", *from}, {"anchor", "fixedSide"}, {"side", "right"}, {"t", 0.5}}},
                          {"end", {{"target", *to}, {"anchor", "fixedSide"}, {"side", "left"}, {"t", 0.5}}}});
  }
  return components;
}

// The caller gives the middle and the component takes the corner: half of 160 is taken off each
// way, so (120, 60) becomes (40, -20).
std::vector<json> sticky_note(float x, float y) {
  return {{{"type", "sticker"},
           {"blocks", json::array({json{{"type", "paragraph"}, {"spans", json::array({json{{"text", "заметка"}}})}}})},
           {"color", "#FFF7AE"},
           {"width", 160},
           {"height", 160},
           {"x", x - 80},
           {"y", y - 80}}};
}

std::vector<json> label_element(float x, float y) {
  return {{{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
          {{"type", "entity_type"}, {"entity_type", "text-element"}},
          {{"type", "text-element.content"}, {"text", "подпись"}, {"fontSize", 18.0}, {"fontId", "roboto"}}};
}

std::vector<json> layout_container(float x, float y, float w, float h) {
  return {{{"type", "entity_type"}, {"entity_type", "layout"}},
          {{"type", "disable-shape-text"}},
          {{"type", "layout"}, {"mode", "grid"}, {"gridColumns", 2}, {"gap", 16}, {"paddingAll", 24}},
          {{"type", "transform"}, {"position", {x, y}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
          {{"type", "shape"}, {"shape", "rect"}, {"size", {w, h}}, {"fillColor", "#F8FAFC40"}}};
}

// The node is its own root, so id must be the wire id that load() will give it: board_wire(1) for
// the first element of a default load.
std::vector<json> mind_map_root(std::uint64_t id, float x, float y) {
  return {{{"type", "mindmap.node"}, {"title", "План"}, {"root", id}, {"order", 0}, {"x", x}, {"y", y},
           {"direction", "horizontal"}, {"auto", true}, {"shape", "rounded"}}};
}

// The local board is registered as the active board, so messages reach it as in the program. The
// peer is never sent a message; after loading it changes only through commits that relay() takes
// from the recorder. Both run on one clock.
class SharedHistoryTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    slots().element_rules = builtin_element_rules();
    local.host->set_id_ordinal(3);
    local.host->set_event_sink(recorder.sink());
    // The driver is made from the Host object, not from the pointer that owns it, so moving the
    // unique_ptr below does not disturb it.
    driver = std::make_unique<kavelo::test::InputDriver>(*local.host);
    // Both boards get the same frames and the same time, so they start out alike. This has to come
    // before the move of local.host, since frame() uses that pointer.
    for (BuiltBoard* board : {&local, &peer}) {
      board->frame();
      clock.advance(std::chrono::milliseconds(1000));
      board->frame();
    }
    auto instance = std::make_unique<BoardInstance>("b1");
    // From here the registry's instance owns the host, and the fixture reaches it through the
    // plain pointer taken two lines on.
    instance->engine = std::move(local.host);
    instance->board_runtime = std::make_unique<boost::asio::io_context>();
    host = instance->engine.get();
    slots().board_registry.emplace("b1", std::move(instance));
    slots().active_board_id = "b1";
  }
  void TearDown() override {
    // The active id goes first, so it never names a board that is no longer registered. Clearing
    // the registry destroys the host, and the fixture's pointer must not be used after that.
    slots().active_board_id.reset();
    slots().board_registry.clear();
    UpdateTest::TearDown();
  }

  // The elements, with wire ids from `first_index` on, on both boards, as a loaded board holds them.
  std::vector<Entity> load(const std::vector<std::vector<json>>& elements, std::uint64_t first_index = 1) {
    json records = json::array();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // Ids follow the order of the list: the third element of a default load is board_wire(3).
      // Connectors and mind-map nodes rely on this to name their targets in advance.
      records.push_back({{"id", board_wire(first_index + i)}, {"components", elements[i]}});
    }
    for (Host* board : {host, peer.host.get()}) {
      auto commands = quillmere::scene::snapshot_to_commands(json{{"entities", records}}, *board->component_registry);
      EXPECT_TRUE(commands.has_value());
      // An ASSERT cannot be used in a function that returns a value, so the expectation records
      // the failure and this leaves by hand. Callers check the size of the result.
      if (!commands) return {};
      const auto report = core::apply_remote_commands(board->world, *board->component_registry, std::move(*commands));
      EXPECT_EQ(report.failed, 0u);
    }
    settle();
    recorder.clear();
    std::vector<Entity> loaded;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const auto entity = host->world.entity_for_wire_id(board_wire(first_index + i));
      EXPECT_TRUE(entity.has_value());
      if (entity) loaded.push_back(*entity);
    }
    return loaded;
  }

  // A few frames on both boards, this one's commits handed on to the peer as the service relays them.
  void settle() {
    // Each round draws, relays and lets the peer draw before time moves on, so edits a frame makes
    // by itself, such as a new arrangement, also reach the peer. The four rounds add up to 3600
    // ms.
    for (int i = 0; i < 4; ++i) {
      host->update(local.target, 64, 64);
      relay();
      peer.frame();
      clock.advance(std::chrono::milliseconds(900));  // past the quiet interval of coalesced edits
    }
    // The last round moved the clock after its relay, so whatever is still waiting has to be sent
    // and handed over once more before the boards are compared.
    host->flush_events();
    relay();
    peer.frame();
    peer.frame();
  }

  // Every commit this board sent since the last relay, decoded as a peer's connection decodes it.
  void relay() {
    // Edits still waiting to be sent would otherwise be absent from the recorder and miss this
    // round.
    host->flush_events();
    std::vector<RealtimeEvent> events;
    for (const auto& event : recorder.named("world_commit")) {
      const json payload = event.payload.value_or(json::object());
      const auto ops = payload.find("ops");
      // A commit that carries a non-empty ops list is passed on in that form. One without it is
      // wrapped as a message and decoded into commands.
      if (ops != payload.end() && ops->is_array() && !ops->empty()) {
        events.push_back(RealtimeEvent{RealtimeEvent::Ops{ops->get<std::vector<json>>()}});
      } else {
        const json message = {{"payload", payload}};
        auto commands = quillmere::client::commands_from_events(std::span<const json>(&message, 1));
        if (!commands.empty()) events.push_back(RealtimeEvent{RealtimeEvent::Commands{std::move(commands)}});
      }
      ++relayed;
    }
    // Each commit is handed over once; leaving it here would apply it again at the next relay.
    recorder.clear();
    // All commits go over in one batch, in the order they were sent. They pass through the app's
    // own handling of remote events, with slots that belong to the peer, so nothing lands in the
    // state of the board under test.
    if (!events.empty()) {
      (void)apply_remote_commands(peer_slots, *peer.host, "b1", *peer.host->component_registry, events);
    }
  }

  // This board is the peer's: the same elements with the same components.
  void expect_mirrored(const char* when) {
    const BoardPicture here = picture_of(*host);
    const BoardPicture there = picture_of(*peer.host);
    // The ids are compared first, because a missing element is easier to read from two short sets
    // than from the full pictures.
    EXPECT_EQ(ids_of(here), ids_of(there)) << when << "\n" << difference(here, there);
    EXPECT_TRUE(here == there) << when << "\n" << difference(here, there);
  }

  // Undo through the app, then the frames that follow it.
  void undo() {
    send<msg::Undo>();
    settle();
  }
  void redo() {
    send<msg::Redo>();
    settle();
  }

  // Tests name points on the board while the driver takes screen points, so each goes through the
  // current camera.
  core::Vec2 on_screen(core::Vec2 world) const {
    const auto point = host->camera().world_to_screen(world.x, world.y);
    return {point.x, point.y};
  }
  // Runs one frame and does not settle; a caller that compares the boards or looks for new
  // elements settles afterwards.
  void click(core::Vec2 at) {
    const core::Vec2 s = on_screen(at);
    driver->press(s.x, s.y, 0, 1);
    driver->release(s.x, s.y);
    host->update(local.target, 64, 64);
  }
  void drag(core::Vec2 from, core::Vec2 to) {
    const core::Vec2 s = on_screen(from);
    driver->press(s.x, s.y, 0, 1);
    // The pointer moves in four steps with a frame after each, so the board sees a drag and not a
    // jump. From (0, 600) to (-100, -80) the first stop is (-25, 430), and the last, with t at 1,
    // is the target itself.
    for (int i = 1; i <= 4; ++i) {
      const float t = static_cast<float>(i) / 4.0f;
      const core::Vec2 at = on_screen({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
      driver->move_to(at.x, at.y);
      host->update(local.target, 64, 64);
    }
    const core::Vec2 e = on_screen(to);
    driver->release(e.x, e.y);
    settle();
  }

  // Runs the edit, then undo, redo and undo again: after each step the board is its peer's, the edit's
  // own undo gives back the picture from before it, and redo the picture after it.
  void edit_undo_redo(const std::function<void()>& edit, const char* name) {
    SCOPED_TRACE(name);
    // Finishes earlier work first, so that none of it lands in the picture from before the edit or
    // in the step count.
    settle();
    expect_mirrored("before");
    const BoardPicture before = picture_of(*host);
    const std::size_t steps = host->history().undo_list().size();
    edit();
    settle();
    // The single undo below must take back the whole edit. If the edit were split into two steps,
    // the board would stop halfway.
    ASSERT_EQ(host->history().undo_list().size(), steps + 1) << "the edit is one step";
    expect_mirrored("after the edit");
    const BoardPicture after = picture_of(*host);
    // An edit that did nothing would pass all the undo and redo checks below.
    ASSERT_NE(after, before) << "the edit changed the board";
    undo();
    expect_mirrored("after undo");
    EXPECT_TRUE(picture_of(*host) == before) << difference(picture_of(*host), before);
    redo();
    expect_mirrored("after redo");
    EXPECT_TRUE(picture_of(*host) == after) << difference(picture_of(*host), after);
    // Redo puts a step back on the undo list; this shows that it still leads to the same earlier
    // board.
    undo();
    expect_mirrored("after the second undo");
    EXPECT_TRUE(picture_of(*host) == before) << difference(picture_of(*host), before);
  }

  // Walks all entities, including those without a wire id, which the pictures leave out. The
  // matches are collected first, so the caller may change the board while going through them.
  std::vector<Entity> with(auto&& test) const {
    std::vector<Entity> found;
    for (const Entity entity : host->world.world.entities()) {
      if (test(entity)) found.push_back(entity);
    }
    return found;
  }

  BuiltBoard local{clock};
  BuiltBoard peer{clock};
  // Points into the instance held by the board registry; valid from SetUp until TearDown clears
  // it.
  Host* host = nullptr;
  std::unique_ptr<kavelo::test::InputDriver> driver;
  kavelo::test::EventRecorder recorder;
  // The peer's own set of slots, kept apart from those the messages work on.
  UiThreadSlots peer_slots;
  std::size_t relayed = 0;
};

// An A4 frame placed over a rectangle with its text, a circle, a triangle, a sticky note, a text and three
// connectors takes them in; undoing its placement takes the frame alone away, here and on the peer.
TEST_F(SharedHistoryTest, UndoingAFramePresetOverExistingWorkTakesOnlyTheFrame) {
  // The ids run from 1 to 8 in this order, so the first connector joins the rectangle to the
  // ellipse and the second the ellipse to the triangle. The rectangle is centred at x -150 and 160
  // wide, so its right side is at -70, where the first connector starts.
  const std::vector<Entity> work = load({shape_element("rect", -150, -250, 160, 90, "Прямоугольник"),
                                         shape_element("ellipse", 120, -250, 120, 120),
                                         shape_element("triangle", -150, 50, 140, 120), sticky_note(120, 60),
                                         label_element(-100, 250), connector(-70, -250, 60, -250, board_wire(1), board_wire(2)),
                                         connector(120, -190, -150, -10, board_wire(2), board_wire(3)),
                                         connector(-200, 330, 200, 330)});
  ASSERT_EQ(work.size(), 8u);
  const std::set<std::uint64_t> elements = ids_of(picture_of(*host));
  // Only a lower bound, because the set holds each entity with a wire id and not just the eight
  // loaded here.
  ASSERT_GE(elements.size(), 8u);
  const BoardPicture before = picture_of(*host);

  send<msg::FramePresetPicked>("a4");
  settle();
  const auto frames = with([&](Entity e) {
    return host->component_registry->serialize_component(host->world, e, "frame").has_value();
  });
  ASSERT_EQ(frames.size(), 1u);
  const std::uint64_t frame_id = host->world.wire_id(frames[0]);
  const auto follows_frame = [&](Entity entity) {
    const auto follower = host->world.get<core::Follower>(entity);
    return follower && follower->leader == frames[0];
  };
  std::size_t members = 0;
  for (const Entity entity : work) members += follows_frame(entity) ? 1 : 0;
  // Without members the undo would be the easy case of removing an empty frame. The test is about
  // elements that point at the frame when it goes.
  ASSERT_EQ(members, work.size()) << "the frame took in everything under it";
  expect_mirrored("after the preset");
  std::set<std::uint64_t> with_frame = elements;
  with_frame.insert(frame_id);
  EXPECT_EQ(ids_of(picture_of(*host)), with_frame);
  const BoardPicture placed = picture_of(*host);

  undo();
  expect_mirrored("after undo");
  EXPECT_EQ(ids_of(picture_of(*host)), elements) << "nothing but the frame went";
  EXPECT_TRUE(picture_of(*host) == before) << difference(picture_of(*host), before);
  // Looks at the component in the world itself, since a picture shows only what serialises.
  for (const Entity entity : work) EXPECT_FALSE(host->world.world.has<core::Follower>(entity)) << "it follows no frame";

  redo();
  expect_mirrored("after redo");
  EXPECT_EQ(ids_of(picture_of(*host)), with_frame) << "nothing but the frame came back";
  // Equal pictures mean that the elements follow the frame again too, not just that the frame is
  // back.
  EXPECT_TRUE(picture_of(*host) == placed) << difference(picture_of(*host), placed);

  undo();
  expect_mirrored("after the second undo");
  EXPECT_EQ(ids_of(picture_of(*host)), elements);
  EXPECT_TRUE(picture_of(*host) == before) << difference(picture_of(*host), before);
}

TEST_F(SharedHistoryTest, UndoOfAPasteRestoresTheEarlierBoard) {
  const std::vector<Entity> work = load({shape_element("rect", 0, 0, 100, 60, "копия"), sticky_note(300, 0)});
  ASSERT_EQ(work.size(), 2u);
  // Copied before the edit begins, so the text describes the two originals and the step contains
  // the paste alone.
  const std::string text =
      renderer::copy_selection(host->world, *host->component_registry, host->plugin_registry->plugins, work).value();
  edit_undo_redo(
      [&] {
        // No pointer event comes before this paste, so the position is written in directly, away
        // from the originals.
        host->input.world_position = {600.0f, 400.0f};
        send<msg::PasteElements>(text);
      },
      "paste");
}

TEST_F(SharedHistoryTest, UndoOfAGroupRestoresTheEarlierBoard) {
  const std::vector<Entity> work = load({shape_element("rect", 0, 0, 100, 60), shape_element("ellipse", 200, 0, 80, 80)});
  ASSERT_EQ(work.size(), 2u);
  // Selecting is part of the edit, so the check for one step also shows that a selection adds none
  // of its own.
  edit_undo_redo(
      [&] {
        host->select_entities(work);
        send<msg::GroupSelection>();
      },
      "group");
}

TEST_F(SharedHistoryTest, UndoOfALayoutDropRestoresTheEarlierBoard) {
  const std::vector<Entity> work = load({layout_container(0, 0, 440, 340), shape_element("rect", 0, 600, 120, 80)});
  ASSERT_EQ(work.size(), 2u);
  // The container is centred on the origin and spans x -220 to 220 and y -170 to 170, so the
  // rectangle is picked up at its middle, outside, and released inside. The move and what the
  // layout does with it must be one step.
  edit_undo_redo([&] { drag({0, 600}, {-100, -80}); }, "layout drop");
}

TEST_F(SharedHistoryTest, UndoOfATableMergeRestoresTheEarlierBoard) {
  send<msg::TableSizePicked>(std::int32_t{2}, std::int32_t{3});
  click({0, 0});  // the table tool places the table where the board is clicked
  // Placing the table has to be finished before edit_undo_redo counts the steps, since only the
  // merge is under test.
  settle();
  const auto tables = with([&](Entity e) { return host->world.world.has<quillmere::plugins::table::TableMeta>(e); });
  ASSERT_EQ(tables.size(), 1u);
  std::map<std::pair<std::uint64_t, std::uint64_t>, Entity> cells;
  for (const Entity cell : with([&](Entity e) { return host->world.world.has<quillmere::plugins::table::TableCellMeta>(e); })) {
    const auto meta = host->world.get<quillmere::plugins::table::TableCellMeta>(cell);
    // Two cells with the same row and column would fall into one entry, and the size check of 2
    // times 3 below would fail.
    cells[{meta->row, meta->col}] = cell;
  }
  ASSERT_EQ(cells.size(), 6u);
  edit_undo_redo(
      [&] {
        // The message carries no cells, so the handler has to find them in the panel's selection,
        // which is filled by hand here with the first two cells of the top row.
        std::vector<SelectionItem> items;
        for (const Entity cell : {cells.at({0, 0}), cells.at({0, 1})}) {
          items.push_back(SelectionItem{cell.to_bits(), "table-cell", {}, false, json::object()});
        }
        state.panel.selection = items;
        send<msg::MergeTableCells>();
      },
      "table merge");
}

// Typing in a cell, Tab, typing again: each cell keeps its text here and on the peer, and Shift+Tab goes
// back to the first cell with its text.
TEST_F(SharedHistoryTest, TypeTabTypeInATableKeepsBothTexts) {
  send<msg::TableSizePicked>(std::int32_t{2}, std::int32_t{2});
  click({0, 0});
  settle();
  std::map<std::pair<std::uint64_t, std::uint64_t>, Entity> cells;
  for (const Entity cell : with([&](Entity e) { return host->world.world.has<quillmere::plugins::table::TableCellMeta>(e); })) {
    const auto meta = host->world.get<quillmere::plugins::table::TableCellMeta>(cell);
    cells[{meta->row, meta->col}] = cell;
  }
  ASSERT_EQ(cells.size(), 4u);
  // Works for either board, and the fallback text keeps a cell without content apart from one
  // whose text is empty.
  const auto text_of = [&](Host& board, Entity cell) {
    const auto content = board.world.get<core::text::TextBoxContent>(cell);
    return content ? core::text::blocks_to_plain_text(content->blocks) : std::string("(none)");
  };
  // Runs a frame after each key, so the next key meets the result of the one before, such as the
  // cell that Tab moved to.
  const auto key = [&](const char* code, const char* name, bool shift = false) {
    renderer::board_input::Key pressed{code, name, false, false, {}};
    pressed.modifiers.shift = shift;
    host->handle_pointer_input(renderer::BoardInput(pressed));
    host->update(local.target, 64, 64);
  };
  // A single selected cell is enough to start typing. The a goes into the first cell, Tab moves on
  // to (0, 1), and the b goes there.
  host->select_single(cells.at({0, 0}));
  key("KeyA", "a");
  key("Tab", "Tab");
  key("KeyB", "b");
  settle();
  EXPECT_EQ(text_of(*host, cells.at({0, 0})), "a");
  EXPECT_EQ(text_of(*host, cells.at({0, 1})), "b");
  expect_mirrored("after typing in two cells");
  // The peer has its own handles for the same cells, so the lookup goes through the wire id they
  // share.
  const auto peer_cell = [&](Entity cell) { return *peer.host->world.entity_for_wire_id(host->world.wire_id(cell)); };
  EXPECT_EQ(text_of(*peer.host, peer_cell(cells.at({0, 0}))), "a");
  EXPECT_EQ(text_of(*peer.host, peer_cell(cells.at({0, 1}))), "b");

  key("Tab", "Tab", true);
  EXPECT_EQ(host->selected_entities(), std::vector<Entity>{cells.at({0, 0})});
  // The cell must keep its a and continue after it: the result is ac, not c.
  key("KeyC", "c");
  settle();
  EXPECT_EQ(text_of(*host, cells.at({0, 0})), "ac");
  EXPECT_EQ(text_of(*host, cells.at({0, 1})), "b");
  expect_mirrored("after Shift+Tab and typing");
}

TEST_F(SharedHistoryTest, UndoOfAMindMapAddRestoresTheEarlierBoard) {
  const std::vector<Entity> work = load({mind_map_root(board_wire(1), 0, 0)});
  ASSERT_EQ(work.size(), 1u);
  edit_undo_redo(
      [&] {
        json payload = {{"node_id", board_wire(1)}, {"screenX", 1}, {"screenY", 2}, {"worldX", 3}, {"worldY", 4},
                        {"side", "right"}};
        // The event is queued as if the node had raised it; nothing happens on the board until the
        // tick below takes it from the queue. The node is named by its wire id, the one given to
        // load().
        slots().element_events["mindmap-node"].push_back(NamedEvent{"mindmap_add_branch", JsonValue(std::move(payload))});
        send<msg::Tick>();
      },
      "mind-map add");
}

}  // namespace
}  // namespace kavelo::app::test
