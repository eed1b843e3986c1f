/*
 * Runs the frame step, run_board_host, on a fixture board with a null GPU device and a hand-moved
 * clock, and checks what a frame builds, draws, sends and publishes. A source handed to the shared
 * state makes the next frame call the slots' loader; the board it returns goes into the registry,
 * and later frames step it and publish a snapshot, which the tests read through current_board.
 * Tests feed a frame through the board's recent input, its channels, its world and the UI slots,
 * so a change made there shows in the results after the next frame. The fixtures build on one
 * another: FrameStep gives the board and the frame calls, and the derived ones add presence,
 * elements or the question whether a frame is wanted. A fixture's board can be handed over once,
 * so a test that needs a second one makes a new fixture and points the clock at it.
 */
#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/media_players.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/board/board_fixture.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

namespace core = quillmere::core;
namespace gpu = quillmere::gpu;
namespace client = quillmere::client;
namespace board_input = quillmere::renderer::board_input;
using quillmere::renderer::PointerPhase;
using test::FixtureBoard;
using test::KeptJsonFactory;

constexpr double start_ms = 1'700'000'000'000.0;

// Registers JSON-kept codecs under the element components' registry keys that no linked plug-in provides.
class ElementKeysPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "element-keys"; }
  // Claims no entity, so the plug-in adds codecs and has no say in which elements exist or what
  // kind they are.
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void register_components(core::ComponentRegistry& components) const override {
    for (const char* key : {"frame", "file", "sticker", "animation", "image.source", "pen.element.geometry",
                            "highlighter.element.geometry", "freedraw.stroke"}) {
      // The factory is made from the key alone, so a component put under one of these names keeps
      // the JSON it was given.
      components.register_factory(std::make_unique<KeptJsonFactory>(key));
    }
  }
};

// A renderer whose readiness the test sets.
class ReadinessRenderer final : public quillmere::renderer::ElementRenderer {
 public:
  // The flag is shared with the test because the renderer itself is moved into the host; flipping
  // the pointed-to bool afterwards is how the test changes the answer.
  explicit ReadinessRenderer(std::shared_ptr<bool> ready) : ready_(std::move(ready)) {}
  std::string_view name() const override { return "readiness"; }
  std::span<const core::TypeId> watched_components() const override { return {}; }
  bool is_world_ready(const core::WorldContext&) const override { return *ready_; }

 private:
  std::shared_ptr<bool> ready_;
};

// Built by push_back because a vector of unique_ptr can't be filled from a braced list, whose
// items would have to be copied.
std::vector<std::unique_ptr<core::ElementPlugin>> element_keys() {
  std::vector<std::unique_ptr<core::ElementPlugin>> plugins;
  plugins.push_back(std::make_unique<ElementKeysPlugin>());
  return plugins;
}

// `buttons` is the set held during the event and `button` the one that changed. A move changes
// none, so it carries no_button, while the held set is passed as given: a hover is a move with 0,
// a drag a move with 1.
board_input::Pointer pointer(PointerPhase phase, std::uint16_t buttons, float x = 10.0f, float y = 10.0f) {
  board_input::Pointer event;
  event.x = x;
  event.y = y;
  event.phase = phase;
  event.buttons = buttons;
  event.button = phase == PointerPhase::move ? board_input::no_button : 0;
  return event;
}

// Holds all that run_board_host is called with. No board is built by the constructor: a test can
// still set the loader, rules or avatars in the slots before its first frame, and loaded() or
// host() builds the board when first asked.
class FrameStep : public ::testing::Test {
 protected:
  FrameStep() : fixture(std::make_unique<FixtureBoard>("b1", element_keys())) {
    gpu::SamplerDescriptor sampler;
    sampler.label = "board_blit_sampler";
    blit.sampler = *device->create_sampler(sampler);
    // Binding 0 is the texture and binding 1 the sampler. The ring test reads entry 0 of the
    // published image to learn which target it shows, so the numbers have to stay in step with
    // that.
    blit.layout = *device->create_bind_group_layout(
        {"board_blit_layout",
         {{0, gpu::ShaderStage::fragment, gpu::BindingType::texture},
          {1, gpu::ShaderStage::fragment, gpu::BindingType::sampler}}});
    // Points into the fixture's harness, which outlives the hand-over of the instance. Whoever
    // replaces the fixture must set this again before the next frame, or it is left pointing at a
    // destroyed clock.
    clock = &fixture->harness.clock;
  }

  // The fixture's board is what the loader hands over; the next source of "b1" builds it.
  void load_on_next_frame(std::string title = "Доска") {
    // The loader ignores the device, the queue and the source and gives the ready-made instance,
    // so what a test sees of the title came through the frame step and not from here.
    slots.board_loader = [this](UiThreadSlots&, const std::string& id, const std::shared_ptr<gpu::Device>&,
                                const std::shared_ptr<gpu::Queue>&,
                                BoardSource) -> std::expected<std::unique_ptr<BoardInstance>, std::string> {
      ++loads;
      // The instance is moved out by the first build. A second build on the same fixture gets this
      // error instead of a null board.
      if (!fixture->instance) return std::unexpected(std::string("already loaded"));
      EXPECT_EQ(id, "b1");
      return std::move(fixture->instance);
    };
    BoardSource source;
    source.title = std::move(title);
    shared.end_prefetch("b1", std::move(source));
  }

  // Builds the board on first use by running a whole frame at 640 × 480. A test that counts
  // frames, targets or log lines must allow for that one, and anything the build reads must be in
  // the slots before this is called.
  BoardInstance& loaded() {
    if (!slots.board_registry.contains("b1")) {
      load_on_next_frame();
      frame();
    }
    return *slots.board_registry.at("b1");
  }
  quillmere::renderer::Host& host() { return *loaded().engine; }

  void frame(std::uint32_t width = 640, std::uint32_t height = 480, float scale = 1.0f) {
    run_board_host(slots, shared, "b1", width, height, device, device->queue(), scale, blit, clock);
  }
  // A frame with a pointer move, so that the engine runs and draws.
  void busy_frame(std::uint32_t width = 640, std::uint32_t height = 480, float scale = 1.0f) {
    // loaded() comes first, so on a board not yet built the building frame runs before the move is
    // queued. The first busy_frame of a test can therefore be two frames: one that builds and one
    // that takes the move.
    loaded().recent_input.push_back(pointer(PointerPhase::move, 0));
    frame(width, height, scale);
  }

