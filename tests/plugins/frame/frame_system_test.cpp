// The frame system on a world of its own: how much of a box lies in a frame, which elements become members,
// how titles are laid out for the frame and the zoom, and how a title text changed outside typing becomes one
// history action.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame_fixture.hpp"
#include "geometry/frame_membership.hpp"
#include "model/frame_title.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/fixed_screen_size.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/preview_parent_only.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/pending_component_edits.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "system/frame_system.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using core::Rect;
using nlohmann::json;
using testing::FrameWorld;

// The overlap is divided by the element's area, not the frame's: an element of 300 × 300 over a
// frame of 100 × 100 gives 10000 / 90000 = 1/9. A box without area gives 0 instead of a division
// by zero.
TEST(FrameOverlap, IsTheFractionOfTheElementInsideTheFrame) {
  struct Case {
    const char* name;
    Rect element;
    Rect frame;
    float expected;
  };
  const Rect frame{0, 0, 100, 100};
  const Case cases[] = {
      {"apart on x", {200, 0, 300, 100}, frame, 0.0f},
      {"apart on y", {0, 200, 100, 300}, frame, 0.0f},
      {"touching edges", {100, 0, 200, 100}, frame, 0.0f},
      {"no width", {50, 10, 50, 90}, frame, 0.0f},
      {"no height", {10, 50, 90, 50}, frame, 0.0f},
      {"inside", {10, 10, 60, 60}, frame, 1.0f},
      {"half across the right edge", {50, 0, 150, 100}, frame, 0.5f},
      {"a quarter over a corner", {50, 50, 150, 150}, frame, 0.25f},
      {"covering the frame", {-100, -100, 200, 200}, frame, 1.0f / 9.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(frame_overlap(c.element, c.frame), c.expected) << c.name;
}

// The grid over the frame boxes answers what a look at every frame answers, over random boards: frames
// nested, overlapping, huge, empty and not finite, elements small, large, on cell edges and not finite, with
// and without a current frame.
TEST(FrameBoxesGrid, JudgesAsEveryFrameWouldOverRandomBoards) {
  // Fixed seeds make a failing board repeatable with the same standard library, and the trace
  // names the seed.
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Gives a whole number from 0 to n - 1, so pick(n) == 0 is a chance of one in n and the result
    // can index a list of n entries.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto real = [&](float from, float to) { return std::uniform_real_distribution<float>(from, to)(random); };
    // A box at a random place: mostly frame-sized, now and then tiny, huge, empty or not finite; now and then
    // on whole numbers, where cell edges fall.
    const auto random_box = [&](float typical) {
      // One coordinate in five is rounded to a multiple of 100, each axis on its own, so that
      // edges coincide more often than random floats would allow.
      const float x = pick(5) == 0 ? std::round(real(-3000, 3000) / 100) * 100 : real(-3000, 3000);
      const float y = pick(5) == 0 ? std::round(real(-3000, 3000) / 100) * 100 : real(-3000, 3000);
      float w = real(0.2f, 2.0f) * typical;
      float h = real(0.2f, 2.0f) * typical;
      // Five of the twelve outcomes give an odd box and the other seven keep the typical size. The
      // infinite width makes max_x infinite, while the last odd case returns early with a NaN left
      // edge.
      switch (pick(12)) {
        case 0: w = h = 0.01f; break;
        case 1: w = h = 20000; break;
        case 2: w = 0; break;
        case 3: w = std::numeric_limits<float>::infinity(); break;
        case 4: return Rect{std::nanf(""), y, x + w, y + h};
        default: break;
      }
      return Rect{x, y, x + w, y + h};
    };
    // The same frames go into the grid and into a plain list in the same order, so both sides of
    // the comparison also face the same ties.
    FrameBoxes grid;
    std::vector<FrameBox> all;
    const int frames = 1 + pick(60);
    for (int i = 0; i < frames; ++i) {
      const Entity frame = Entity::from_parts(static_cast<std::uint32_t>(i + 1), 1);
      // Some frames stand inside others.
      Rect box = random_box(800);
      // About one later frame in four is placed 10 units in from the corner of an earlier one, at
      // 190 × 140. It lies wholly inside only if the outer box is large enough, and a NaN edge is
      // carried over.
      if (!all.empty() && pick(4) == 0) {
        const Rect& outer = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))].box;
        box = Rect{outer.min_x + 10, outer.min_y + 10, outer.min_x + 200, outer.min_y + 150};
      }
      all.push_back(FrameBox{frame, box});
      grid.add(frame, box);
    }
    // The index is built after the last add and before the first lookup; frames added later would
    // not be part of what it was built from.
    grid.index();
    for (int n = 0; n < 2000; ++n) {
      const Rect element = random_box(pick(3) == 0 ? 800 : 120);
      std::optional<Entity> current;
      // In about half the lookups the element already belongs to some frame, often one far away,
      // so both keeping and leaving a current frame are compared.
      if (pick(2) == 0) current = all[static_cast<std::size_t>(pick(frames))].frame;
      // find_frame_for_box walks the plain list and serves as the reference. The message prints
      // the element's box, since the entity handles alone would not show which shape went wrong.
      ASSERT_EQ(grid.frame_for(element, current), find_frame_for_box(element, all, current))
          << n << ": " << element.min_x << "," << element.min_y << " " << element.max_x << "," << element.max_y;
    }
  }
}

