// The sticky-note renderer's world update: the work list, the stacks' eased hover progress and decoration
// parts, and the notes' text layout under its time budget.

#include "system/sticker_stack_system.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/world_clock.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/utils/clock.hpp"
#include "render/sticker_sheet_renderer.hpp"
#include "system/stack_parts.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;
using core::text::TextBoxContent;

// Tests the world update that eases hover progress on stacks, maintains their decoration parts and
// lays out note text within a time budget. The helpers build entities directly from components,
// without a codec, so a test controls exactly what the system finds. The fixture shares one world,
// one set of renderer flags and one manual clock; its layout callback records the entity and
// spends clock time in place of real text layout. Many tests call settle first, so that the next
// run reacts only to changes made after it. The later tests drive the same update through
// StickerSheetRenderer, which adds settings and hover detection.
Entity spawn_stack(core::WorldContext& world, float width, float height, std::string colour = "#FFF7AE") {
  const Entity stack = world.spawn();
  (void)world.insert_component(stack, StickerStackMarker{});
  (void)world.insert_component(stack, core::Transform{});
  (void)world.insert_component(stack, StickerStack{std::move(colour), width, height});
  (void)world.insert_component(stack, StickerStackAnimation{});
  (void)world.insert_component(stack, StickerStackVisualLink{});
  return stack;
}

// Stores the hover as a world resource, where the update reads it; an empty optional means that
// nothing is hovered.
void hover(core::WorldContext& world, std::optional<Entity> entity) {
  renderer::HoverState state;
  state.hovered = entity;
  world.insert_resource(state);
}

float progress_of(const core::WorldContext& world, Entity stack) {
  return world.get<StickerStackAnimation>(stack)->progress;
}

// Maps an index from 0 to 4 to the link's slot. A missing part records a failure and yields a
// default Entity, since the function has to return a value.
Entity part_of(const core::WorldContext& world, Entity stack, std::size_t index) {
  const auto link = world.get<StickerStackVisualLink>(stack);
  const auto part = stack_part_slot(*link, index);
  EXPECT_TRUE(part) << "no part " << index;
  return part.value_or(Entity{});
}

// A note that only waits for its layout: in sticky-note form, without author, its box marked dirty.
Entity laid_out_note(core::WorldContext& world, float x, float y) {
  const Entity note = world.spawn();
  (void)world.insert_component(note, StickerMarker{});
  (void)world.insert_component(note, core::Transform{.position = {x, y}});
  (void)world.insert_component(note, core::BoundingBox{{-80.0f, -90.0f}, {80.0f, 90.0f}});
  (void)world.insert_component(note, StickerAuthorLink{});
  // The box is the note less a margin of 8 on each side: 160 - 16 = 144 wide and 180 - 16 = 164
  // high. These values spare the system any conversion, so layout is the only work left.
  TextBoxContent box(144.0f);
  box.height = 164.0f;
  box.padding = 0.0f;
  box.min_font_size = 1.0f;
  box.max_font_size = 4000.0f;
  box.sticky_fit = true;
  box.layout_dirty = true;
  (void)world.insert_component(note, box);
  return note;
}

// The update with a layout that costs one millisecond of the world's manual clock and counts its calls.
class StickerStackUpdate : public ::testing::Test {
 protected:
  // The clock is what the layout budget is measured on; the fixed delta of 1/60 s makes the easing
  // numbers repeatable.
  StickerStackUpdate() {
    world.insert_resource(core::WorldClock{&clock});
    world.insert_resource(core::FrameDelta{1.0f / 60.0f});
  }

  void run() { system.run(flags, world); }

  // Clears the change list after a run, as spawning fills it. Without this the next run would
  // visit the new entities again and hide whether the tested change was noticed.
  void settle() {
    run();
    world.changes.clear();
  }

  // Declared before the world, whose WorldClock resource points to it, so it outlives the world.
  utils::ManualClock clock{1'700'000'000'000};
  core::WorldContext world;
  StickerRendererFlags flags;
  std::vector<Entity> laid_out;
  // Clearing layout_dirty is part of the contract the fake has to keep: a box left dirty would
  // still be waiting for layout on the next run.
  StickerStackSystem system{[this](core::WorldContext& w, Entity entity) {
    laid_out.push_back(entity);
    clock.advance(std::chrono::milliseconds(1));
    if (auto held = w.get_mut<TextBoxContent>(entity)) held->layout_dirty = false;
  }};
};