  // Picks the lines logged under the board's target and cuts off what precedes the text. The cut
  // is at the first colon followed by a space; the double colon inside the target has no space
  // after it and doesn't match.
  std::vector<std::string> board_messages() const {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
      if (line.find(" kavelo::board: ") != std::string::npos) lines.push_back(line.substr(line.find(": ") + 2));
    }
    return lines;
  }

  // Empties the channel, so each call gives what was sent since the one before, in order. Items of
  // other kinds are taken out too and thrown away.
  std::vector<nlohmann::json> sent_previews() {
    std::vector<nlohmann::json> payloads;
    while (auto item = outgoing_rx.try_receive()) {
      if (auto* preview = std::get_if<client::RealtimeOutgoing::Preview>(&item->value)) payloads.push_back(preview->payload);
    }
    return payloads;
  }
  // Until this is called the board has no outgoing channel, which is the state the tests of a
  // missing connection rely on. The board is built first if need be, and that building frame sends
  // nothing into the new channel.
  void connect_outgoing() {
    auto [tx, rx] = client::make_channel<client::RealtimeOutgoing>();
    loaded().outgoing_tx = std::move(tx);
    outgoing_rx = std::move(rx);
  }

  // Declared first, so it is made before the fixture and destroyed last; messages logged while the
  // other members are built or torn down are captured too.
  kavelo::testing::LogCapture log{"info"};
  std::unique_ptr<FixtureBoard> fixture;
  // Initialised in its declaration, which happens before the constructor's body uses it to make
  // the sampler and the layout.
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  BoardBlitResources blit;
  quillmere::utils::ManualClock* clock = nullptr;
  UiThreadSlots slots;
  SharedBoardState shared;
  int loads = 0;
  client::Receiver<client::RealtimeOutgoing> outgoing_rx;
};

// ---- Building on first use ----

TEST_F(FrameStep, WithoutASourceNothingHappensAndTheOldSnapshotStays) {
  // No source has been handed over, so this frame neither logs a build nor publishes a snapshot or
  // an image.
  frame();
  EXPECT_TRUE(board_messages().empty());
  EXPECT_EQ(current_board(slots), nullptr);
  EXPECT_EQ(slots.board_image, nullptr);

  auto previous = std::make_shared<const BoardSnapshot>();
  // Compared by pointer below, so a frame that published a fresh but equal snapshot in its place
  // would fail the test.
  slots.board_snapshot = previous;
  frame();
  EXPECT_EQ(current_board(slots), previous);
  EXPECT_FALSE(shared.is_board_ready("b1"));
}

TEST_F(FrameStep, AFailedBuildLogsOnceAndLaterFramesStaySilent) {
  slots.board_loader = [this](UiThreadSlots&, const std::string&, const std::shared_ptr<gpu::Device>&,
                              const std::shared_ptr<gpu::Queue>&,
                              BoardSource) -> std::expected<std::unique_ptr<BoardInstance>, std::string> {
    ++loads;
    return std::unexpected(std::string("snapshot → commands: bad entity"));
  };
  shared.end_prefetch("b1", BoardSource{});
  // Three frames follow one source. The loader runs in the first and its failure is final for that
  // source: the other two neither load nor log, which keeps a broken board from filling the log at
  // the frame rate.
  frame();
  frame();
  frame();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(board_messages(),
            (std::vector<std::string>{"building board b1 (640x480)…", "build board b1 failed: snapshot → commands: bad entity"}));
  EXPECT_FALSE(shared.is_board_ready("b1"));
  EXPECT_FALSE(slots.board_registry.contains("b1"));
}

// An exception out of the loader ends in the same message as a returned error, with what() as its
// reason, and doesn't leave the frame step.
TEST_F(FrameStep, ALoaderThatThrowsIsAFailedBuild) {
  slots.board_loader = [](UiThreadSlots&, const std::string&, const std::shared_ptr<gpu::Device>&,
                          const std::shared_ptr<gpu::Queue>&,
                          BoardSource) -> std::expected<std::unique_ptr<BoardInstance>, std::string> {
    throw std::runtime_error("runtime build: no threads");
  };
  shared.end_prefetch("b1", BoardSource{});
  frame();
  EXPECT_EQ(board_messages().back(), "build board b1 failed: runtime build: no threads");
}

// A loader can report success and still hand over an instance whose engine is null. Such a board
// must not reach the registry, since later frames would step its engine.
TEST_F(FrameStep, ABoardWithoutAnEngineIsAFailedBuild) {
  slots.board_loader = [](UiThreadSlots&, const std::string& id, const std::shared_ptr<gpu::Device>&,
                          const std::shared_ptr<gpu::Queue>&,
                          BoardSource) -> std::expected<std::unique_ptr<BoardInstance>, std::string> {
    return std::make_unique<BoardInstance>(id);
  };
  shared.end_prefetch("b1", BoardSource{});
  frame();
  EXPECT_EQ(board_messages().back(), "build board b1 failed: the loader gave no engine");
  EXPECT_FALSE(slots.board_registry.contains("b1"));
  EXPECT_FALSE(shared.is_board_ready("b1"));
}

TEST_F(FrameStep, ASuccessfulBuildRegistersTheBoardAndPublishesItsFirstFrame) {
  // The avatars are known before the board exists, so they wait in the slots under its id until
  // the build puts them into the world as a resource.
  slots.pending_member_avatars["b1"] = {{"u1", "https://pictures/u1.png"}};
  load_on_next_frame("План");
  frame(800, 600);
  const auto messages = board_messages();
  // At least two, not exactly two: other lines may follow on the same target, and the test fixes
  // just the first two and their order.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "building board b1 (800x600)…");
  EXPECT_EQ(messages[1], "board b1 ready");
  EXPECT_TRUE(shared.is_board_ready("b1"));
  ASSERT_TRUE(slots.board_registry.contains("b1"));
  EXPECT_EQ(slots.board_titles->at("b1"), "План");
  const auto* avatars = host().world.resource<BoardMemberAvatars>();
  ASSERT_NE(avatars, nullptr);
  EXPECT_EQ(avatars->urls.at("u1"), "https://pictures/u1.png");
  EXPECT_EQ(slots.pending_member_avatars.count("b1"), 1u) << "the avatars stay for a later build";
  ASSERT_NE(current_board(slots), nullptr);
  EXPECT_EQ(*current_board(slots)->board_id, "b1");
  EXPECT_EQ(current_board(slots)->board_titles->at("b1"), "План");
  // Links to the built board itself are told apart from web links by its origin and id.
  const auto* plugins = host().world.resource<core::PluginSettings>();
  ASSERT_NE(plugins, nullptr);
  ASSERT_NE(plugins->get("link"), nullptr);
  // The whole object is compared, so an extra key in the settings fails as much as a wrong value.
  EXPECT_EQ(*plugins->get("link"),
            (nlohmann::json{{"currentOrigin", board_link_origin(asset_base_url())}, {"currentBoardId", "b1"}}));
}

// A kind the application has never heard of resolves links to boards: the built board's origin and id go to
// its plug-in, and to no other.
TEST_F(FrameStep, TheBuiltBoardsAddressGoesToTheKindThatResolvesBoardLinks) {
  ElementKindRules links;
  links.kind = "toy-links";
  links.resolves_board_links = true;
  std::vector<ElementKindRules> kinds;
  kinds.push_back(std::move(links));
  // The table given here replaces the default rules and holds the toy kind alone, which is why
  // "link" gets no settings further down. It has to be in the slots before the frame that builds
  // the board.
  slots.element_rules = std::make_shared<const ElementRules>(std::move(kinds));
  load_on_next_frame();
  frame();
  const auto* plugins = host().world.resource<core::PluginSettings>();
  ASSERT_NE(plugins, nullptr);
  ASSERT_NE(plugins->get("toy-links"), nullptr);
  EXPECT_EQ(*plugins->get("toy-links"),
            (nlohmann::json{{"currentOrigin", board_link_origin(asset_base_url())}, {"currentBoardId", "b1"}}));
  EXPECT_EQ(plugins->get("link"), nullptr);
}