// A world with frames and box elements, and the system that runs over it.
class FrameSystemWorld : public FrameWorld {
 protected:
  // x and y are the frame's centre: frame_at(200, 0, 400, 400) spans x from 0 to 400.
  Entity frame_at(float x, float y, float w, float h, const std::string& title = "Frame") {
    return create(json{{"type", "frame"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"title", title}});
  }

  // An element centred at (x, y).
  Entity box(float x, float y, float w, float h) {
    const Entity entity = world.spawn();
    core::Transform transform;
    transform.position = {x, y};
    (void)world.insert_component(entity, transform);
    (void)world.insert_component(entity, core::BoundingBox{{-w / 2, -h / 2}, {w / 2, h / 2}});
    return entity;
  }

  // The position is written in place, so the change is marked by hand for the next run to find.
  void move(Entity entity, float x, float y) {
    world.get_mut<core::Transform>(entity)->position = {x, y};
    world.changes.mark_changed<core::Transform>(entity);
  }

  void set_zoom(float zoom) { world.insert_resource(core::ViewZoom{zoom}); }

  // One frame of the board: the system runs, then the frame's changes are forgotten as the renderer does.
  void run() {
    // The marks are cleared only after the system has read them. The test that asserts on the
    // marks calls system.run directly, as they would be gone after this helper.
    system.run(world, nullptr);
    world.changes.clear();
  }

  // Membership is the FrameContent component; an element without it belongs to no frame. Following
  // is kept separately in Follower, so tests check both.
  std::optional<Entity> member_of(Entity entity) const {
    const auto content = world.get<FrameContent>(entity);
    if (!content) return std::nullopt;
    return content->frame;
  }

  std::optional<Entity> leader_of(Entity entity) const {
    const auto follower = world.get<core::Follower>(entity);
    if (!follower) return std::nullopt;
    return follower->leader;
  }

  // Returns a copy of the list, empty while the resource does not exist. The helpers here never
  // drain it, so counts add up over the runs of a test.
  std::vector<json> pending_actions() const {
    const auto* pending = world.resource<core::PendingCommitActions>();
    return pending ? pending->actions : std::vector<json>{};
  }

  // Replaces the blocks as an edit from outside would and then marks the content changed. The
  // title must already have its text box, because the result of ct_content is used unchecked.
  void set_title_text(Entity title, const std::string& text) {
    ct_content(title)->blocks = text_blocks_from_lines(text);
    core::text::mark_text_box_content_changed(world, title);
  }

  core::RefMut<core::text::TextBoxContent> ct_content(Entity title) {
    return core::text::text_box_content_mut(world, title);
  }