// ---- Easing ----

TEST(StickerHoverEasing, TheStepIsCappedAndReachesItsTargetExactly) {
  // Rising, a frame closes at most 0.16 of the remaining gap, so progress goes 0, 0.16, 0.2944.
  // Falling at this delta stays under that cap and leaves exp(-7.5/60), about 0.8825, of the gap.
  EXPECT_FLOAT_EQ(eased_hover_progress(0.0f, true, 1.0f / 60.0f), 0.16f);
  EXPECT_NEAR(eased_hover_progress(1.0f, false, 1.0f / 60.0f), 0.8825f, 1e-4);

  const auto frames_to = [](float start, bool hovered) {
    float progress = start;
    int frames = 0;
    // Compares floats exactly on purpose, as the easing must land on its target and not just
    // approach it. The limit of 1000 turns a curve that never arrives into a failed count instead
    // of an endless loop.
    while (progress != (hovered ? 1.0f : 0.0f) && frames < 1000) {
      progress = eased_hover_progress(progress, hovered, 1.0f / 60.0f);
      ++frames;
    }
    return frames;
  };
  // The gap after 44 rising frames would be 0.84^44, about 0.00047, and after 61 falling ones
  // exp(-0.125 * 61), about 0.00049. Both are still above zero, so the last frame snaps to the
  // target.
  EXPECT_EQ(frames_to(0.0f, true), 44);
  EXPECT_EQ(frames_to(1.0f, false), 61);
}

TEST(StickerHoverEasing, StepsOutsideTheRangeAreClamped) {
  // The delta is clamped before it is used, so a long pause cannot make the hover jump: 1 -
  // exp(-7.5/45) is about 0.1535. The lower limit gives very short frames a visible step.
  EXPECT_NEAR(1.0f - eased_hover_progress(1.0f, false, 0.05f), 0.1535f, 1e-4) << "0.05 s counts as 1/45 s";
  EXPECT_NEAR(eased_hover_progress(0.0f, true, 0.001f), 0.0547f, 1e-4) << "0.001 s counts as 1/240 s";
}

TEST_F(StickerStackUpdate, AHoveredStackEasesUpAndStopsAnimatingAtItsTarget) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  settle();
  hover(world, stack);
  run();
  EXPECT_FLOAT_EQ(progress_of(world, stack), 0.16f);
  EXPECT_TRUE(flags.keep_animating);
  for (int frame = 2; frame <= 44; ++frame) {
    // Cleared for each frame, so the climb cannot depend on changes recorded by the frame before.
    world.changes.clear();
    run();
    EXPECT_EQ(progress_of(world, stack) == 1.0f, frame == 44) << "frame " << frame;
  }
  // The flag is judged on the gap before the step. Ahead of frame 44 that is 0.84^43, about
  // 0.00055, already below 0.002, so no further frame is requested although this one still moved.
  EXPECT_FALSE(flags.keep_animating) << "within 0.002 of its target before this frame";
}

TEST(StickerStackUpdateWithoutHost, AnAbsentFrameDeltaStepsBySixtiethsAndHoveringANoteLeavesStacksResting) {
  core::WorldContext world;
  StickerRendererFlags flags;
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  // Starts fully raised, so that a hover wrongly credited to the stack would hold it at 1. The
  // fall to 0.8825 shows both that it rests and that the missing delta counts as 1/60 s.
  world.get_mut<StickerStackAnimation>(stack)->progress = 1.0f;
  const Entity note = laid_out_note(world, 500.0f, 0.0f);
  hover(world, note);
  StickerStackSystem{}.run(flags, world);
  EXPECT_NEAR(progress_of(world, stack), 0.8825f, 1e-4);
  EXPECT_EQ(flags.hovered_stack, std::nullopt);
}

TEST_F(StickerStackUpdate, ProgressWithinTheSettleDistanceStopsTheAnimation) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  // Nothing is hovered, so the target is 0 and the progress is itself the gap. The two values lie
  // on either side of the 0.002 limit.
  world.get_mut<StickerStackAnimation>(stack)->progress = 0.0015f;
  settle();
  EXPECT_FALSE(flags.keep_animating) << "0.0015 from its target";
  world.get_mut<StickerStackAnimation>(stack)->progress = 0.0025f;
  settle();
  EXPECT_TRUE(flags.keep_animating);
}

// ---- Parts ----