// All slashes at the end go, not just one, and the fallback is decided after that: "/" is cut down
// to nothing and so counts as an empty base.
TEST(BoardLinkOrigin, TrailingSlashesGoAndAnEmptyBaseIsTheBuiltInOrigin) {
  EXPECT_EQ(board_link_origin("https://boards.example//"), "https://boards.example");
  EXPECT_EQ(board_link_origin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(board_link_origin(""), builtin_service_origin());
  EXPECT_EQ(board_link_origin("/"), builtin_service_origin());
}

// ---- Targets, scale and the published image ----

TEST_F(FrameStep, TargetsFollowTheCanvasAndDrawsGoRoundTheRing) {
  load_on_next_frame();
  std::vector<std::size_t> used;
  std::vector<std::shared_ptr<gpu::BindGroup>> images;
  frame(640, 480, 1.5f);  // the build makes the targets
  BoardInstance& board = loaded();
  // Read after the frame, when the index names the target just drawn into. It is kept together
  // with the image published by the same frame, so that the two can be matched below.
  used.push_back(board.target_index);
  images.push_back(slots.board_image);
  ASSERT_EQ(board.targets.size(), 3u);
  // The camera works in logical pixels: 640 / 1.5 = 426.67, rounded to 427, and 480 / 1.5 = 320.
  // The physical size stays 640 × 480.
  EXPECT_EQ(host().camera().width, 427.0f);
  EXPECT_EQ(host().camera().height, 320.0f);
  EXPECT_EQ(host().scale_factor, 1.5f);
  EXPECT_EQ(host().physical_width, 640u);
  EXPECT_EQ(host().physical_height, 480u);
  for (int i = 0; i < 3; ++i) {
    busy_frame(640, 480, 1.5f);
    used.push_back(board.target_index);
    images.push_back(slots.board_image);
  }
  // The index moves on before the draw. New targets start at 0, so the first frame uses 1, and the
  // next three use 2, then 0 after the wrap at three targets, then 1.
  EXPECT_EQ(used, (std::vector<std::size_t>{1, 2, 0, 1}));
  for (std::size_t i = 0; i < images.size(); ++i) {
    ASSERT_NE(images[i], nullptr);
    EXPECT_EQ(images[i]->label(), "board_blit_bind");
    const auto* entry = images[i]->entry(0);
    ASSERT_NE(entry, nullptr);
    // Each image must show the target its own frame drew. The size hasn't changed since the first
    // frame, so the targets are still the same ones and the earlier images can be checked now.
    EXPECT_EQ(std::get<std::shared_ptr<gpu::TextureView>>(entry->resource), board.targets[used[i]].view);
  }

  // Another size makes all the targets anew. 801 / 2 = 400.5 is rounded up to a logical width of
  // 401, while the textures keep the full 801.
  busy_frame(801, 600, 2.0f);
  ASSERT_EQ(board.targets.size(), 3u);
  for (const auto& target : board.targets) {
    EXPECT_EQ(target.texture->width(), 801u);
    EXPECT_EQ(target.texture->height(), 600u);
    EXPECT_EQ(target.texture->format(), gpu::TextureFormat::rgba8unorm);
    EXPECT_EQ(target.texture->label(), "board_offscreen");
  }
  // The last draw before the resize also used 1, so going on round the ring would have given 2.
  // Getting 1 again shows that the index starts over together with the targets.
  EXPECT_EQ(board.target_index, 1u) << "the frame that made the targets draws into the second";
  EXPECT_EQ(host().camera().width, 401.0f);
  EXPECT_EQ(host().camera().height, 300.0f);
  EXPECT_EQ(host().physical_width, 801u);
  EXPECT_EQ(host().scale_factor, 2.0f);
  std::vector<std::size_t> after;
  for (int i = 0; i < 3; ++i) {
    busy_frame(801, 600, 2.0f);
    after.push_back(board.target_index);
  }
  EXPECT_EQ(after, (std::vector<std::size_t>{2, 0, 1}));
}

TEST_F(FrameStep, ANewImageOnlyForFramesThatRendered) {
  loaded();
  busy_frame();
  // One more frame after a pause lets the work left over from the busy frame finish. The image is
  // read after it, so a last draw there doesn't count against the idle frames that follow.
  clock->advance(std::chrono::milliseconds(400));
  frame();
  const auto image = slots.board_image;
  ASSERT_NE(image, nullptr);
  const auto groups_before = device->count_calls("create_bind_group board_blit_bind");
  for (int i = 0; i < 3; ++i) {
    clock->advance(std::chrono::milliseconds(400));
    frame();  // idle: nothing to draw
  }
  EXPECT_EQ(slots.board_image, image);
  // Counting the device's calls also catches a bind group that is made and then not published,
  // which the pointer comparison above would miss.
  EXPECT_EQ(device->count_calls("create_bind_group board_blit_bind"), groups_before);
  busy_frame();
  EXPECT_NE(slots.board_image, image);
}

// NaN is the case to watch when changing the check: it is neither above nor below zero, so a test
// for "zero or less" lets it through, while a test for "above zero" turns it away.
TEST_F(FrameStep, AScaleThatIsNotAboveZeroCountsAsOne) {
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // The loader gives its instance away once, so each scale gets a fresh board. The clock is set
    // again with it, and the registry is emptied so that the new source is built rather than the
    // earlier board stepped on.
    fixture = std::make_unique<FixtureBoard>("b1", element_keys());
    clock = &fixture->harness.clock;
    slots.board_registry.clear();
    load_on_next_frame();
    frame(640, 480, scale);
    EXPECT_EQ(host().scale_factor, 1.0f) << scale;
    EXPECT_EQ(host().camera().width, 640.0f) << scale;
    ASSERT_NE(current_board(slots), nullptr);
    EXPECT_EQ(current_board(slots)->scale, 1.0f) << scale;
    EXPECT_EQ(current_board(slots)->viewport_width, 640.0f) << scale;
  }
}

TEST_F(FrameStep, TargetsThatCannotBeMadeAreTriedAgainOnlyAtAnotherSize) {
  // The board first gets good targets at 640 × 480, so the empty list checked below means the
  // failure dropped them rather than left targets of the wrong size in use.
  loaded();
  const std::uint32_t too_wide = device->max_texture_dimension_2d() + 1;
  // One pixel over the device's limit, so making the texture fails. The failed size is remembered:
  // the second and third frames don't try it again, and a single failure is logged.
  frame(too_wide, 100);
  frame(too_wide, 100);
  frame(too_wide, 100);
  std::size_t failures = 0;
  for (const auto& line : board_messages()) failures += line.starts_with("board b1: render target") ? 1 : 0;
  EXPECT_EQ(failures, 1u);
  EXPECT_TRUE(loaded().targets.empty());
  EXPECT_EQ(host().physical_width, too_wide) << "the engine still follows the canvas";
  // A different size lifts the block, and the full ring of three is made at once.
  frame(640, 480);
  EXPECT_EQ(loaded().targets.size(), 3u);
}