  // One system lasts for the whole test, because its known frames, last zoom and pass count carry
  // over from run to run.
  FrameSystem system;
};

// ---- Membership ----

TEST_F(FrameSystemWorld, MoreThanHalfInsideJoinsAndHalfDoesNot) {
  const Entity frame = frame_at(0, 0, 200, 200);
  const Entity half = box(100, 0, 100, 100);  // x from 50 to 150: half inside
  // Starts clear of the frame, so it has to join through a later move instead of at its first
  // judging.
  const Entity more = box(0, 300, 100, 100);
  run();
  move(more, 99, 0);  // x from 49 to 149: 0.51 inside
  run();
  EXPECT_EQ(member_of(half), std::nullopt);
  EXPECT_EQ(leader_of(half), std::nullopt);
  EXPECT_EQ(member_of(more), frame);
  EXPECT_EQ(leader_of(more), frame);
}

// A current frame is kept while more than half of the element is inside it, even if another covers
// more. This hysteresis stops elements from switching frames while they move across an overlap.
TEST_F(FrameSystemWorld, AMemberStaysWhileMoreThanHalfInsideAlthoughAnotherFrameCoversMore) {
  const Entity first = frame_at(0, 0, 200, 200);      // x from -100 to 100
  const Entity second = frame_at(200, 0, 400, 400);   // x from 0 to 400
  const Entity member = box(0, 0, 100, 100);          // wholly in the first, half in the second
  run();
  ASSERT_EQ(member_of(member), first);
  move(member, 90, 0);  // 0.6 in the first, wholly in the second
  run();
  EXPECT_EQ(member_of(member), first);
  const Entity newcomer = box(90, 0, 100, 100);
  run();
  EXPECT_EQ(member_of(newcomer), second) << "without a frame yet it takes the one covering most";
  // Now x runs from 100 to 200, only touching the first frame's edge, so the hold of the current
  // frame ends and the best cover decides.
  move(member, 150, 0);  // none in the first
  run();
  EXPECT_EQ(member_of(member), second);
  EXPECT_EQ(leader_of(member), second);
}

// The element spans x from -50 to 50 and each frame covers 80 of those 100 units, so cover cannot
// decide and the frame created first wins.
TEST_F(FrameSystemWorld, EqualCoverByTwoFramesGivesTheFirstFrame) {
  const Entity first = frame_at(-235, 0, 530, 400);  // x from -500 to 30
  frame_at(235, 0, 530, 400);                         // x from -30 to 500
  const Entity element = box(0, 0, 100, 100);         // 0.8 in each
  run();
  EXPECT_EQ(member_of(element), first);
}

// Both boxes lie in the middle of the frame, but without area their overlap counts as 0, which is
// never more than half.
TEST_F(FrameSystemWorld, AnEmptyBoxNeverJoins) {
  frame_at(0, 0, 400, 400);
  const Entity line = box(0, 0, 0, 100);
  const Entity flat = box(0, 0, 100, 0);
  run();
  EXPECT_EQ(member_of(line), std::nullopt);
  EXPECT_EQ(member_of(flat), std::nullopt);
}

TEST_F(FrameSystemWorld, AConnectorBetweenMembersOfOneFrameJoinsItWhateverItsBox) {
  const Entity first = frame_at(0, 0, 400, 400);
  const Entity second = frame_at(1000, 0, 400, 400);
  const Entity a = box(-100, 0, 50, 50);
  const Entity b = box(100, 0, 50, 50);
  const Entity c = box(1000, 0, 50, 50);
  const auto connector = [&](Entity from, Entity to) {
    // Spans y from 150 to 1050 while the frames end at 200, so only 50 of 900 units are inside. By
    // its box alone it would never join.
    const Entity entity = box(0, 600, 200, 900);  // mostly below the frames
    line_element::LineBinding binding;
    binding.start = line_element::BindingEndpoint{.target_snapshot = {}, .target = from};
    binding.end = line_element::BindingEndpoint{.target_snapshot = {}, .target = to};
    (void)world.insert_component(entity, binding);
    return entity;
  };
  // The connectors exist before the first run, so the system must settle the members at their ends
  // and the connectors themselves in one run.
  const Entity inside = connector(a, b);
  const Entity across = connector(a, c);
  run();
  EXPECT_EQ(member_of(inside), first);
  EXPECT_EQ(member_of(across), std::nullopt) << "bound into two frames, judged by its own box";
  EXPECT_EQ(member_of(c), second);
}

