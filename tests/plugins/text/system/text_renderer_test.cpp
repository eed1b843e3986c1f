// The text renderer's per-frame pass: scroll requests, the owner filter, the frame budget and queueing of
// changed boxes, the caret blink and the font preload, on a manual world clock with font doubles.

#include "system/text_renderer.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fonts/published_store.hpp"
#include "fonts/synthetic_font.hpp"
#include "log_capture.hpp"
#include "plugins/text/editing/editing_fixture.hpp"
#include "plugins/text/layout/layout_fixture.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/text_owner_mask.hpp"
#include "quillmere/core/components/text_present.hpp"
#include "quillmere/core/components/text_scroll_request.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace {

using namespace text_test;
namespace pt = quillmere::plugins::text;
namespace core = quillmere::core;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every metrics lookup of a layout costs the given time on the world's clock.
class SlowFont : public kavelo::testing::SyntheticFont {
 public:
  // Keeps a reference to the clock, so the clock must outlive the font. It has to be the world's
  // own clock, or the time spent here wouldn't show in the pass's measurement.
  explicit SlowFont(quillmere::utils::ManualClock& clock) : clock_(clock) {}
  // Can advance the clock although the method is const, because constness covers the reference
  // member and not the object it refers to.
  pt::FontMetrics font_metrics_for(std::string_view id, bool bold, bool italic) const override {
    clock_.advance(cost);
    return SyntheticFont::font_metrics_for(id, bold, italic);
  }
  // Costs time separately from the metrics lookups, so a test can make the preload slow without
  // slowing layouts.
  void request_font(std::string_view id) override {
    clock_.advance(request_cost);
    SyntheticFont::request_font(id);
  }
  // Public so that a test can set it after construction. Time moves only by these amounts, which
  // keeps the budget tests independent of the machine's speed.
  std::chrono::microseconds cost{500};
  std::chrono::microseconds request_cost{0};

 private:
  quillmere::utils::ManualClock& clock_;
};

// Fixture for whole passes: a test places boxes and a view, runs the pass, and calls end_frame()
// before the next one. Without that call, the changes of one frame would be seen again in the
// following one.
class TextSyncPass : public TextBoxWorld {
 protected:
  // A 100-wide text box at (x, y) with a box of 100 × 40.
  core::Entity box_at(float x, float y, const std::string& plain = "hi") {
    const auto entity = spawn_box(kavelo::testing::plain_box(plain, 100.0f));
    core::Transform transform;
    transform.position = {x, y};
    EXPECT_TRUE(world.insert_component(entity, transform));
    // The bounds are set by hand because the pass has to decide whether a box is in view before
    // any layout has measured it.
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {100.0f, 40.0f}}));
    return entity;
  }
  // 640 and 360 are half extents, so the view reaches from -640 to 640 across and from -360 to 360
  // down. insert_resource also serves to replace the view when a test pans.
  void view_at_origin() { world.insert_resource(quillmere::renderer::ViewResource{0.0f, 0.0f, 640.0f, 360.0f, 1.0f}); }
  // The frame's end: what the render runtime does after drawing.
  void end_frame() { world.changes.clear(); }
  // The presence of a layout tells whether the pass reached this box, which holds even for a box
  // with no drawn text.
  bool laid_out(core::Entity entity) const { return box(entity).layout.has_value(); }
  pt::TextRenderer& renderer() { return renderer_; }

  // Declared before the renderer because members are built in this order and destroyed in reverse.
  // The renderer goes on using this font, as tests switch its ready flag between passes.
  kavelo::testing::SyntheticFont font;
  pt::TextRenderer renderer_{font};
};

// ---- Scroll requests ----

struct ScrollCase {
  float scrolled;
  float delta;
  float expected;
};

class ScrollRequests : public TextSyncPass, public ::testing::WithParamInterface<ScrollCase> {};

