// Stacks and notes on a board engine built from the built-in plug-in list: a press and drag on a stack's card
// pulls a new note off it, and a panel's size-type change is one undoable commit.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/scene/host_build.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "support/host_harness.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using nlohmann::json;

// Runs a whole board host on a null GPU device and a manual clock, and checks how pointer input
// and property changes end up as elements, sent commits and undo steps. Elements enter through
// load, as a snapshot would bring them; input goes through an InputDriver, and step advances the
// clock and runs one frame. Effects of input are read after stepping, because the host works them
// off in its frames. Tests take the undo count and clear the recorder after setup, so that only
// their own action is counted.
class StickerStackBoard : public ::testing::Test {
 protected:
  StickerStackBoard() {
    auto state = renderer::headless_gpu_state(device);
    // The pipeline format has to agree with the format of the texture made below, which is the
    // target of each frame.
    state.config.format = gpu::TextureFormat::rgba8unorm;
    host = scene::build_host(builtin::builtin_plugin_constructors(), scene::HostBuildOptions{{}, &clock, std::move(state)});
    host->set_event_sink(recorder.sink());
    using namespace gpu;
    auto texture = device->create_texture({"sticker_stack_board_target", {64, 64, 1}, 1, 1, TextureDimension::d2,
                                           TextureFormat::rgba8unorm,
                                           TextureUsage::render_attachment | TextureUsage::copy_src});
    target = *(*texture)->create_view();
    // Set before a test makes an element, as new notes are expected to carry a wire id of this
    // session.
    host->set_id_ordinal(3);
    step();
    // Zoom 1 makes one screen pixel one world unit, which lets the tests add drag distances
    // directly to world positions. The step after it lets a frame run with the new view.
    host->set_view(0.0f, 0.0f, 1.0f);
    step();
  }

  // One element of the given components, loaded as a board snapshot loads it.
  Entity load(std::uint64_t wire_id, const json& component) {
    // The component is wrapped as a snapshot with one entity, so it passes through the registry
    // and the codec instead of being inserted by hand.
    auto commands = scene::snapshot_to_commands(
        json{{"entities", json::array({json{{"id", wire_id}, {"components", json::array({component})}}})}}, *host->component_registry);
    EXPECT_TRUE(commands.has_value());
    // Applied as remote commands, the element arrives as if from the board, not as an action of
    // the local user.
    if (commands) (void)core::apply_remote_commands(host->world, *host->component_registry, std::move(*commands));
    const auto entity = host->world.entity_for_wire_id(wire_id);
    EXPECT_TRUE(entity) << "the element did not load";
    // One frame lets the systems see the new element before a test presses on it.
    step();
    return entity.value_or(Entity{});
  }

  // Time moves only here, by 16 ms a call, so a run does not depend on the speed of the machine.
  void step() {
    clock.advance(std::chrono::milliseconds(16));
    host->update(target, 64, 64);
  }

  // Tests choose points in world coordinates and convert them here, so they need not know where
  // the view places the origin.
  std::pair<float, float> screen_of(float world_x, float world_y) const {
    const auto point = host->camera().world_to_screen(world_x, world_y);
    return {point.x, point.y};
  }

  // A press, six moves with a frame after each (as the canvas sends them) and a release, `dx`, `dy` screen
  // pixels away.
  void drag(float from_x, float from_y, float dx, float dy) {
    kavelo::test::InputDriver driver(*host);
    driver.press(from_x, from_y);
    step();
    for (int i = 1; i <= 6; ++i) {
      // The fractions run from 1/6 to exactly 1. For a drag of 240, 120 the first move is 40, 20
      // from the press and the last is the full distance, the point where the release follows.
      const float part = static_cast<float>(i) / 6.0f;
      driver.move_to(from_x + dx * part, from_y + dy * part);
      step();
    }
    driver.release(from_x + dx, from_y + dy);
    step();
    step();
  }