// ---- Presence ----

class FramePresence : public FrameStep {
 protected:
  // loaded() runs the building frame here, so each test of this fixture starts with a registered
  // board whose presence channel is empty. The session id is what lets the frame step tell this
  // session's own records from those of others.
  void SetUp() override {
    auto [tx, rx] = client::make_channel<client::RemotePreview>();
    loaded().presence_rx = std::move(rx);
    loaded().session_id = "own-session";
    presence_tx = std::move(tx);
  }
  // Puts the record into the board's channel and nothing more; it takes effect when the next frame
  // drains the channel.
  void receive(std::string user, nlohmann::json payload) {
    presence_tx.send(client::RemotePreview{std::move(user), std::move(payload)});
  }
  client::Sender<client::RemotePreview> presence_tx;
};

// Of four senders two get a cursor. A laser counts when there is no cursor record; "u2" is left
// out because its x is a string, and "u4" because it sent no position at all.
TEST_F(FramePresence, CursorsComeFromCursorOrLaserWithNumericPositions) {
  receive("ab", {{"laser", {{"x", 3}, {"y", 4}}}});
  receive("u2", {{"cursor", {{"x", "x"}, {"y", 4}}}});
  receive("u3", {{"cursor", {{"x", 1.5}, {"y", -2}}}, {"display_name", "Вера"}});
  receive("u4", {{"display_name", "nobody"}});
  frame();
  ASSERT_EQ(slots.remote_cursor_map.size(), 2u);
  const RemoteCursor& laser = slots.remote_cursor_map.at("ab");
  EXPECT_EQ(laser.name, "");
  EXPECT_EQ(laser.x, 3.0f);
  EXPECT_EQ(laser.y, 4.0f);
  EXPECT_EQ(slots.remote_cursor_map.at("u3").name, "Вера");
  // The time is the frame's own clock at the moment the records are taken, not something the
  // sender supplied.
  EXPECT_EQ(shared.last_remote_activity_ms.load(), static_cast<double>(clock->now_unix_ms()));

  ASSERT_EQ(slots.cursor_labels.size(), 2u);
  // Cursors are kept in world coordinates and labels in screen coordinates, so the expected label
  // goes through the camera. That keeps labels in place over the board when the view moves without
  // any news from the sender.
  const auto screen = host().camera().world_to_screen(3.0f, 4.0f);
  EXPECT_EQ(slots.cursor_labels[0], (RemoteCursorLabel{"", screen.x, screen.y, {0x1F, 0x6F, 0xEB}})) << "palette entry 1";
  EXPECT_EQ(*current_board(slots)->cursor_labels, slots.cursor_labels);
}

TEST(PresencePalette, FoldsTheIdsBytes) {
  // The sum is taken modulo the palette's 8 entries: 3105 = 388 × 8 + 1. The single characters
  // work the same way from their byte: "a" is 97, which leaves 1, and "7" is 55, which leaves 7.
  EXPECT_EQ(presence_palette_index("ab"), 1u);  // 97 × 31 + 98 = 3105
  EXPECT_EQ(presence_palette_index("a"), 1u);
  EXPECT_EQ(presence_palette_index("7"), 7u);
  EXPECT_EQ(presence_palette_index(""), 0u);
  // Wraps at 32 bits instead of growing.
  const std::string long_id(40, '\xff');
  std::uint32_t h = 0;
  for (const char c : long_id) h = h * 31u + static_cast<std::uint8_t>(c);
  EXPECT_EQ(presence_palette_index(long_id), h % 8u);
}

TEST_F(FramePresence, TimerVotingAndPlaybackRecordsOfOtherSessionsAreQueued) {
  // Timer and playback records are dropped if they name this session, which would otherwise apply
  // its own change twice. The timer is matched by `byId`: the first record is dropped, the one
  // without the field stays, and so does the one whose `byId` is a number and can't equal a
  // session id.
  receive("u1", {{"timer", {{"byId", "own-session"}, {"status", "running"}}}});
  receive("u1", {{"timer", {{"status", "paused"}}}});
  receive("u1", {{"timer", {{"byId", 7}, {"status", "stopped"}}}});
  receive("u2", {{"voting", {{"status", "open"}}}});
  receive("u2", {{"mediaPlayback", {{"client_id", "own-session"}, {"playing", true}}}});
  receive("u2", {{"mediaPlayback", {{"client_id", "other"}, {"playing", false}}}});
  frame();
  ASSERT_EQ(slots.remote_timer_queue.size(), 2u);
  EXPECT_EQ(slots.remote_timer_queue[0].get().at("status"), "paused");
  EXPECT_EQ(slots.remote_timer_queue[1].get().at("status"), "stopped");
  ASSERT_EQ(slots.voting_events.size(), 1u);
  ASSERT_EQ(slots.media_playback_events.size(), 1u);
  EXPECT_EQ(slots.media_playback_events[0].get().at("client_id"), "other");
  // None of these records carried a position, so their senders don't show up as cursors.
  EXPECT_TRUE(slots.remote_cursor_map.empty());
}