TEST_F(StickerStackUpdate, ASmallStackIsLaidOutAs48By48) {
  const Entity stack = spawn_stack(world, 10.0f, 10.0f);
  run();
  const auto animation = world.get<StickerStackAnimation>(stack);
  // The applied size is the clamped one, and the parts are built from it; the record's own 10 by
  // 10 is only the input.
  EXPECT_FLOAT_EQ(animation->applied_width, 48.0f);
  EXPECT_FLOAT_EQ(animation->applied_height, 48.0f);
  EXPECT_EQ(world.get<core::Geometry>(part_of(world, stack, 2))->values,
            (std::array<float, 3>{48.0f, 0.84f * 48.0f, 0.0f}));
  const auto frame = world.get<core::Geometry>(part_of(world, stack, 0));
  EXPECT_EQ(frame->kind, core::Geometry::rounded_rect);
  // The frame reaches 0.14 of the width past the card on both sides: 48 + 2 * 6.72 = 61.44. Its
  // corner radius is 0.1 of 48, which is 4.8.
  EXPECT_NEAR(frame->values[0], 48.0f + 2.0f * 0.14f * 48.0f, 1e-4);
  EXPECT_NEAR(frame->values[2], 4.8f, 1e-5);
}

TEST_F(StickerStackUpdate, TheFivePartsAreWrittenAsChildrenOfTheStack) {
  // Unequal sides show which one a proportion uses, and pure red makes the mixing of the tints
  // easy to read per channel.
  const Entity stack = spawn_stack(world, 200.0f, 100.0f, "#FF0000");
  run();
  const float w = 200.0f;
  const float h = 100.0f;
  struct Expected {
    float y;
    std::int32_t local_z;
  };
  // With a height of 100 the offsets are -13.5, 49.5, 0.5, 0 and 43. The z values follow the part
  // index, so the parts stack in the order of their slots.
  const Expected expected[] = {
      {-0.5f * (0.11f * h + 0.3f * h - 0.14f * h), 0}, {0.495f * h, 1}, {0.5f, 2}, {0.0f, 3}, {0.43f * h, 4}};
  for (std::size_t index = 0; index < stack_part_count; ++index) {
    SCOPED_TRACE(index);
    const Entity part = part_of(world, stack, index);
    EXPECT_EQ(world.get<core::Parent>(part)->entity, stack);
    EXPECT_TRUE(world.world.has<core::NonSelectable>(part));
    EXPECT_NEAR(world.get<core::Transform>(part)->position.y, expected[index].y, 1e-4);
    EXPECT_EQ(world.get<core::LocalZ>(part)->value, expected[index].local_z);
    EXPECT_FALSE(world.world.has<core::Shadow>(part));
    EXPECT_FALSE(world.changes.spawned.contains(part)) << "parts are reserved, not spawned";
  }
  const Entity frame = part_of(world, stack, 0);
  EXPECT_EQ(*world.get<core::Stroke>(frame), (core::Stroke{{0.86f, 0.87f, 0.90f, 1.0f}, 1.4f}));
  EXPECT_EQ(world.get<core::Fill>(frame)->start, (utils::Color{1.0f, 1.0f, 1.0f, 0.98f}));
  EXPECT_FLOAT_EQ(world.get<core::Fill>(part_of(world, stack, 1))->start.a, 0.0f);
  EXPECT_EQ(*world.get<core::BoundingBox>(part_of(world, stack, 4)),
            (core::BoundingBox{{-w / 2.0f, -0.05f * h}, {w / 2.0f, 0.05f * h}}));
  // The part's colour is the card's moved 30 % toward a darker tone: red 1 + (0.58 - 1) * 0.3 =
  // 0.874, green 0 + 0.46 * 0.3 = 0.138.
  const utils::Color lower = world.get<core::Fill>(part_of(world, stack, 2))->start;
  EXPECT_NEAR(lower.r, 1.0f + (0.58f - 1.0f) * 0.3f, 1e-6);
  EXPECT_NEAR(lower.g, 0.46f * 0.3f, 1e-6);
  // The same mix at 34 %: blue rises from 0 to 0.08 * 0.34 = 0.0272.
  const utils::Color band = world.get<core::Fill>(part_of(world, stack, 4))->start;
  EXPECT_NEAR(band.b, 0.08f * 0.34f, 1e-6);

  const Entity sheet = part_of(world, stack, 3);
  // Part 3 has a place and a parent but no shape, fill or bounds.
  EXPECT_FALSE(world.world.has<core::Geometry>(sheet));
  EXPECT_FALSE(world.world.has<core::Fill>(sheet));
  EXPECT_FALSE(world.world.has<core::BoundingBox>(sheet));
  EXPECT_FALSE(world.world.has<core::Stroke>(sheet));
  EXPECT_TRUE(world.world.has<core::Transform>(sheet));
}