// Joining a group takes away both the membership and the following. From then on the group's own
// box is judged, here 100 × 100 and wholly inside, so the frame holds the group and not its parts.
TEST_F(FrameSystemWorld, AGroupMemberLeavesItsFrameAndTheGroupIsJudged) {
  const Entity frame = frame_at(0, 0, 400, 400);
  const Entity element = box(0, 0, 50, 50);
  run();
  ASSERT_EQ(member_of(element), frame);
  const Entity group = box(0, 0, 100, 100);
  (void)world.insert_component(group, core::Group{});
  (void)world.insert_component(element, core::GroupMember{group});
  run();
  EXPECT_EQ(member_of(element), std::nullopt);
  EXPECT_EQ(leader_of(element), std::nullopt);
  EXPECT_EQ(member_of(group), frame);
}

// By its box alone each of these could qualify: the inner frame and the child lie wholly inside
// the outer one. They are left out for what they are, a frame, a title or a part with a Parent.
TEST_F(FrameSystemWorld, FramesTitlesAndChildPartsNeverJoin) {
  const Entity outer = frame_at(0, 0, 1000, 1000);
  const Entity inner = frame_at(0, 0, 100, 100);
  const Entity child = box(0, 0, 20, 20);
  (void)world.insert_component(child, core::Parent{inner});
  run();
  EXPECT_EQ(member_of(inner), std::nullopt);
  EXPECT_EQ(member_of(title_of(inner)), std::nullopt);
  EXPECT_EQ(member_of(title_of(outer)), std::nullopt);
  EXPECT_EQ(member_of(child), std::nullopt);
  EXPECT_EQ(leader_of(inner), std::nullopt);
}

// Counts passes instead of results, since skipped work would not show in the components. The
// element's move marks a change, yet without a frame on the board it causes no pass.
TEST_F(FrameSystemWorld, WithoutFramesNoMembershipPassRuns) {
  const Entity element = box(0, 0, 50, 50);
  run();
  move(element, 10, 10);
  run();
  EXPECT_EQ(system.membership_passes(), 0u);
  frame_at(0, 0, 400, 400);
  run();
  EXPECT_EQ(system.membership_passes(), 1u);
  run();
  EXPECT_EQ(system.membership_passes(), 1u) << "a quiet board gets no pass";
}

// ---- Title layout ----

TEST_F(FrameSystemWorld, ZoomingInLaysEveryFrameOutAgainAtTheTitlesScreenSize) {
  set_zoom(1.0f);
  const Entity a = frame_at(0, 0, 200, 100);
  const Entity b = frame_at(500, 0, 300, 300);
  run();
  // Only the zoom changes between the two runs, so both frames must be laid out again without a
  // change of their own.
  set_zoom(2.0f);
  run();
  EXPECT_FLOAT_EQ(system.last_zoom(), 2.0f);
  for (const auto& [frame, w, h] : {std::tuple{a, 200.0f, 100.0f}, std::tuple{b, 300.0f, 300.0f}}) {
    const Entity title = title_of(frame);
    const auto transform = world.get<core::Transform>(title);
    ASSERT_TRUE(transform);
    EXPECT_EQ(transform->scale, (core::Vec2{0.5f, 0.5f}));
    // At zoom 2 the title is scaled by 0.5, so its height of 40 takes 20 board units above the
    // frame. For the first frame that gives y = -50 - 20 = -70.
    EXPECT_EQ(transform->position, (core::Vec2{-w / 2, -h / 2 - 20.0f}));
    const auto bounds = world.get<core::BoundingBox>(title);
    EXPECT_EQ(bounds->min, (core::Vec2{0, 0}));
    EXPECT_EQ(bounds->max, (core::Vec2{2 * w, 40.0f}));
    const auto content = core::text::text_box_content(world, title);
    // The width is kept in the title's own units: 400 at scale 0.5 covers the frame's 200.
    EXPECT_FLOAT_EQ(content->width, 2 * w);
    EXPECT_FLOAT_EQ(content->font_size, 13.0f);
    EXPECT_EQ(content->height, 40.0f);
    EXPECT_TRUE(content->single_line);
    EXPECT_TRUE(world.world.has<core::FixedScreenSize>(title));
    EXPECT_TRUE(world.world.has<core::PreviewParentOnly>(title));
    EXPECT_EQ(world.get<core::Parent>(title)->entity, frame);
  }
  // Calls the system directly, because run() would clear the marks that are checked next. The run
  // before it has left them clean.
  system.run(world, nullptr);
  EXPECT_TRUE(world.changes.is_clean()) << "a second run marks nothing";
}