TEST_F(FramePresence, ACursorLivesFifteenSecondsWithoutNews) {
  receive("u1", {{"cursor", {{"x", 1}, {"y", 1}}}});
  frame();
  // One millisecond short of the limit the cursor is still there; at exactly 15,000 ms it is gone.
  // The removal happens in a frame, so without one the map would keep the cursor however much time
  // passes.
  clock->advance(std::chrono::milliseconds(14'999));
  frame();
  EXPECT_EQ(slots.remote_cursor_map.size(), 1u);
  EXPECT_EQ(slots.cursor_labels.size(), 1u);
  clock->advance(std::chrono::milliseconds(1));
  frame();
  EXPECT_TRUE(slots.remote_cursor_map.empty());
  EXPECT_TRUE(slots.cursor_labels.empty());
}

// Both lists wait in the channel when the frame runs. A list is the complete state and not an
// addition, so the frame keeps the second as it is and doesn't join it to the first.
TEST_F(FramePresence, ParticipantListsReplaceEachOtherAndTheLastWins) {
  auto [tx, rx] = client::make_channel<client::ParticipantList>();
  loaded().participants_rx = std::move(rx);
  client::Participant first;
  first.user_id = "u1";
  client::Participant second;
  second.user_id = "u2";
  tx.send({first});
  tx.send({first, second});
  frame();
  ASSERT_EQ(current_board(slots)->participants->size(), 2u);
  EXPECT_EQ(current_board(slots)->participants->at(1).user_id, "u2");
}

// ---- Broadcasts ----

TEST_F(FrameStep, AMoveWithoutAButtonSendsTheCursorOnce) {
  loaded().session_id = "sid";
  connect_outgoing();
  // Differs on purpose from the 10, 10 of the pointer events: the broadcast takes the host's world
  // position, not the event's canvas coordinates. Both numbers are exact in binary, so comparing
  // the JSON for equality works.
  host().input.world_position = {12.5f, -3.0f};
  loaded().recent_input = {pointer(PointerPhase::move, 0), pointer(PointerPhase::move, 0)};
  frame();
  const auto sent = sent_previews();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (nlohmann::json{{"cursor", {{"x", 12.5f}, {"y", -3.0f}}}, {"mode", "cursor"}, {"client_id", "sid"}}));
  EXPECT_TRUE(loaded().recent_input.empty());

  // A cursor goes out when the frame had a move and no button is held at its end. "Move then
  // press" is the telling case: the hovering move alone would send, but the press after it in the
  // same frame holds the cursor back.
  const struct {
    const char* name;
    std::vector<quillmere::renderer::BoardInput> input;
  } silent[] = {
      {"drag", {pointer(PointerPhase::down, 1), pointer(PointerPhase::move, 1)}},
      {"press without a move", {pointer(PointerPhase::down, 1)}},
      {"move then press", {pointer(PointerPhase::move, 0), pointer(PointerPhase::down, 1)}},
      {"nothing", {}},
  };
  for (const auto& c : silent) {
    loaded().recent_input = c.input;
    frame();
    EXPECT_TRUE(sent_previews().empty()) << c.name;
  }
}

TEST_F(FrameStep, QueuedPresenceGoesOutInOrderOrIsDropped) {
  loaded();
  slots.presence_outbox = {JsonValue(nlohmann::json{{"follow", {{"target", "u2"}}}}), JsonValue(nlohmann::json{{"n", 2}})};
  // Without a connection the outbox is emptied rather than kept. The two records queued here must
  // not turn up after connect_outgoing, and the comparison at the end checks that too.
  frame();  // no connection: dropped
  EXPECT_TRUE(slots.presence_outbox.empty());
  connect_outgoing();
  slots.presence_outbox = {JsonValue(nlohmann::json{{"n", 1}}), JsonValue(nlohmann::json{{"n", 2}})};
  frame();
  EXPECT_EQ(sent_previews(), (std::vector<nlohmann::json>{{{"n", 1}}, {{"n", 2}}}));
}

// A view is sent when someone watches, it differs from the last one sent by more than a small
// tolerance, and at least 50 ms have passed since then. The steps below hold two of the conditions
// true and vary the third.
TEST_F(FrameStep, WhilePresentingTheViewGoesOutWhenItMovedAndFiftyMillisecondsPassed) {
  connect_outgoing();
  slots.presenting = true;
  host().place_view(100.0f, host().camera().y, host().camera().zoom);
  frame();
  auto sent = sent_previews();
  ASSERT_EQ(sent.size(), 1u) << "nothing was broadcast before";
  const auto& camera = host().camera();
  EXPECT_EQ(sent[0], (nlohmann::json{{"followView", {{"x", 100.0f}, {"y", camera.y}, {"zoom", camera.zoom}}}}));

  clock->advance(std::chrono::milliseconds(100));
  // Time is no obstacle here, 100 ms have gone by; the move of 0.005 is what is too small.
  host().place_view(100.005f, host().camera().y, host().camera().zoom);
  frame();
  EXPECT_TRUE(sent_previews().empty()) << "0.005 is no move";

  // Taken just before the frame that sends, with the clock standing still, so it is the time that
  // frame records.
  const double broadcast_at = static_cast<double>(clock->now_unix_ms());
  host().place_view(100.02f, host().camera().y, host().camera().zoom);
  frame();
  EXPECT_EQ(sent_previews().size(), 1u) << "0.02, long after the last broadcast";
  // Moves 0.02 beyond the view last sent, far enough, but 40 ms is too early. Ten milliseconds
  // later the same view goes out without moving again, because it is compared with the last one
  // sent and not with the last frame.
  host().place_view(100.04f, host().camera().y, host().camera().zoom);
  clock->advance(std::chrono::milliseconds(40));
  frame();
  EXPECT_TRUE(sent_previews().empty()) << "40 ms after the last broadcast";
  clock->advance(std::chrono::milliseconds(10));
  frame();
  EXPECT_EQ(sent_previews().size(), 1u) << "50 ms after it";
  EXPECT_EQ(slots.last_broadcast_view->time_ms, broadcast_at + 50.0);
  EXPECT_EQ(slots.last_broadcast_view->x, 100.04f);

  slots.presenting = false;
  host().place_view(300.0f, host().camera().y, host().camera().zoom);
  clock->advance(std::chrono::milliseconds(500));
  frame();
  EXPECT_TRUE(sent_previews().empty()) << "nobody watches";
  // The view hasn't moved since the silent frame above. It still goes out, so a frame without
  // watchers must not record its view as broadcast.
  slots.followers.insert("u5");
  frame();
  EXPECT_EQ(sent_previews().size(), 1u) << "a follower watches";
}

// The record is made whether or not a channel exists, so code that reads last_broadcast_view can't
// take it as proof that anything was sent.
TEST_F(FrameStep, WithoutAConnectionTheViewIsStillRecorded) {
  loaded();
  slots.presenting = true;
  host().place_view(7.0f, host().camera().y, host().camera().zoom);
  frame();
  ASSERT_TRUE(slots.last_broadcast_view);
  EXPECT_EQ(slots.last_broadcast_view->x, 7.0f);
  EXPECT_EQ(slots.last_broadcast_view->time_ms, static_cast<double>(clock->now_unix_ms()));
}

// ---- Readiness ----

TEST(FrameStepReadiness, AChangeOfReadinessIsLoggedOnce) {
  // Built without FrameStep, because the renderer that controls readiness has to be among the
  // host's options when the host is made.
  kavelo::testing::LogCapture log{"info"};
  auto ready = std::make_shared<bool>(true);
  kavelo::test::TestHostOptions options = test::kept_json_options();
  options.renderers.push_back(std::make_unique<ReadinessRenderer>(ready));
  kavelo::test::TestHost harness(std::move(options));
  UiThreadSlots slots;
  SharedBoardState shared;
  auto instance = std::make_unique<BoardInstance>("b1");
  // The host is moved out of the harness and into the board, while the harness stays alive for its
  // clock, which the steps below keep using.
  instance->engine = std::move(harness.host);
  // With the board already in the registry the frame step has nothing to build, so neither a
  // loader nor a source is set up.
  slots.board_registry.emplace("b1", std::move(instance));
  const auto device = std::make_shared<gpu::null::NullDevice>();
  auto step = [&] { run_board_host(slots, shared, "b1", 100, 100, device, device->queue(), 1.0f, {}, &harness.clock); };
  auto readiness_lines = [&] {
    std::vector<std::string> lines;
    for (const auto& message : log.messages()) {
      if (message.starts_with("board world_ready")) lines.push_back(message);
    }
    return lines;
  };
  step();
  step();
  *ready = false;
  step();
  step();
  *ready = true;
  step();
  // The first frame has no earlier value to compare with and logs its state. After that a line
  // appears when the value flips; the frame number counts the silent frames too, so the flips
  // before the third and fifth steps are logged as frames 3 and 5.
  EXPECT_EQ(readiness_lines(), (std::vector<std::string>{"board world_ready = true (frame 1)",
                                                         "board world_ready = false (frame 3)",
                                                         "board world_ready = true (frame 5)"}));
}

// ---- Marking and the element list ----

class FrameElements : public FrameStep {
 protected:
  // Puts the components straight into the host's world, past the board's commands. The entity has
  // no marker and isn't listed until a frame has run.
  core::Entity element(const std::vector<nlohmann::json>& components) {
    auto& h = host();
    const core::Entity entity = h.world.spawn();
    for (const auto& component : components) test::put_component(h, entity, component);
    return entity;
  }
  // Reads the published snapshot, so it shows the state of the last frame. The reference belongs
  // to that snapshot's list: don't hold it, or a pointer from find, across a frame that may
  // publish another.
  const std::vector<ElementSummary>& listed() { return *current_board(slots)->elements; }
  const ElementSummary* find(std::uint64_t id) {
    for (const auto& summary : listed()) {
      if (summary.element_id == id) return &summary;
    }
    return nullptr;
  }
};

// Twelve entities, of which eight must be marked and listed. The other four each lack or have one
// thing that keeps them out, so a changed rule shows up as one wrong entity.
TEST_F(FrameElements, ElementsAreMarkedAndListedWithTheirTexts) {
  auto& h = host();
  const auto frame_entity = element({{{"type", "frame"}, {"title", "Спринт"}, {"notes", "цели"}}});
  // The file name is only white space, which counts as absent, so the label becomes the title. The
  // next file has both and shows its name.
  const auto blank_file = element({{{"type", "file"}, {"fileName", " \t"}, {"label", "Отчёт"}}});
  const auto named_file = element({{{"type", "file"}, {"fileName", "a.pdf"}, {"label", "Отчёт"}}});
  const auto pen = element({{{"type", "pen.element.geometry"}}});
  const auto linked = h.world.spawn();
  (void)h.world.insert_component(linked, core::Geometry{});
  (void)h.world.insert_component(linked, core::EntityLink{"https://example.org/a", std::nullopt, false});
  const auto empty_link = h.world.spawn();
  (void)h.world.insert_component(empty_link, core::Geometry{});
  (void)h.world.insert_component(empty_link, core::EntityLink{});
  // Line geometry alone is enough to be an element, with the kind "line". Adding plain geometry to
  // the next one turns its kind into "shape", so plain geometry wins when both are there.
  const auto line = h.world.spawn();
  (void)h.world.insert_component(line, core::LineGeometry{});
  const auto boxed_line = h.world.spawn();
  (void)h.world.insert_component(boxed_line, core::LineGeometry{});
  (void)h.world.insert_component(boxed_line, core::Geometry{});
  // This entity and the next two have the geometry an element needs. What keeps them out is the
  // table-cell type, the parent and the non-selectable flag.
  const auto cell = h.world.spawn();
  (void)h.world.insert_component(cell, core::Geometry{});
  (void)h.world.insert_component(cell, core::EntityType{"table-cell"});
  const auto child = h.world.spawn();
  (void)h.world.insert_component(child, core::Geometry{});
  (void)h.world.insert_component(child, core::Parent{frame_entity});
  const auto hidden = h.world.spawn();
  (void)h.world.insert_component(hidden, core::Geometry{});
  (void)h.world.insert_component(hidden, core::NonSelectable{});
  const auto nothing = h.world.spawn();
  // The two maps are each other's inverse and must be changed together. With an entry here the
  // element is listed under 4242 and no longer under its entity bits.
  h.world.wire_id_by_entity[named_file] = 4242;
  h.world.entity_by_wire_id[4242] = named_file;

  frame();

  for (const auto entity : {frame_entity, blank_file, named_file, pen, linked, empty_link, line, boxed_line}) {
    EXPECT_TRUE(h.world.world.has<core::ElementMarker>(entity)) << entity.to_bits();
  }
  for (const auto entity : {cell, child, hidden, nothing}) {
    EXPECT_FALSE(h.world.world.has<core::ElementMarker>(entity)) << entity.to_bits();
  }

  const auto* frame_info = find(frame_entity.to_bits());
  ASSERT_NE(frame_info, nullptr);
  EXPECT_EQ(frame_info->kind, "frame");
  EXPECT_EQ(frame_info->title, "Спринт");
  EXPECT_EQ(frame_info->subtitle, "цели");
  ASSERT_NE(find(blank_file.to_bits()), nullptr);
  EXPECT_EQ(find(blank_file.to_bits())->kind, "file");
  EXPECT_EQ(find(blank_file.to_bits())->title, "Отчёт");
  EXPECT_EQ(find(named_file.to_bits()), nullptr) << "listed by its wire id";
  ASSERT_NE(find(4242), nullptr);
  EXPECT_EQ(find(4242)->title, "a.pdf");
  EXPECT_EQ(find(pen.to_bits())->kind, "pen");
  EXPECT_EQ(find(linked.to_bits())->name, "https://example.org/a");
  EXPECT_EQ(find(linked.to_bits())->kind, "shape");
  EXPECT_EQ(find(empty_link.to_bits())->name, std::nullopt);
  EXPECT_EQ(find(line.to_bits())->kind, "line");
  EXPECT_EQ(find(boxed_line.to_bits())->kind, "shape");
  EXPECT_EQ(listed().size(), 8u);
}

// An entity's type leads to the factory with the same element_kind, and that factory's
// include_entity can veto the marking. Both entities have the same geometry and differ in their
// type, so the veto alone explains why one is missing.
TEST_F(FrameElements, ATypedEntityTheKindsFactoryRefusesIsNotMarked) {
  class Refusing final : public core::ComponentFactory {
   public:
    std::string_view name() const override { return "refused.kind"; }
    core::ComponentResult create(core::WorldContext&, core::Entity, const nlohmann::json&) const override { return {}; }
    core::ComponentResult remove(core::WorldContext&, core::Entity) const override { return {}; }
    core::ComponentResult replace(core::WorldContext&, core::Entity, const nlohmann::json&) const override { return {}; }
    std::optional<std::string_view> element_kind() const override { return "refused"; }
    bool include_entity(const core::WorldContext&, core::Entity) const override { return false; }
  };
  auto registry = std::make_shared<core::ComponentRegistry>(core::ComponentRegistry::with_core_factories());
  registry->register_factory(std::make_unique<Refusing>());
  registry->register_factory(std::make_unique<KeptJsonFactory>("frame"));
  auto& h = host();
  // Takes the place of the registry the board was built with, so what the fixture's plug-in
  // registered doesn't carry over.
  h.install_component_registry(registry);
  const auto refused = h.world.spawn();
  (void)h.world.insert_component(refused, core::Geometry{});
  (void)h.world.insert_component(refused, core::EntityType{"refused"});
  const auto plain = h.world.spawn();
  (void)h.world.insert_component(plain, core::Geometry{});
  (void)h.world.insert_component(plain, core::EntityType{"shape"});
  frame();
  EXPECT_FALSE(h.world.world.has<core::ElementMarker>(refused));
  EXPECT_TRUE(h.world.world.has<core::ElementMarker>(plain));
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0].kind, "shape");
}