  // Looks for StickerMarker only. A stack carries StickerStackMarker instead, so it is not counted
  // as a note.
  std::vector<Entity> notes() const {
    std::vector<Entity> found;
    host->world.query<const StickerMarker>().for_each([&](Entity entity, const StickerMarker&) { found.push_back(entity); });
    return found;
  }

  // Declared before the host, which keeps a pointer to it, so the clock is destroyed after the
  // host.
  kavelo::test::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
  kavelo::test::EventRecorder recorder;
  std::shared_ptr<gpu::TextureView> target;
};

TEST_F(StickerStackBoard, APressAndDragOnAStackDragsOutOneNewNoteAsOneUndoStep) {
  // A colour other than the default shows that the note takes it from this stack.
  const Entity stack = load(0x100000301, json{{"type", "sticker-stack"}, {"color", "#C0FFEE"}});
  ASSERT_TRUE(host->world.world.has<StickerStackMarker>(stack));
  const std::size_t steps = host->history().undo_list().size();
  recorder.clear();

  // The point lies on the card, which spans -88 to 88, and off its centre, so placing the note by
  // the pointer alone would give other numbers.
  const auto [from_x, from_y] = screen_of(10.0f, 10.0f);
  drag(from_x, from_y, 240.0f, 120.0f);

  const std::vector<Entity> made = notes();
  ASSERT_EQ(made.size(), 1u) << "exactly one note comes off the stack";
  const Entity note = made.front();
  // The colour text is split into bytes over 255: C0 is 192, about 0.753, FF is 1 and EE is 238,
  // about 0.933.
  EXPECT_EQ(host->world.get<core::Fill>(note)->start, (utils::Color{0xC0 / 255.0f, 1.0f, 0xEE / 255.0f, 1.0f}));
  const core::Geometry geometry = *host->world.get<core::Geometry>(note);
  // The note is smaller than the 176 card: 0.9 of its width is 158.4 and 0.86 of its height is
  // 151.36.
  EXPECT_NEAR(geometry.values[0], 158.4f, 1e-3f);
  EXPECT_NEAR(geometry.values[1], 151.36f, 1e-3f);
  const core::Vec2 dropped = host->world.get<core::Transform>(note)->position;
  // The note starts at an offset from the stack's centre, 0.18 of its own width (28.512) and -0.06
  // of its own height (-9.0816). The drag adds 240 and 120, so it ends near (268.5, 110.9).
  EXPECT_NEAR(dropped.x, 28.512f + 240.0f, 1.0f) << "the note followed the pointer";
  EXPECT_NEAR(dropped.y, -9.0816f + 120.0f, 1.0f);
  EXPECT_TRUE(host->world.world.has<StickerStackMarker>(stack)) << "the stack stays where it was";
  EXPECT_EQ(host->world.get<core::Transform>(stack)->position, (core::Vec2{0, 0}));

  // The others see the note appear when the drag starts and move when it is dropped: two commits, each
  // sent as it was made, the spawn first, then the move's operations on the note.
  const auto wire_id = host->world.mapped_wire_id(note);
  ASSERT_TRUE(wire_id);
  const std::vector<core::UiEvent> commits = recorder.named("world_commit");
  ASSERT_EQ(commits.size(), 2u);
  // The two commits differ in shape: the spawn is read from the forward list of an action, the
  // move from a plain list of operations.
  const json& spawn = commits[0].payload->at("actions").at(0).at("forward").at(0);
  EXPECT_EQ(spawn.at("type"), "spawn");
  EXPECT_EQ(spawn.at("entity"), *wire_id);
  const json& moved = commits[1].payload->at("ops");
  ASSERT_FALSE(moved.empty());
  for (const json& op : moved) EXPECT_EQ(op.at("entity"), *wire_id) << op.dump();
  EXPECT_EQ(host->history().undo_list().size(), steps + 1) << "the spawn and the drop are one step";

  recorder.clear();
  // Both commits fold into a single step, so one undo must remove the note altogether, not merely
  // return it to the stack.
  ASSERT_TRUE(host->undo());
  step();
  EXPECT_TRUE(notes().empty()) << "one undo takes the pulled note away";
  const std::vector<core::UiEvent> undone = recorder.named("world_commit");
  ASSERT_EQ(undone.size(), 1u) << "the others are told in one commit";
  EXPECT_NE(undone[0].payload->dump().find(R"("type":"despawn")"), std::string::npos) << undone[0].payload->dump();
  EXPECT_TRUE(host->world.world.has<StickerStackMarker>(stack));
  EXPECT_EQ(host->history().undo_list().size(), steps);

  ASSERT_TRUE(host->redo());
  step();
  // The note is looked up again instead of reusing the old handle, since undo despawned that
  // entity.
  const std::vector<Entity> back = notes();
  ASSERT_EQ(back.size(), 1u) << "redo brings the note back";
  // Redo has to replay the drop as well as the spawn; with the spawn alone the note would be back
  // at its starting offset.
  const core::Vec2 redone = host->world.get<core::Transform>(back.front())->position;
  EXPECT_NEAR(redone.x, dropped.x, 1e-3f) << "where it was dropped, not on the stack";
  EXPECT_NEAR(redone.y, dropped.y, 1e-3f);
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
  EXPECT_TRUE(host->history().redo_list().empty());
}