TEST_F(StickerStackUpdate, AColourTextChangeRewritesThePartsAndNothingElseWritesNothing) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f, "#FFF7AE");
  settle();
  const std::size_t entities = world.world.size();

  // Marks the record as changed without changing it. The stack is visited, but its size and colour
  // match the applied values on StickerStackAnimation, so the parts are left alone.
  world.changes.mark_changed<StickerStack>(stack);
  run();
  EXPECT_TRUE(world.changes.changed_entities({core::TypeId::of<core::Geometry>()}).empty()) << "nothing changed";
  world.changes.clear();

  // The comparison is on the text, not on the parsed colour, so dropping the "#" is enough to
  // cause a rewrite. The entity count must still be the same, as a rewrite reuses the parts.
  world.get_mut<StickerStack>(stack)->color = "FFF7AE";  // the same colour in another text
  world.changes.mark_changed<StickerStack>(stack);
  run();
  EXPECT_TRUE(world.changes.changed_entities({core::TypeId::of<core::Geometry>()}).contains(part_of(world, stack, 2)));
  EXPECT_EQ(world.get<StickerStackAnimation>(stack)->applied_color, "FFF7AE");
  EXPECT_EQ(world.world.size(), entities) << "the parts are kept";
}

TEST_F(StickerStackUpdate, ADespawnedPartIsReplacedAndLinked) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  settle();
  const Entity old_part = part_of(world, stack, 2);
  (void)world.despawn(old_part);
  // The new width gives the system a reason to rewrite the parts; during that it meets the slot of
  // the despawned part 2 and has to fill it with a live entity.
  world.get_mut<StickerStack>(stack)->width = 200.0f;
  world.changes.mark_changed<StickerStack>(stack);
  run();
  const Entity new_part = part_of(world, stack, 2);
  EXPECT_NE(new_part, old_part);
  EXPECT_TRUE(world.world.contains(new_part));
  EXPECT_EQ(world.get<core::Parent>(new_part)->entity, stack);
  EXPECT_FLOAT_EQ(world.get<core::Geometry>(new_part)->values[0], 200.0f);
}

TEST_F(StickerStackUpdate, AStackLosesItsClickAction) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  (void)world.insert_component(stack, core::ClickAction{"pull", std::nullopt});
  // The update takes the ClickAction off the stack, while the stack's own record has to stay.
  run();
  EXPECT_FALSE(world.world.has<core::ClickAction>(stack));
  EXPECT_TRUE(world.world.has<StickerStack>(stack));
}

TEST_F(StickerStackUpdate, AStackWithoutRecordGetsOnlyItsTitleLaidOut) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  const Entity title = world.spawn();
  (void)world.insert_component(title, TextBoxContent(100.0f));
  // The title is linked by hand because spawn_stack leaves the link empty.
  world.get_mut<StickerStackVisualLink>(stack)->title_label = title;
  (void)world.remove_component<StickerStack>(stack);
  run();
  EXPECT_EQ(laid_out, (std::vector<Entity>{title}));
  // Size and colour come from the record, so without it no parts can be built; the title needs
  // only its text box and is laid out all the same.
  EXPECT_EQ(world.get<StickerStackVisualLink>(stack)->part0, std::nullopt);
}

TEST_F(StickerStackUpdate, AnEmptyWorkListOnlySetsTheAnimationFlagAndEndsTheRefresh) {
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  settle();
  // Set by hand to a stale value, so the run has something to reset even though there is no stack
  // or note to visit.
  flags.keep_animating = true;
  flags.full_refresh = false;
  run();
  EXPECT_FALSE(flags.keep_animating);
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_FLOAT_EQ(progress_of(world, stack), 0.0f);
  flags.full_refresh = true;
  // The refresh request is used up by one run; left set, it would make each later run visit
  // everything.
  run();
  EXPECT_FALSE(flags.full_refresh);
}

// ---- Notes and the layout budget ----