TEST_F(FrameElements, AnIdleFrameSharesTheListAndANewElementShowsAtOnce) {
  element({{{"type", "frame"}, {"title", "A"}}});
  frame();
  const auto list = current_board(slots)->elements;
  ASSERT_EQ(list->size(), 1u);
  // Read after the first frame, because marking the new element is itself a change to the world.
  // From then on idle frames must leave the counter alone, or each would look like an edit to the
  // next.
  const auto counter = host().world.change_counter;
  frame();
  frame();
  // Compared by pointer: an idle frame hands on the same list instead of building an equal one, so
  // a reader can tell from the pointer that nothing changed.
  EXPECT_EQ(current_board(slots)->elements, list) << "nothing changed: the same list";
  EXPECT_EQ(host().world.change_counter, counter) << "nothing marked again";
  element({{{"type", "file"}, {"fileName", "b.txt"}}});
  frame();
  EXPECT_EQ(current_board(slots)->elements->size(), 2u);
}

// A kind defined here and nowhere else ("toy-dial", carried by its "toy.dial" record) reaches the element
// list through its plug-in's reading of an untyped element's components alone.
class ToyDialPlugin final : public core::ElementPlugin {
 public:
  std::string_view kind() const override { return "toy-dial"; }
  // Owns nothing, which leaves kind_of as the one way this plug-in can tell the frame step about
  // its elements.
  bool owns(const core::WorldContext&, core::Entity) const override { return false; }
  void register_components(core::ComponentRegistry& components) const override {
    components.register_factory(std::make_unique<KeptJsonFactory>("toy.dial"));
  }
  std::optional<core::KindReading> kind_of(const core::WorldContext& world, const core::ComponentRegistry& components,
                                           core::Entity entity) const override {
    // An entity without a "toy.dial" record gets no reading, so the plug-in doesn't claim other
    // untyped entities, such as the empty one in the test.
    return core::kind_if_carried(world, components, entity, "toy.dial", kind());
  }
};