TEST_F(StickerStackBoard, MovingAPulledNoteAgainIsAStepOfItsOwn) {
  (void)load(0x100000303, json{{"type", "sticker-stack"}});
  // Counted after loading, so the steps below come only from the two drags.
  const std::size_t steps = host->history().undo_list().size();
  const auto [from_x, from_y] = screen_of(10.0f, 10.0f);
  drag(from_x, from_y, 240.0f, 120.0f);
  ASSERT_EQ(notes().size(), 1u);
  const Entity note = notes().front();
  const core::Vec2 dropped = host->world.get<core::Transform>(note)->position;
  ASSERT_EQ(host->history().undo_list().size(), steps + 1);

  // The next drag starts on the note itself: an ordinary move, which undo takes back alone.
  const auto [note_x, note_y] = screen_of(dropped.x, dropped.y);
  // The press is at the note's centre, away from the stack, so this drag meets the note and pulls
  // no further one. Only y changes, from about 110.9 to 310.9.
  drag(note_x, note_y, 0.0f, 200.0f);
  EXPECT_NEAR(host->world.get<core::Transform>(note)->position.y, dropped.y + 200.0f, 1.0f);
  // The merge of spawn and drop ends with the first drag: a later move gets a step of its own,
  // otherwise undoing it would take the note away too.
  EXPECT_EQ(host->history().undo_list().size(), steps + 2);

  ASSERT_TRUE(host->undo());
  step();
  ASSERT_EQ(notes().size(), 1u) << "the note stays: only its second move is undone";
  EXPECT_NEAR(host->world.get<core::Transform>(note)->position.y, dropped.y, 1e-3f);
}

TEST_F(StickerStackBoard, ASizeTypeChangeIsOneCommitThatUndoRestores) {
  const Entity note = load(0x100000302, json{{"type", "sticker"}, {"width", 160}, {"height", 180}});
  // Copies are taken before the change, because the size type touches several components and undo
  // has to bring them back together.
  const core::Geometry geometry_before = *host->world.get<core::Geometry>(note);
  const core::BoundingBox bounds_before = *host->world.get<core::BoundingBox>(note);
  const core::Shadow shadow_before = *host->world.get<core::Shadow>(note);
  const float box_width_before = host->world.get<core::text::TextBoxContent>(note)->width;
  recorder.clear();

  const Entity entities[] = {note};
  host->apply_plugin_property("sticker", entities, json{{"stickerSizeType", "wide"}});
  // Sends the pending events without a frame, so the commit can be counted straight away.
  host->flush_events();

  ASSERT_EQ(recorder.named("world_commit").size(), 1u);
  // The wide type sets the width to 360 in place of the given 160. The bounds are centred, so
  // their right edge is half of that, 180.
  EXPECT_EQ(host->world.get<core::Geometry>(note)->values[0], 360.0f);
  EXPECT_EQ(host->world.get<core::BoundingBox>(note)->max.x, 180.0f);

  ASSERT_TRUE(host->undo());
  step();
  EXPECT_EQ(*host->world.get<core::Geometry>(note), geometry_before);
  EXPECT_EQ(*host->world.get<core::BoundingBox>(note), bounds_before);
  EXPECT_EQ(*host->world.get<core::Shadow>(note), shadow_before);
  EXPECT_NEAR(host->world.get<core::text::TextBoxContent>(note)->width, box_width_before, 1e-3f);
}