TEST_F(StickerStackUpdate, NotesThatOnlyNeedLayoutAreHeldToTheBudget) {
  // The view covers the 50 notes, which lie between x = 0 and 490, so the budget alone limits the
  // count. After six layouts 6 ms have passed, which is not yet over the limit; the seventh makes
  // it 7 and ends the work.
  world.insert_resource(renderer::ViewResource{0.0f, 0.0f, 2000.0f, 2000.0f, 1.0f});
  for (int i = 0; i < 50; ++i) (void)laid_out_note(world, 10.0f * static_cast<float>(i), 0.0f);
  run();
  EXPECT_EQ(laid_out.size(), 7u) << "the seventh layout ends past 6 ms";
}

TEST_F(StickerStackUpdate, ChangedAndRescaledNotesAreLaidOutPastTheBudget) {
  world.insert_resource(renderer::ViewResource{0.0f, 0.0f, 2000.0f, 2000.0f, 1.0f});
  for (int i = 0; i < 20; ++i) (void)laid_out_note(world, 10.0f * static_cast<float>(i), 0.0f);
  flags.show_authors = true;
  // An author with labels switched on means the note itself has to change, not just wait for
  // layout, and such notes are not put off.
  const Entity authored = laid_out_note(world, 0.0f, 0.0f);
  (void)world.insert_component(authored, StickerAuthor{"u", "Автор"});
  const Entity rescaled = laid_out_note(world, 0.0f, 0.0f);
  (void)world.insert_component(rescaled, core::Geometry{core::Geometry::rect, {160.0f, 180.0f, 0.0f}});
  // The scale of 2 no longer fits how the box was set up, so the text has to be redone at once,
  // whatever the budget says.
  world.get_mut<core::Transform>(rescaled)->scale = {2.0f, 2.0f};
  // Far outside the view and rescaled: the need to rework a note outranks visibility as well as
  // time.
  const Entity far_away = laid_out_note(world, 90000.0f, 0.0f);
  world.get_mut<core::Transform>(far_away)->scale = {2.0f, 2.0f};
  (void)world.insert_component(far_away, core::Geometry{core::Geometry::rect, {160.0f, 180.0f, 0.0f}});
  run();
  EXPECT_EQ(laid_out.size(), 10u) << "seven within the budget, then the labelled, the rescaled and the far one";
  // The forced notes were created after the 20 waiting ones, so their place at the end shows that
  // they were reached after the budget had run out.
  const std::vector<Entity> last(laid_out.end() - 3, laid_out.end());
  EXPECT_EQ(last, (std::vector<Entity>{authored, rescaled, far_away}));
}

TEST_F(StickerStackUpdate, NotesOutOfViewWaitForTheirLayout) {
  world.insert_resource(renderer::ViewResource{0.0f, 0.0f, 500.0f, 500.0f, 1.0f});
  // One note is in view; the other two are far out along x and along y, so both axes are tested.
  const Entity near = laid_out_note(world, 0.0f, 0.0f);
  (void)laid_out_note(world, 50000.0f, 0.0f);
  (void)laid_out_note(world, 0.0f, -50000.0f);
  run();
  EXPECT_EQ(laid_out, (std::vector<Entity>{near}));
}

TEST_F(StickerStackUpdate, WithoutAViewEveryNoteCountsAsVisible) {
  (void)laid_out_note(world, 0.0f, 0.0f);
  (void)laid_out_note(world, 50000.0f, 0.0f);
  // Two layouts cost 2 ms, well within the budget, so a missing one could only be due to
  // visibility.
  run();
  EXPECT_EQ(laid_out.size(), 2u);
}

TEST_F(StickerStackUpdate, OnlyChangedNotesAndStacksAreVisitedOutsideARefresh) {
  const Entity first = laid_out_note(world, 0.0f, 0.0f);
  const Entity second = laid_out_note(world, 0.0f, 0.0f);
  settle();
  laid_out.clear();
  world.get_mut<TextBoxContent>(second)->layout_dirty = true;
  // The handle from get_mut does not count as a change here; the system learns of it through this
  // mark, so code that writes a component must mark it too.
  world.changes.mark_changed<TextBoxContent>(second);
  world.get_mut<TextBoxContent>(first)->layout_dirty = true;  // not marked: not visited
  run();
  EXPECT_EQ(laid_out, (std::vector<Entity>{second}));
}