TEST_F(FrameSystemWorld, ATitleCancelsTheFramesScale) {
  const Entity frame = frame_at(0, 0, 200, 100);
  world.get_mut<core::Transform>(frame)->scale = {2.0f, 0.5f};
  set_zoom(1.0f);
  run();
  const auto transform = world.get<core::Transform>(title_of(frame));
  EXPECT_EQ(transform->scale, (core::Vec2{0.5f, 2.0f}));
  EXPECT_EQ(transform->position, (core::Vec2{-100.0f, -50.0f - 40.0f}));
  EXPECT_FLOAT_EQ(core::text::text_box_content(world, title_of(frame))->width, 400.0f);
}

TEST_F(FrameSystemWorld, AFrameWithoutTitleGetsOneLaidOutInItsFirstRun) {
  set_zoom(2.0f);
  // Built from bare components instead of through the factory, so it starts without a title or an
  // outline and the system has to supply both.
  const Entity frame = world.spawn();
  (void)world.insert_component(frame, Frame{});
  (void)world.insert_component(frame, core::Transform{});
  (void)world.insert_component(frame, core::BoundingBox{{-100, -50}, {100, 50}});
  system.run(world, nullptr);
  EXPECT_TRUE(system.known_frames().contains(frame));
  const Entity title = title_of(frame);
  EXPECT_EQ(titles_of(frame), 1);
  EXPECT_EQ(world.get<core::Transform>(title)->scale, (core::Vec2{0.5f, 0.5f}));
  EXPECT_EQ(world.get<core::BoundingBox>(title)->max, (core::Vec2{400.0f, 40.0f}));
  EXPECT_TRUE(world.world.has<core::PolylineGeometry>(frame)) << "the outline is made too";
  run();
  run();
  EXPECT_EQ(titles_of(frame), 1) << "offered once";
}

// The outline starts at the top-left corner, now (-150, -50). The title follows with the new width
// of 300 and stands 40 above that corner, at y = -90.
TEST_F(FrameSystemWorld, AResizedFrameGetsItsOutlineAndTitleWidth) {
  const Entity frame = frame_at(0, 0, 200, 100);
  run();
  *world.get_mut<core::BoundingBox>(frame) = core::BoundingBox{{-150, -50}, {150, 50}};
  world.changes.mark_changed<core::BoundingBox>(frame);
  run();
  EXPECT_EQ(world.get<core::PolylineGeometry>(frame)->points.front(), (core::Vec2{-150, -50}));
  EXPECT_FLOAT_EQ(core::text::text_box_content(world, title_of(frame))->width, 300.0f);
  EXPECT_EQ(world.get<core::Transform>(title_of(frame))->position, (core::Vec2{-150, -90}));
}

// ---- Title text back into the frame ----