// The sticky-note tool as the application picks it, clicking on the board through pointer routing.
TEST_F(StickerStackBoard, ANoteToolClickCreatesADefaultNoteThroughTheCodecAsOneStep) {
  host->activate_tool("sticker", json{{"color", "#C0FFEE"}, {"authorUserId", "demo-user"}, {"authorDisplayName", "Демо"}});
  ASSERT_EQ(host->tools.active(), "sticker");
  // Counted after the tool is chosen, so picking a tool does not enter into the expected single
  // step.
  const std::size_t steps = host->history().undo_list().size();

  kavelo::test::InputDriver driver(*host);
  const auto [x, y] = screen_of(120.0f, -40.0f);
  // Press and release at the same point with no move between them make this a click, not a drag.
  driver.press(x, y);
  driver.release(x, y);
  step();
  step();

  const std::vector<Entity> made = notes();
  ASSERT_EQ(made.size(), 1u);
  const Entity note = made.front();
  // The click gives no size, so the note gets the default 160 by 180, with its position exactly at
  // the clicked point.
  EXPECT_EQ(*host->world.get<core::Geometry>(note), (core::Geometry{core::Geometry::rect, {160.0f, 180.0f, 0.0f}}));
  EXPECT_EQ(host->world.get<core::Transform>(note)->position, (core::Vec2{120.0f, -40.0f}));
  EXPECT_EQ(host->world.get<StickerAuthor>(note)->author_display_name, "Демо");
  EXPECT_TRUE(host->world.mapped_wire_id(note)) << "a board element with an id of the session's range";
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
  EXPECT_EQ(host->tools.active(), "select") << "one click places one note";

  ASSERT_TRUE(host->undo());
  step();
  EXPECT_TRUE(notes().empty());
}

TEST_F(StickerStackBoard, AStackToolClickCreatesAStackWithItsTitle) {
  // An empty settings object leaves colour and size to the defaults, checked below as those of a
  // stack made from its type alone.
  host->activate_tool("sticker-stack", json::object());
  const std::size_t steps = host->history().undo_list().size();

  kavelo::test::InputDriver driver(*host);
  const auto [x, y] = screen_of(-60.0f, 30.0f);
  driver.press(x, y);
  driver.release(x, y);
  step();

  std::vector<Entity> stacks;
  host->world.query<const StickerStackMarker>().for_each([&](Entity entity, const StickerStackMarker&) { stacks.push_back(entity); });
  ASSERT_EQ(stacks.size(), 1u);
  const Entity stack = stacks.front();
  EXPECT_EQ(*host->world.get<StickerStack>(stack), (StickerStack{"#FFF7AE", 176.0f, 176.0f}));
  EXPECT_EQ(host->world.get<core::Transform>(stack)->position, (core::Vec2{-60.0f, 30.0f}));
  // The title is a second entity reached through the link; the click must create both, yet add
  // only one undo step.
  const auto link = host->world.get<StickerStackVisualLink>(stack);
  ASSERT_TRUE(link && link->title_label);
  const auto title = host->world.get<core::text::TextBoxContent>(*link->title_label);
  ASSERT_TRUE(title);
  EXPECT_EQ(core::text::blocks_to_plain_text(title->blocks), "Sticky stack");
  EXPECT_TRUE(notes().empty()) << "a stack, not a note";
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