// A request is applied once: it changes the offset, marks the box, is removed, and its removal is
// logged as a change as well.
TEST_P(ScrollRequests, MoveTheOffsetNeverBelowZeroAndAreConsumed) {
  const auto [scrolled, delta, expected] = GetParam();
  auto content = kavelo::testing::plain_box("a\nb\nc", 100.0f);
  content.scroll_y = scrolled;
  const auto entity = spawn_box(std::move(content));
  ASSERT_TRUE(world.insert_component(entity, core::TextScrollRequest{delta}));
  // Clears the log first, so the pass has to find the request by the component itself and not by
  // this frame's changes.
  end_frame();
  renderer().sync_all_textboxes(world);
  EXPECT_FLOAT_EQ(box(entity).scroll_y, expected);
  EXPECT_FALSE(world.world.has<core::TextScrollRequest>(entity));
  EXPECT_TRUE(world.changes.changed_entities_of<core::TextScrollRequest>().contains(entity));
  EXPECT_TRUE(marked(entity));
  EXPECT_TRUE(laid_out(entity));
}

// 20 - 1000 is held at 0 and 20 + 15 gives 35. A NaN delta must end as 0, since a NaN offset would
// stay NaN in all later sums. There is no upper limit at this point, so an infinite delta leaves
// an infinite offset.
INSTANTIATE_TEST_SUITE_P(Deltas, ScrollRequests,
                         ::testing::Values(ScrollCase{20.0f, -1000.0f, 0.0f}, ScrollCase{20.0f, 15.0f, 35.0f},
                                           ScrollCase{0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                           ScrollCase{5.0f, std::numeric_limits<float>::infinity(),
                                                      std::numeric_limits<float>::infinity()}));

// Requests are handled ahead of anything that needs a font or a text box. Otherwise a request on a
// bare entity, or one made before the fonts arrive, would remain and be applied late.
TEST_F(TextSyncPass, ScrollRequestWithoutTextBoxOrFontsIsStillRemoved) {
  const auto bare = world.spawn();
  ASSERT_TRUE(world.insert_component(bare, core::TextScrollRequest{-5.0f}));
  auto content = kavelo::testing::plain_box("x", 100.0f);
  content.scroll_y = 10.0f;
  const auto entity = spawn_box(std::move(content));
  ASSERT_TRUE(world.insert_component(entity, core::TextScrollRequest{-4.0f}));

  pt::TextRenderer without_fonts;
  without_fonts.sync_all_textboxes(world);
  EXPECT_FALSE(world.world.has<core::TextScrollRequest>(bare));
  EXPECT_FALSE(world.world.has<core::TextScrollRequest>(entity));
  // 10 - 4 = 6: the offset moves even though no layout is possible yet.
  EXPECT_FLOAT_EQ(box(entity).scroll_y, 6.0f);
  EXPECT_FALSE(laid_out(entity));  // nothing to lay it out with yet
  EXPECT_THAT(without_fonts.pending(), ElementsAre(entity));
}

// ---- Queueing ----

TEST_F(TextSyncPass, WithoutFontsAChangedBoxIsQueuedOnceAcrossFrames) {
  // Built without a font, so this renderer depends on a store published in the world, which may
  // come later.
  pt::TextRenderer without_fonts;
  const auto entity = box_at(0, 0);
  for (int frame = 0; frame < 3; ++frame) {
    // Marks the same box in each of three frames; the queue must hold it once, or it would be laid
    // out several times later.
    world.changes.mark_changed<TextBoxContent>(entity);
    without_fonts.sync_all_textboxes(world);
    end_frame();
  }
  EXPECT_THAT(without_fonts.pending(), ElementsAre(entity));
  // Nothing else may cause another frame, so the waiting box itself has to keep them coming until
  // it is drawn.
  EXPECT_TRUE(without_fonts.keep_animating());

  // Once the store is published the queued box is laid out and the frames stop.
  kavelo::testing::publish_synthetic_store(world);
  // The log was cleared at the end of the last frame, so the box is reached through the queue
  // alone.
  without_fonts.sync_all_textboxes(world);
  EXPECT_TRUE(laid_out(entity));
  EXPECT_THAT(without_fonts.pending(), IsEmpty());
  EXPECT_FALSE(without_fonts.keep_animating());
}

// While the default font isn't ready, the pass lays out nothing, but it still queues changed boxes
// in order and runs the caret blink.
TEST_F(TextSyncPass, UnreadyDefaultFontQueuesEveryChangedBoxRequestsItAndStillBlinks) {
  font.ready = false;
  const auto a = box_at(0, 0);
  const auto b = box_at(5000, 0);
  // A box being edited whose caret moved 600 ms ago.
  auto editing = kavelo::testing::plain_box("typing", 100.0f);
  editing.is_editing = true;
  editing.caret_clock = static_cast<double>(clock.now_unix_ms()) - 600.0;
  const auto edited = spawn_box(std::move(editing));
  const auto caret = world.spawn();
  ASSERT_TRUE(world.insert_component(caret, core::LineGeometry{}));
  // The links are made by hand, because without a layout no sync would create a caret to blink.
  TextBoxLinks links;
  links.caret_entity = caret;
  ASSERT_TRUE(world.insert_component(edited, links));

  renderer().sync_all_textboxes(world);
  EXPECT_THAT(renderer().pending(), ElementsAre(a, b, edited));
  // Three boxes wait for the same font, yet it is requested only once in the pass.
  EXPECT_THAT(font.requests, ElementsAre("roboto"));
  EXPECT_FALSE(laid_out(a));
  // 600 ms after the caret last moved is in the dark phase, so the alpha drops to 0 even in a pass
  // that lays out nothing.
  EXPECT_FLOAT_EQ(world.world.get<core::LineGeometry>(caret)->color.a, 0.0f);

  // Ready again: the queue drains in one frame.
  end_frame();
  // The font double sends no signal when it becomes ready; the renderer finds out by asking again
  // in its next pass.
  font.ready = true;
  renderer().sync_all_textboxes(world);
  EXPECT_TRUE(laid_out(a));
  EXPECT_TRUE(laid_out(b));
  EXPECT_THAT(renderer().pending(), IsEmpty());
}

TEST_F(TextSyncPass, OffScreenBoxesAreCappedPerFrameAndTheRestCarriedOver) {
  view_at_origin();
  std::vector<core::Entity> boxes;
  // Starts at 10,000 on both axes, far beyond the view's half extents plus any margin used for
  // visibility, so all 100 boxes count as out of view.
  for (int i = 0; i < 100; ++i) boxes.push_back(box_at(10'000.0f + 200.0f * static_cast<float>(i), 10'000.0f));
  renderer().sync_all_textboxes(world);
  const auto& pass = renderer().last_pass();
  EXPECT_EQ(pass.synced, 64u);
  // 100 - 64 = 36. The font costs no time on the manual clock, so the limit that stops the pass is
  // the count and not the budget.
  EXPECT_EQ(pass.deferred, 36u);
  EXPECT_FALSE(pass.over_time);
  ASSERT_EQ(renderer().pending().size(), 36u);
  // The queue keeps the order of spawning: the first 64 boxes are done and the one with index 64
  // is next.
  EXPECT_EQ(renderer().pending().front(), boxes[64]);
  EXPECT_TRUE(laid_out(boxes[63]));
  EXPECT_FALSE(laid_out(boxes[64]));
  // Boxes out of view wait without asking for frames, but a view change runs the pass for them.
  EXPECT_FALSE(renderer().keep_animating());
  EXPECT_TRUE(renderer().updates_on_view_change());

  // A later pass with the view unchanged has time left for them.
  end_frame();
  // No box changed in this frame. The 36 that remain are taken from the wait and fit under the
  // count of 64.
  renderer().sync_all_textboxes(world);
  EXPECT_TRUE(laid_out(boxes[99]));
  EXPECT_THAT(renderer().pending(), IsEmpty());
  EXPECT_FALSE(renderer().keep_animating());
  EXPECT_FALSE(renderer().updates_on_view_change());
}

// A pass looks only at what changed this frame: boxes waiting out of view cost nothing while the view
// pans elsewhere, and the ones a view change brings into view are laid out in that frame, beyond the
// per-frame count of out-of-view boxes.
TEST_F(TextSyncPass, WaitingBoxesAreLaidOutWhenAViewChangeBringsThemIntoView) {
  view_at_origin();
  std::vector<core::Entity> boxes;
  // Makes a grid of 20 columns and 10 rows, from 50,000 to 52,280 across and from 40,000 to 40,540
  // down, small enough for one view to cover later.
  for (int i = 0; i < 200; ++i) boxes.push_back(box_at(50'000.0f + 120.0f * static_cast<float>(i % 20), 40'000.0f + 60.0f * static_cast<float>(i / 20)));
  renderer().sync_all_textboxes(world);
  ASSERT_EQ(renderer().waiting_count(), 200u - 64u);
  end_frame();

  // Panning elsewhere: nothing is laid out and nothing leaves the wait.
  for (int frame = 1; frame <= 3; ++frame) {
    // The view changes in every one of these frames, and always away from the grid. Unlike a pass
    // with the view at rest, such a pass spends no time on boxes out of view.
    world.insert_resource(quillmere::renderer::ViewResource{-10'000.0f * static_cast<float>(frame), 0.0f, 640.0f, 360.0f, 1.0f});
    renderer().sync_all_textboxes(world);
    EXPECT_EQ(renderer().last_pass().synced, 0u);
    EXPECT_EQ(renderer().waiting_count(), 136u);
    end_frame();
  }

  // The view reaches them: every one of them now in view is laid out at once.
  world.insert_resource(quillmere::renderer::ViewResource{51'200.0f, 40'300.0f, 1400.0f, 800.0f, 1.0f});
  renderer().sync_all_textboxes(world);
  // 136 is more than double the 64 allowed for boxes out of view, which shows that this count
  // doesn't bind visible ones.
  EXPECT_EQ(renderer().last_pass().synced, 136u);
  EXPECT_EQ(renderer().waiting_count(), 0u);
  for (const auto entity : boxes) EXPECT_TRUE(laid_out(entity));
}

// A waiting box that moves is looked up where it went; one that is despawned stops waiting.
TEST_F(TextSyncPass, AWaitingBoxIsFoundWhereItMovedAndForgottenWhenDespawned) {
  view_at_origin();
  // These 64 boxes use up the pass's count for boxes out of view, so the two spawned after them
  // are left waiting.
  for (int i = 0; i < 64; ++i) box_at(90'000.0f, 90'000.0f + 50.0f * static_cast<float>(i));
  const auto moved = box_at(-70'000.0f, 0.0f);
  const auto gone = box_at(-80'000.0f, 0.0f);
  renderer().sync_all_textboxes(world);
  ASSERT_EQ(renderer().waiting_count(), 2u);
  end_frame();

  // Moves the box while it waits. If it were still looked up at -70,000, the view at 30,000
  // further down would miss it.
  ASSERT_TRUE(world.insert_component(moved, core::Transform{{30'000.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
  ASSERT_TRUE(world.despawn(gone));
  // Shows neither the old place nor the new one. Since the view has changed, the pass doesn't use
  // its spare time on the waiting box either, and it stays queued.
  world.insert_resource(quillmere::renderer::ViewResource{100'000.0f, 0.0f, 640.0f, 360.0f, 1.0f});
  renderer().sync_all_textboxes(world);
  end_frame();
  EXPECT_FALSE(laid_out(moved));
  // The despawned box has left the queue without being laid out; only the moved one remains.
  EXPECT_THAT(renderer().pending(), ElementsAre(moved));

  world.insert_resource(quillmere::renderer::ViewResource{30'000.0f, 0.0f, 640.0f, 360.0f, 1.0f});
  renderer().sync_all_textboxes(world);
  EXPECT_TRUE(laid_out(moved));
  EXPECT_EQ(renderer().waiting_count(), 0u);
  // With nothing waiting, a view change alone no longer needs a pass.
  EXPECT_FALSE(renderer().updates_on_view_change());
}

// The budget is the second limit on boxes out of view. Each metrics lookup costs half a
// millisecond here, so time runs out before the count of 64 is reached.
TEST_F(TextSyncPass, ASlowFontStopsTheOffScreenLoopAtTheBudget) {
  SlowFont slow(clock);
  pt::TextRenderer timed(slow);
  view_at_origin();
  std::vector<core::Entity> boxes;
  for (int i = 0; i < 100; ++i) boxes.push_back(box_at(-20'000.0f - 200.0f * static_cast<float>(i), 0.0f));
  timed.sync_all_textboxes(world);
  const auto& pass = timed.last_pass();
  EXPECT_TRUE(pass.over_time);
  // At least one box must be done per pass, or a slow font would keep the queue from ever
  // shrinking.
  EXPECT_GE(pass.synced, 1u);
  EXPECT_LT(pass.synced, 64u);
  // Each box is either laid out or deferred, so none is lost when the loop stops early.
  EXPECT_EQ(pass.synced + pass.deferred, 100u);
  EXPECT_EQ(timed.pending().size(), pass.deferred);
  // The budget is checked before each box, so the pass ends within one box's cost of it.
  EXPECT_LT(pass.elapsed_ms, pt::TextRenderer::frame_budget_ms + 5.0);
}

TEST_F(TextSyncPass, VisibleBoxesIgnoreTheBudgetAndEditedOnesGoFirst) {
  SlowFont slow(clock);
  // Dear enough that the three visible boxes alone use up the budget, which leaves no time for the
  // one out of view.
  slow.cost = std::chrono::milliseconds(3);
  pt::TextRenderer timed(slow);
  view_at_origin();
  const auto plain = box_at(0, 0, "first");
  const auto far = box_at(30'000, 0, "far");
  auto content = kavelo::testing::plain_box("second", 100.0f);
  // Spawned after "first" but being edited, so it must overtake it: the text under the user's
  // hands comes before the rest.
  content.is_editing = true;
  const auto edited = spawn_box(std::move(content));
  ASSERT_TRUE(world.insert_component(edited, core::Transform{}));
  ASSERT_TRUE(world.insert_component(edited, core::BoundingBox{{0.0f, 0.0f}, {100.0f, 40.0f}}));
  const auto visible_too = box_at(100, 100, "third");

  timed.sync_all_textboxes(world);
  EXPECT_TRUE(laid_out(plain));
  EXPECT_TRUE(laid_out(edited));
  EXPECT_TRUE(laid_out(visible_too));
  // Over budget once the visible boxes are done: the off-screen one waits.
  EXPECT_FALSE(laid_out(far));
  EXPECT_THAT(timed.pending(), ElementsAre(far));
  // The edited box was laid out first, so its run entities were spawned before the earlier box's.
  const auto runs_of = [&](core::Entity entity) { return world.world.get<TextBoxLinks>(entity)->run_entities; };
  ASSERT_FALSE(runs_of(edited).empty());
  ASSERT_FALSE(runs_of(plain).empty());
  // Run entities are spawned during layout, so the lower index belongs to the box that was laid
  // out earlier.
  EXPECT_LT(runs_of(edited).front().index, runs_of(plain).front().index);
}

// A name the store doesn't list will not become ready. If the box waited for it, it would stay
// pending and keep asking for frames, so the default font is used instead.
TEST_F(TextSyncPass, AnUnlistedFontIsLaidOutWithTheDefaultAndThePendingListEmpties) {
  kavelo::testing::publish_synthetic_store(world);
  pt::TextRenderer published;
  auto content = kavelo::testing::plain_box("never loads", 100.0f);
  content.font_id = "not-a-listed-font";
  const auto entity = spawn_box(std::move(content));
  published.sync_all_textboxes(world);
  EXPECT_TRUE(laid_out(entity));
  EXPECT_THAT(published.pending(), IsEmpty());
  EXPECT_FALSE(published.keep_animating());
}

// ---- Owner filter ----

TEST_F(TextSyncPass, OwnerFilterDespawnsOthersRunsOnItsTransitionsOnly) {
  const auto mine = box_at(0, 0, "mine");
  const auto theirs = box_at(0, 100, "theirs");
  // Covers an owner component with an empty id, which the filter must treat as nobody's and leave
  // visible.
  const auto nobodys = box_at(0, 200, "nobody");
  const auto child = box_at(0, 300, "child");
  const auto parent = world.spawn();
  ASSERT_TRUE(world.insert_component(mine, core::EntityOwner{"me"}));
  ASSERT_TRUE(world.insert_component(theirs, core::EntityOwner{"them"}));
  ASSERT_TRUE(world.insert_component(nobodys, core::EntityOwner{""}));
  ASSERT_TRUE(world.insert_component(parent, core::EntityOwner{"them"}));
  // The child has no owner of its own; its only tie to an owner is through the parent, which
  // belongs to "them".
  ASSERT_TRUE(world.insert_component(child, core::Parent{parent}));
  // Draws all boxes before the filter exists, so that there are run entities for it to remove.
  renderer().sync_all_textboxes(world);
  end_frame();
  const auto runs_of = [&](core::Entity entity) { return world.world.get<TextBoxLinks>(entity)->run_entities; };
  // A copy, as the filter is about to despawn these entities and the test still needs their ids.
  const auto their_runs = runs_of(theirs);
  ASSERT_FALSE(their_runs.empty());

  world.insert_resource(core::TextOwnerFilter{"me", true});
  renderer().sync_all_textboxes(world);
  EXPECT_TRUE(renderer().owner_filter_applied());
  EXPECT_FALSE(world.world.contains(their_runs.front()));
  EXPECT_FALSE(runs_of(mine).empty());
  EXPECT_FALSE(runs_of(nobodys).empty());
  // Switching the filter on marks every box, including those whose runs stay, so that each is
  // looked at again under the new rule.
  for (const auto entity : {mine, theirs, nobodys, child}) EXPECT_TRUE(marked(entity));

  // Clears the marks of the transition. A pass under the same filter must not set them again, or
  // every frame would lay out all text.
  end_frame();
  renderer().sync_all_textboxes(world);  // unchanged: nothing to do
  for (const auto entity : {mine, theirs, nobodys, child}) EXPECT_FALSE(marked(entity));

  world.resource_mut<core::TextOwnerFilter>()->active = false;
  renderer().sync_all_textboxes(world);
  EXPECT_FALSE(renderer().owner_filter_applied());
  // Switching the filter off is a transition too, and marking the boxes is what lets the removed
  // text be drawn again.
  for (const auto entity : {mine, theirs, nobodys, child}) EXPECT_TRUE(marked(entity));
}

// ---- Caret ----

struct CaretCase {
  double since_ms;
  bool external;
  float start_alpha;
  float expected_alpha;
};

class CaretBlink : public TextSyncPass, public ::testing::WithParamInterface<CaretCase> {};

TEST_P(CaretBlink, FollowsTheCaretClock) {
  const auto [since, external, start_alpha, expected] = GetParam();
  auto content = kavelo::testing::plain_box("x", 100.0f);
  content.is_editing = true;
  content.js_editing = external;
  content.caret_clock = static_cast<double>(clock.now_unix_ms()) - since;
  // Together with end_frame() below, this leaves the pass no layout to do, so a changed alpha can
  // only come from the blink.
  content.layout_dirty = false;
  const auto entity = spawn_box(std::move(content));
  const auto caret = world.spawn();
  core::LineGeometry line;
  line.color.a = start_alpha;
  ASSERT_TRUE(world.insert_component(caret, line));
  TextBoxLinks links;
  links.caret_entity = caret;
  ASSERT_TRUE(world.insert_component(entity, links));
  end_frame();
  renderer().sync_all_textboxes(world);
  EXPECT_FLOAT_EQ(world.world.get<core::LineGeometry>(caret)->color.a, expected);
  // The caret counts as changed only when its alpha really differs; writing an equal value would
  // report a change in every frame.
  EXPECT_EQ(world.changes.changed_entities_of<core::LineGeometry>().contains(caret), start_alpha != expected);
}

// The caret is lit at 100 ms, dark at 600 and lit again at 1100. A clock 50 ms in the future
// counts as lit. In the last case the text is edited externally, so the caret keeps its 1.0 where
// the blink would have made it 0.
INSTANTIATE_TEST_SUITE_P(Times, CaretBlink,
                         ::testing::Values(CaretCase{600.0, false, 1.0f, 0.0f}, CaretCase{1100.0, false, 0.0f, 1.0f},
                                           CaretCase{100.0, false, 1.0f, 1.0f}, CaretCase{-50.0, false, 0.0f, 1.0f},
                                           CaretCase{600.0, true, 1.0f, 1.0f}));

// ---- Preload, readiness and presence ----

TEST_F(TextSyncPass, PreloadRecordsTheFirstNonEmptySetOnce) {
  // An empty change set must not use up the one-time preload, or the fonts of boxes that arrive
  // later would not be recorded.
  renderer().entities_changed(world, {});
  EXPECT_FALSE(renderer().preloaded());

  auto content = kavelo::testing::plain_box("", 100.0f);
  core::text::SpanStyle style;
  // The font is named only in a span's style, so the preload has to look into the blocks and not
  // just at the box's own font.
  style.font_id = "lobster";
  content.blocks = {core::text::Paragraph{{core::text::TextSpan::with_style("fancy", style)}}};
  const auto a = spawn_box(std::move(content));
  const auto b = box_at(0, 0);
  const core::Entity both[] = {a, b};
  renderer().entities_changed(world, both);
  EXPECT_TRUE(renderer().preloaded());
  EXPECT_THAT(renderer().preloaded_fonts(), ElementsAre("lobster", "roboto"));
  // The recorded set holds each font once, but the requests don't: "roboto" is asked for twice.
  // Their order isn't part of the expectation.
  EXPECT_THAT(font.requests, ::testing::UnorderedElementsAre("lobster", "roboto", "roboto"));

  auto other = kavelo::testing::plain_box("", 100.0f);
  other.font_id = "courier";
  const auto c = spawn_box(std::move(other));
  const core::Entity later[] = {c};
  // The set was fixed by the first call, so "courier" doesn't join it and can't hold back
  // readiness later on.
  renderer().entities_changed(world, later);
  EXPECT_THAT(renderer().preloaded_fonts(), ElementsAre("lobster", "roboto"));

  EXPECT_TRUE(renderer().is_world_ready(world));
  // The pair gives the fonts that are ready and the fonts recorded. The readiness is asked anew
  // each time, so it falls to 0 of 2 below when the font double stops being ready.
  EXPECT_EQ(renderer().font_progress(world), (std::pair<std::size_t, std::size_t>{2, 2}));
  font.ready = false;
  EXPECT_FALSE(renderer().is_world_ready(world));
  EXPECT_EQ(renderer().font_progress(world), (std::pair<std::size_t, std::size_t>{0, 2}));
}

TEST_F(TextSyncPass, ReadinessBeforePreloadAndWithoutAStore) {
  pt::TextRenderer without_fonts;
  // A world without text has nothing to wait for. As soon as a box exists, the missing fonts make
  // it not ready.
  EXPECT_TRUE(without_fonts.is_world_ready(world));  // no text at all
  const auto entity = box_at(0, 0);
  EXPECT_FALSE(without_fonts.is_world_ready(world));
  const core::Entity one[] = {entity};
  without_fonts.entities_changed(world, one);  // nothing happens without a store
  EXPECT_FALSE(without_fonts.preloaded());
  // No set has been recorded, so the total is 0 as well; this pair alone doesn't mean that loading
  // is finished.
  EXPECT_EQ(without_fonts.font_progress(world), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST_F(TextSyncPass, AttachingMarksTextPresenceOrAnEmptyPreload) {
  pt::TextRenderer empty_board(font);
  // With no text in the world, attaching settles the preload at once, which makes the world ready
  // without waiting for any font.
  empty_board.init_world(world);
  EXPECT_TRUE(empty_board.preloaded());
  EXPECT_FALSE(world.has_resource<core::TextPresent>());
  EXPECT_TRUE(empty_board.is_world_ready(world));

  box_at(0, 0);
  // With a box present, attaching only records that there is text. The preload itself stays open
  // until entities_changed() names the boxes.
  renderer().init_world(world);
  EXPECT_FALSE(renderer().preloaded());
  EXPECT_TRUE(world.has_resource<core::TextPresent>());
}

// ---- Statistics line ----

TEST_F(TextSyncPass, ASlowPassLogsItsStatisticsInLabelOrder) {
  SlowFont slow(clock);
  slow.cost = std::chrono::milliseconds(2);
  pt::TextRenderer timed(slow);
  const auto shape = world.spawn();
  // The shape has a type but no text box. It isn't counted as dirty and appears only through its
  // label, as child_of:shape.
  ASSERT_TRUE(world.insert_component(shape, core::EntityType{"shape"}));
  const auto label = box_at(0, 0, "label");
  ASSERT_TRUE(world.insert_component(label, core::Parent{shape}));
  const auto text = box_at(0, 100, "text");
  ASSERT_TRUE(world.insert_component(text, core::EntityType{"text"}));
  box_at(0, 200, "loose");

  // Debug is raised for this one target while the rest stays at info. The capture has to exist
  // before the pass runs.
  kavelo::testing::LogCapture capture("info,quillmere_plugin_text::system=debug");
  timed.sync_all_textboxes(world);
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 1u) << timed.last_pass().elapsed_ms;
  // The duration is matched by form only, as it depends on how many metrics lookups a layout
  // makes. The counts are exact: three changed boxes, one with a parent, and one each under the
  // three type labels in sorted order.
  const std::regex line(
      R"(perf text\.sync_all_textboxes took \d+\.\d\dms dirty=3 parented=1 deferred=0 over_time=false )"
      R"(pending_after=0 skipped=0 types=\[child_of:shape=1,text=1,unknown=1\])");
  EXPECT_TRUE(std::regex_match(messages[0], line)) << messages[0];
}

TEST_F(TextSyncPass, ASlowPreloadLogsItsCounts) {
  SlowFont slow(clock);
  // Only requests cost time here. Three are made, two of them for "roboto", so the log must read 3
  // × 3 = 9.00 ms, next to 2 distinct fonts.
  slow.request_cost = std::chrono::milliseconds(3);
  pt::TextRenderer timed(slow);
  auto content = kavelo::testing::plain_box("", 100.0f);
  core::text::SpanStyle style;
  style.font_id = "lobster";
  content.blocks = {core::text::Paragraph{{core::text::TextSpan::with_style("fancy", style)}}};
  const core::Entity boxes[] = {spawn_box(std::move(content)), box_at(0, 0)};
  kavelo::testing::LogCapture capture("info,quillmere_plugin_text::plugin=debug");
  timed.entities_changed(world, boxes);
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(std::regex_match(messages[0], std::regex(R"(perf text\.preload took 9\.00ms entities=2 fonts=2)")))
      << messages[0];
}

// The line needs both conditions at once: a slow pass at info level logs nothing, and neither does
// a fast pass at debug level.
TEST_F(TextSyncPass, NoStatisticsLineUnlessDebugIsOnOrThePassIsSlow) {
  SlowFont slow(clock);
  slow.cost = std::chrono::milliseconds(5);
  pt::TextRenderer timed(slow);
  box_at(0, 0, "slow");
  {
    kavelo::testing::LogCapture capture("info");
    timed.sync_all_textboxes(world);
    // Makes sure that the pass really was slow, so that the empty log is due to the level and not
    // to the duration.
    EXPECT_GE(timed.last_pass().elapsed_ms, pt::TextRenderer::slow_pass_ms);
    EXPECT_THAT(capture.messages(), IsEmpty());
  }
  // Keeps the first box out of the second pass, which should see only the new one. The first
  // capture has ended with its block by then.
  end_frame();
  box_at(0, 100, "fast");
  kavelo::testing::LogCapture capture("debug");
  // Uses the fixture's renderer, whose font takes no time on the manual clock, so the pass stays
  // below the slow limit.
  renderer().sync_all_textboxes(world);
  EXPECT_THAT(capture.messages(), IsEmpty());
}

}  // namespace