TEST_F(StickerStackUpdate, TurningAuthorsOffDespawnsEveryLabel) {
  // The layout callback does nothing, as only labels and reserved space matter here.
  StickerSheetRenderer renderer([](core::WorldContext&, Entity) {});
  std::vector<Entity> notes;
  for (int i = 0; i < 3; ++i) {
    const Entity note = laid_out_note(world, 0.0f, 0.0f);
    (void)world.insert_component(note, StickerAuthor{"u", "Автор"});
    (void)world.insert_component(note, StickerReactionLink{});
    notes.push_back(note);
  }
  renderer.configure(nlohmann::json{{"showAuthors", true}});
  renderer.update_world(world, {});
  for (const Entity note : notes) ASSERT_TRUE(world.get<StickerAuthorLink>(note)->label);
  // With the change list empty, the notes can be reached in the next update only through the
  // refresh that the setting asks for.
  world.changes.clear();

  renderer.configure(nlohmann::json{{"showAuthors", false}});
  EXPECT_TRUE(renderer.full_refresh());
  renderer.update_world(world, {});
  EXPECT_FALSE(renderer.full_refresh());
  for (const Entity note : notes) {
    EXPECT_EQ(world.get<StickerAuthorLink>(note)->label, std::nullopt);
    // The room kept for the author line must go with the label, in the reaction link as well as in
    // the text box, or the note's text would stay squeezed.
    EXPECT_FLOAT_EQ(world.get<StickerReactionLink>(note)->author_reserve, 0.0f);
    EXPECT_FLOAT_EQ(world.get<TextBoxContent>(note)->reserved_bottom, 0.0f);
  }
  // Searches the whole world, because a label that was only unlinked would pass the checks above.
  for (auto [entity, marker] : world.query<const StickerAuthorLabel>()) {
    (void)marker;
    ADD_FAILURE() << "a label is left";
  }
}

// ---- The renderer's settings and hover ----

TEST(StickerSheetRendererFlags, OnlyAChangedShowAuthorsAsksForARefresh) {
  StickerSheetRenderer renderer;
  EXPECT_TRUE(renderer.full_refresh()) << "a new renderer visits everything first";
  EXPECT_FALSE(renderer.show_authors());
  // Reset by hand, as a new renderer starts with the request set and would hide whether configure
  // raised it.
  renderer.flags.full_refresh = false;
  // Four settings that must change nothing: the value already held, a number in place of a
  // boolean, an unrelated key and a value that is not an object.
  for (const nlohmann::json& settings : {nlohmann::json{{"showAuthors", false}}, nlohmann::json{{"showAuthors", 1}},
                                         nlohmann::json{{"other", true}}, nlohmann::json::array()}) {
    renderer.configure(settings);
    EXPECT_FALSE(renderer.full_refresh()) << settings.dump();
  }
  renderer.configure(nlohmann::json{{"showAuthors", true}});
  EXPECT_TRUE(renderer.show_authors());
  EXPECT_TRUE(renderer.full_refresh());
}

TEST(StickerSheetRendererFlags, AHoverTheUpdateHasNotSeenKeepsItRunning) {
  core::WorldContext world;
  StickerSheetRenderer renderer;
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  // Uses up the first refresh, so the flag is false before the hover arrives.
  renderer.update_world(world, {});
  EXPECT_FALSE(renderer.keep_animating());
  renderer::FrameContext frame;
  std::vector<renderer::DrawItem> items;
  hover(world, stack);
  // The hover is set after the update, so prepare is the first to notice that it differs from the
  // one last seen. It can only ask for another frame; the progress itself moves in the next
  // update_world.
  renderer.prepare(world, {}, frame, items);
  EXPECT_TRUE(renderer.keep_animating()) << "the next frame runs the update";
  renderer.update_world(world, {});
  EXPECT_GT(world.get<StickerStackAnimation>(stack)->progress, 0.0f);
}

TEST(StickerSheetRendererFlags, TheRendererOwnsNotesAndStacksAndWatchesTheirTypes) {
  core::WorldContext world;
  StickerSheetRenderer renderer;
  const Entity stack = spawn_stack(world, 176.0f, 176.0f);
  const Entity other = world.spawn();
  EXPECT_EQ(renderer.name(), "sticker");
  EXPECT_TRUE(renderer.owns(world, stack));
  EXPECT_FALSE(renderer.owns(world, other));
  // Compares addresses, not contents: the renderer has to hand out the shared list itself, so the
  // two cannot drift apart.
  EXPECT_EQ(renderer.watched_components().data(), watched_sticker_types().data());
}

}  // namespace
}  // namespace quillmere::plugins::sticker