class ToyKindElements : public FrameElements {
 protected:
  // Replaces the board that the base constructor made. No frame has run yet, so nothing of the
  // first one is in the registry, but the clock pointed into it and has to be set again.
  ToyKindElements() {
    auto plugins = element_keys();
    plugins.push_back(std::make_unique<ToyDialPlugin>());
    fixture = std::make_unique<FixtureBoard>("b1", std::move(plugins));
    clock = &fixture->harness.clock;
  }
};

TEST_F(ToyKindElements, AnUntypedElementOfAToyKindIsListedUnderTheKindItsPluginReads) {
  const auto dial = element({{{"type", "toy.dial"}, {"turn", 3}}});
  const auto nothing = host().world.spawn();
  frame();
  EXPECT_TRUE(host().world.world.has<core::ElementMarker>(dial));
  EXPECT_FALSE(host().world.world.has<core::ElementMarker>(nothing));
  ASSERT_NE(find(dial.to_bits()), nullptr);
  EXPECT_EQ(find(dial.to_bits())->kind, "toy-dial");
  EXPECT_EQ(listed().size(), 1u);
}

// The list reads again only the elements changed since it was last published (by the dispatcher before a
// frame, or during one), their texts and whether they are listed: after random edits between drawn and idle
// frames it is the list a full reading gives.
TEST_F(FrameElements, ListedTextsFollowRandomEditsAsAFullReadingGivesThem) {
  // A fixed seed makes a failing round repeatable. Taking the remainder by hand keeps it so across
  // standard libraries, as the generator's output is laid down by the standard and that of the
  // distributions is not.
  std::mt19937 random(3);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // With five possible texts an edit often writes the value already there, so changes that alter
  // nothing are covered as well.
  const auto text = [&] { return std::string(1, char('a' + pick(5))); };
  const auto make = [&] {
    return pick(2) == 0 ? element({{{"type", "frame"}, {"title", text()}, {"notes", text()}}})
                        : element({{{"type", "file"}, {"fileName", text()}, {"label", text()}}});
  };
  std::vector<core::Entity> elements;
  for (int i = 0; i < 30; ++i) elements.push_back(make());
  frame();
  for (int round = 0; round < 80; ++round) {
    auto& h = host();
    for (int edit = 0; edit < 3; ++edit) {
      const core::Entity target = elements[pick(elements.size())];
      // Six of the eight values edit or remove an existing element and the remaining two add one,
      // so the set doesn't run dry over the 80 rounds.
      switch (pick(8)) {
        // The target may be a file already and then carries both records, so the kind and texts of
        // a listed element can change without it being spawned anew.
        case 0: test::put_component(h, target, {{"type", "frame"}, {"title", text()}, {"notes", text()}}); break;
        case 1: test::put_component(h, target, {{"type", "file"}, {"fileName", text()}, {"label", text()}}); break;
        case 2: (void)h.world.insert_component(target, core::EntityLink{"https://example.org/" + text(), std::nullopt, false}); break;
        // The handle stays in `elements` until the round ends, so a later edit of the same round
        // can pick an entity that is already gone. The edits' results are discarded for that
        // reason too.
        case 3: (void)h.world.despawn(target); break;
        case 4:  // a child leaves the list, an orphan comes back into it
          if (h.world.world.has<core::Parent>(target)) {
            (void)h.world.remove_component<core::Parent>(target);
          } else {
            (void)h.world.insert_component(target, core::Parent{elements[pick(elements.size())]});
          }
          break;
        case 5:
          if (h.world.world.has<core::NonSelectable>(target)) {
            (void)h.world.remove_component<core::NonSelectable>(target);
          } else {
            (void)h.world.insert_component(target, core::NonSelectable{});
          }
          break;
        default: elements.push_back(make()); break;
      }
    }
    // Asks the world instead of tracking the despawns here. Handles of dead entities must go
    // before the marker check below, which expects a marker on each one left.
    std::erase_if(elements, [&](core::Entity e) { return !h.world.world.contains(e); });
    // pick takes a remainder by the size, so an empty vector would make the next round divide by
    // zero.
    if (elements.empty()) elements.push_back(make());
    // About half the rounds draw and half don't, so the list is checked both when the engine ran
    // in the frame and when it was idle.
    if (pick(2) == 0) {
      busy_frame();
    } else {
      frame();
    }
    // summarize_elements reads the whole world afresh and serves as the reference for the list
    // that was brought up to date piece by piece. The comparison covers order as well as content.
    ASSERT_EQ(listed(), summarize_elements(host())) << "round " << round;
    // Elements spawned into freed indices are marked as the walk over every entity marks them.
    for (const core::Entity e : elements) ASSERT_TRUE(h.world.world.has<core::ElementMarker>(e)) << "round " << round;
  }
}

// ---- The frame tick ----