TEST_F(FrameSystemWorld, ATitleTextSetOutsideEditingIsOneActionWhoseInverseRestoresBoth) {
  const Entity frame = frame_at(0, 0, 200, 100, "Old");
  run();
  const Entity title = title_of(frame);
  // The text box is changed first and the frame still says "Old". The run copies the text into the
  // frame and queues the action, which is how an edit from outside reaches the history.
  set_title_text(title, "New");
  run();
  EXPECT_EQ(frame_of(frame).title, "New");
  const auto actions = pending_actions();
  ASSERT_EQ(actions.size(), 1u);
  ASSERT_EQ(actions[0]["forward"].size(), 1u);
  ASSERT_EQ(actions[0]["inverse"].size(), 1u);
  const json& forward = actions[0]["forward"][0];
  const json& inverse = actions[0]["inverse"][0];
  EXPECT_EQ(forward["type"], "set_component");
  EXPECT_EQ(forward["entity"], frame.to_bits());
  EXPECT_EQ(forward["component"]["title"], "New");
  EXPECT_EQ(inverse["component"]["title"], "Old");
  // Each command carries the whole frame component and not just the title, so the other fields
  // must agree in both directions or an undo would change them too.
  EXPECT_EQ(inverse["component"]["width"], forward["component"]["width"]);

  // Undo goes the other way, from the frame's JSON to the title's text. If the system took that
  // text for a new edit, undoing would queue another action; the count staying at 1 rules this
  // out.
  update(frame, inverse["component"]);
  run();
  EXPECT_EQ(frame_of(frame).title, "Old");
  EXPECT_EQ(title_text(title), "Old");
  EXPECT_EQ(pending_actions().size(), 1u) << "restoring gives no further action";
}

TEST_F(FrameSystemWorld, TheSameTextOrATitleStillBeingTypedGivesNoAction) {
  const Entity frame = frame_at(0, 0, 200, 100, "Same");
  run();
  const Entity title = title_of(frame);
  set_title_text(title, "Same");
  run();
  EXPECT_TRUE(pending_actions().empty());

  // While is_editing is set, the text box may differ from the frame: the run neither copies the
  // text nor queues an action.
  ct_content(title)->is_editing = true;
  set_title_text(title, "Typing");
  run();
  EXPECT_TRUE(pending_actions().empty());
  EXPECT_EQ(frame_of(frame).title, "Same");

  ct_content(title)->is_editing = false;
  // An edit recorded as pending holds the system back even after typing has ended; otherwise the
  // same change would enter the history twice. The frame keeps its old title until that edit is
  // committed.
  core::record_component_edit(world, title, json::object(), json::object());
  set_title_text(title, "Typed");
  run();
  EXPECT_TRUE(pending_actions().empty()) << "the host commits a pending edit itself";
  EXPECT_EQ(frame_of(frame).title, "Same");
}

// ---- Mends ----

TEST_F(FrameSystemWorld, ADespawnedFrameLeavesTheKnownSet) {
  const Entity kept = frame_at(0, 0, 200, 100);
  const Entity gone = frame_at(500, 0, 200, 100);
  run();
  ASSERT_TRUE(system.known_frames().contains(gone));
  world.despawn(gone);
  run();
  EXPECT_FALSE(system.known_frames().contains(gone));
  EXPECT_TRUE(system.known_frames().contains(kept));
}

// Leaving a frame removes the Follower only if it still points to that frame. The element has been
// given another leader and keeps it, while the plain one loses its Follower.
TEST_F(FrameSystemWorld, AFollowerPointedElsewhereSurvivesLeavingTheFrame) {
  const Entity frame = frame_at(0, 0, 400, 400);
  const Entity leader = box(2000, 0, 10, 10);
  const Entity element = box(0, 0, 50, 50);
  const Entity plain = box(50, 0, 50, 50);
  run();
  ASSERT_EQ(member_of(element), frame);
  (void)world.insert_component(element, core::Follower{leader});
  move(element, 1000, 0);
  move(plain, 1000, 100);
  run();
  EXPECT_EQ(member_of(element), std::nullopt);
  EXPECT_EQ(leader_of(element), leader);
  EXPECT_EQ(leader_of(plain), std::nullopt) << "one still following the frame stops";
}

}  // namespace
}  // namespace quillmere::plugins::frame