TEST_F(FrameStep, TheFrameTickReadsTheBoardFromThePublishedSnapshot) {
  FrameTickInputs base;
  base.timer_shown = true;
  // Taken before any board exists. Without a snapshot the board's parts stay off, and what the
  // caller put into the base, here the timer, passes through.
  const FrameTickInputs before = board_frame_tick_inputs(slots, shared, base);
  EXPECT_TRUE(before.timer_shown);
  EXPECT_FALSE(before.has_selection);
  EXPECT_FALSE(before.loading_fonts);

  auto& h = host();
  const auto selected = h.world.spawn();
  (void)h.world.insert_component(selected, core::Geometry{});
  h.select_entities(std::span<const core::Entity>(&selected, 1));
  slots.loading_fonts = {"Roboto"};
  // Two different times, so that the check on last_board_input_ms can tell which of them was used.
  slots.last_input_ms = 99.0;
  slots.last_canvas_input_ms = 123.0;
  shared.upload_count = 2;
  auto [tx, rx] = client::make_channel<client::RemotePreview>();
  loaded().presence_rx = std::move(rx);
  tx.send(client::RemotePreview{"u1", {{"cursor", {{"x", 1}, {"y", 2}}}}});
  // The selection and the remote activity reach the inputs through this frame: it publishes the
  // snapshot and drains the preview sent above.
  frame();
  const FrameTickInputs after = board_frame_tick_inputs(slots, shared, base);
  EXPECT_TRUE(after.timer_shown);
  EXPECT_TRUE(after.has_selection);
  EXPECT_TRUE(after.loading_fonts);
  EXPECT_EQ(after.last_board_input_ms, 123.0) << "the canvas's input, not other activity in the window";
  EXPECT_EQ(after.last_remote_activity_ms, static_cast<double>(clock->now_unix_ms()));
  EXPECT_EQ(after.uploads_in_flight, 2u);
  EXPECT_EQ(after.needs_redraw, current_board(slots)->needs_redraw);
}

// ---- When the canvas draws a frame ----

class FrameWanted : public FrameStep {
 protected:
  // The same clock the frames are given. Mixing in the real time would put the recorded input
  // times out of reach of the activity window.
  double now() const { return static_cast<double>(clock->now_unix_ms()); }
  bool wanted() const { return board_frame_wanted(slots, shared, now()); }
  // Frames until the board has nothing left to do, ending past the frame step's activity window.
  void settle() {
    // Several frames, as one may leave work for the next. The last advance comes after the last
    // frame, so that frame itself no longer counts as recent activity when wanted() is asked.
    for (int i = 0; i < 3; ++i) {
      clock->advance(std::chrono::milliseconds(1000));
      frame();
    }
    clock->advance(std::chrono::milliseconds(1000));
  }
};

TEST_F(FrameWanted, OnlyABoardThatChangedOrWaitsForSomethingIsDrawn) {
  EXPECT_FALSE(wanted()) << "no active board";
  // The rest of the test asks about the active board, so the id is set before there is anything to
  // build. An id without a source must not cause frames that could do nothing.
  slots.active_board_id = "b1";
  EXPECT_FALSE(wanted()) << "no source to build from yet";
  load_on_next_frame();
  EXPECT_TRUE(wanted()) << "a frame builds the board whose source arrived";
  busy_frame();
  ASSERT_TRUE(slots.board_image);
  EXPECT_TRUE(wanted()) << "within the frame step's activity window";
  settle();
  EXPECT_FALSE(wanted()) << "a steady board";

  using Change = std::function<void()>;
  auto [presence_tx, presence_rx] = client::make_channel<client::RemotePreview>();
  loaded().presence_rx = std::move(presence_rx);
  // The changes run one after another on the same board. Each must make a frame wanted from a
  // steady state and leave the board steady again after settling, or the next case would pass for
  // the wrong reason.
  const struct {
    const char* name;
    Change change;
  } cases[] = {
      {"canvas input 200 ms ago", [&] { slots.last_canvas_input_ms = now() - 200; }},
      {"a pointer event not yet taken", [&] { loaded().recent_input.push_back(pointer(PointerPhase::move, 0)); }},
      {"a world change from the dispatcher", [&] { (void)host().world.spawn(); }},
      {"a render request", [&] { host().request_render(); }},
      {"presence queued from the service", [&] { presence_tx.send(client::RemotePreview{"u1", nlohmann::json::object()}); }},
      {"presence to send", [&] { slots.presence_outbox.emplace_back(nlohmann::json{{"cursor", {{"x", 1}, {"y", 1}}}}); }},
      {"a font still loading", [&] { slots.loading_fonts = {"Roboto"}; }},
  };
  for (const auto& c : cases) {
    c.change();
    EXPECT_TRUE(wanted()) << c.name;
    // Nothing in these tests finishes loading a font, so the entry is removed by hand; left in
    // place it would keep the board wanted through the settling and into the later cases.
    slots.loading_fonts.clear();
    settle();
    EXPECT_FALSE(wanted()) << "steady again after " << c.name;
  }

  // Activity elsewhere in the window (hovering a tab) moves the dispatcher's activity time only.
  slots.last_input_ms = now();
  EXPECT_FALSE(wanted());
}

TEST_F(FrameWanted, ABoardWaitingForItsAssetsOrShowingCursorsKeepsDrawing) {
  slots.active_board_id = "b1";
  busy_frame();
  settle();
  ASSERT_FALSE(wanted());
  // Set directly and asked about with no frame in between, since a frame works out readiness for
  // itself. It is put back before the cursor case so that each reason is tested alone.
  loaded().world_ready = false;
  EXPECT_TRUE(wanted()) << "an element still waits for an asset, which only a frame finishes";
  loaded().world_ready = true;
  slots.remote_cursor_map.insert_or_assign("u1", RemoteCursor{});
  EXPECT_TRUE(wanted()) << "a collaborator's cursor moves with the view and expires in a frame";
}

// A playing video's picture is drawn over the canvas by its own view at the video's frames: a steady board
// under it is not drawn again for it, nor while the video is paused; the tick still runs fast to pace it.
TEST_F(FrameWanted, APlayingVideoDoesNotDrawTheBoardUnderIt) {
  slots.active_board_id = "b1";
  busy_frame();
  settle();
  ASSERT_FALSE(wanted());
  // The player is put in place without running a frame, and the board under it was steady a moment
  // ago. A true answer from wanted() could then come from the video alone.
  slots.media_players->video = std::make_unique<VideoPlayer>();
  slots.media_players->video->element = 42;
  // Makes sure the player really counts as showing a video; otherwise the two checks that follow
  // would hold for an empty slot as well.
  ASSERT_TRUE(current_video_entity(slots));
  EXPECT_FALSE(wanted()) << "playing";
  slots.media_players->video->paused = true;
  EXPECT_FALSE(wanted()) << "paused";
  // Asked while the player is still paused: the tick inputs report a video as long as one is open,
  // independently of whether the canvas wants a frame.
  EXPECT_TRUE(board_frame_tick_inputs(slots, shared, FrameTickInputs{}).video_active);
  slots.media_players->video.reset();
}

}  // namespace
}  // namespace kavelo::app
