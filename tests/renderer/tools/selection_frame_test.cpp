/*
 * Checks the geometry behind the selection's chrome: which elements a frame takes in, its
 * rectangle, rotation and pivot, and whether it can be rotated. selection_frame settles on a
 * rotation and unites the elements' boxes in axes turned by it, which rotated_bounds_union does
 * for an angle the caller gives. A FrameCache in the interaction state can replace that result for
 * a mixed selection, and a transform override replaces the stored transform. The later tests cover
 * how often behaviours are asked for their answers and how update_selection_chrome writes the
 * frame into the preview items.
 */
#include "quillmere/renderer/tools/selection_frame.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>
#include <numbers>

#include <gtest/gtest.h>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using test::ToolFixture;

// For rectangles that have been through sine and cosine; where the arithmetic is exact, tests
// compare with == instead.
void expect_rect_near(const core::Rect& actual, const core::Rect& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.min_x, expected.min_x, tolerance);
  EXPECT_NEAR(actual.min_y, expected.min_y, tolerance);
  EXPECT_NEAR(actual.max_x, expected.max_x, tolerance);
  EXPECT_NEAR(actual.max_y, expected.max_y, tolerance);
}

TEST(SelectionFrame, RotationOfTwoElements) {
  struct Case {
    const char* name;
    float first, second;
    bool cached;
    float expected;
  };
  // A difference of 0.00008 counts as the same rotation and the first one is used; 0.05 does not,
  // and the frame falls back to 0. The cached 0.25 belongs to neither element, so it can only come
  // from the cache.
  const Case cases[] = {
      {"within tolerance: the first rotation", 0.7f, 0.70008f, false, 0.7f},
      {"mixed: axis-aligned", 0.7f, 0.75f, false, 0.0f},
      {"mixed with a matching cache: the cached rotation", 0.7f, 0.75f, true, 0.25f},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    const auto a = f.box(0, 0, 10, 10, c.first);
    const auto b = f.box(40, 0, 10, 10, c.second);
    if (c.cached) {
      // The cache is keyed by sorted ids, so the order of selection does not matter. The ids are
      // sorted here because nothing says that the first element has the lower one.
      std::vector<std::uint64_t> ids{a.to_bits(), b.to_bits()};
      std::sort(ids.begin(), ids.end());
      set_frame_cache(f.interaction, FrameCache{ids, {1, 2, 3, 4}, 0.25f});
    }
    auto context = f.context();
    const std::vector<core::Entity> list{a, b};
    const auto frame = selection_frame(context, list);
    ASSERT_TRUE(frame) << c.name;
    EXPECT_FLOAT_EQ(frame->rotation, c.expected) << c.name;
    EXPECT_FALSE(frame->pivot) << c.name;
    if (c.cached) {
      // No union of these boxes gives this rectangle, so the cached one was used as it stands.
      EXPECT_EQ(frame->rect, (core::Rect{1, 2, 3, 4})) << c.name;
    }
  }
}

TEST(SelectionFrame, CacheOfOtherElementsIsIgnored) {
  ToolFixture f;
  const auto a = f.box(0, 0, 10, 10, 0.7f);
  const auto b = f.box(40, 0, 10, 10, 0.75f);
  const auto c = f.box(80, 0, 10, 10, 0.0f);
  // The cache holds two ids, as many as the selection, and shares one of them. Only a full match
  // may use it; otherwise the frame would sit where another selection was.
  set_frame_cache(f.interaction, FrameCache{{a.to_bits(), c.to_bits()}, {1, 2, 3, 4}, 0.25f});
  auto context = f.context();
  const std::vector<core::Entity> list{a, b};
  const auto frame = selection_frame(context, list);
  ASSERT_TRUE(frame);
  // Without the cache, 0.7 and 0.75 are a mixed pair, which gives an axis-aligned frame.
  EXPECT_EQ(frame->rotation, 0.0f);
}

TEST(SelectionFrame, SingleElementHasItsPivotAndOwnRotation) {
  ToolFixture f;
  const auto a = f.box(10, 20, 40, 20, 0.5f);
  auto context = f.context();
  const std::vector<core::Entity> list{a};
  const auto frame = selection_frame(context, list);
  ASSERT_TRUE(frame);
  // The rectangle is given in the element's own axes, so it is the plain 40 by 20 box; the
  // rotation is reported separately and the pivot is the centre, (30, 30).
  EXPECT_EQ(frame->rect, (core::Rect{10, 20, 50, 40}));
  EXPECT_FLOAT_EQ(frame->rotation, 0.5f);
  ASSERT_TRUE(frame->pivot);
  EXPECT_EQ(*frame->pivot, (core::Vec2{30, 30}));
  EXPECT_TRUE(frame->rotatable);
}

TEST(SelectionFrame, OverrideWinsOverTheStoredTransform) {
  ToolFixture f;
  const auto a = f.box(0, 0, 10, 10);
  // The override moves the element to x = 100 without touching the stored transform, so the frame
  // must follow what is shown.
  f.interaction.set_transform_override(a, core::Transform{{100, 0}, {1, 1}, 0, 0});
  auto context = f.context();
  const std::vector<core::Entity> list{a};
  EXPECT_EQ(selection_frame(context, list)->rect, (core::Rect{100, 0, 110, 10}));
}

TEST(SelectionFrame, LoneGroupIsFramedByItsMembers) {
  ToolFixture f;
  const auto a = f.box(0, 0, 10, 10);
  const auto b = f.box(30, 20, 10, 10);
  const auto group = f.group_of({a, b});
  auto context = f.context();
  const std::vector<core::Entity> list{group};
  const auto frame = selection_frame(context, list);
  ASSERT_TRUE(frame);
  // The members span x 0 to 40 and y 0 to 30, including the empty space between them.
  EXPECT_EQ(frame->rect, (core::Rect{0, 0, 40, 30}));
}

TEST(SelectionFrame, LinesAloneHaveNoFrame) {
  ToolFixture f;
  // Two ways of being a line: the "line" type, and the marker component on an element that has no
  // shape geometry.
  const auto connector = f.typed_box("line", 0, 0, 10, 10);
  const auto outline = f.box(0, 0, 10, 10);
  (void)f.world.insert_component(outline, core::LineElementNoSelection{});
  auto context = f.context();
  for (const auto entity : {connector, outline}) {
    const std::vector<core::Entity> list{entity};
    EXPECT_FALSE(selection_frame(context, list));
  }
  // A stroked shape keeps its outline on itself under the same marker, and is framed all the same.
  (void)f.world.insert_component(outline, core::Geometry{core::Geometry::rect, {10.0f, 10.0f, 0.0f}});
  const std::vector<core::Entity> shape{outline};
  EXPECT_TRUE(selection_frame(context, shape));
}

TEST(SelectionFrame, ExcludedElementsDropOutUnlessAllAreExcluded) {
  ToolFixture f;
  const auto line_a = f.typed_box("line", -100, -100, 10, 10);
  const auto line_b = f.typed_box("line", 200, 200, 10, 10);
  const auto shape = f.box(0, 0, 20, 10);
  auto context = f.context();

  // The lines lie far outside the shape, so taking either of them in would show at once in the
  // rectangle.
  const std::vector<core::Entity> mixed{line_a, shape, line_b};
  const auto frame = selection_frame(context, mixed);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->rect, (core::Rect{0, 0, 20, 10}));
  // The pivot goes by the elements left after the exclusion, not by the length of the list.
  EXPECT_TRUE(frame->pivot);  // the shape alone

  const auto line_c = f.typed_box("line", 0, 0, 10, 10);
  // With nothing but excluded elements, and more than one of them, the exclusion is lifted: the
  // union runs from -100 to 200 + 10. A line on its own gets no frame.
  const std::vector<core::Entity> lines{line_a, line_b, line_c};
  const auto all = selection_frame(context, lines);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->rect, (core::Rect{-100, -100, 210, 210}));
}

TEST(SelectionFrame, RotatableOnlyWithoutNoRotationAndWithHandles) {
  ToolFixture f;
  const auto a = f.box(0, 0, 10, 10);
  const auto b = f.box(20, 0, 10, 10);
  const auto bare = f.typed_box("nohandles", 40, 0, 10, 10);
  auto context = f.context();
  const std::vector<core::Entity> pair{a, b};
  // Also the baseline for the checks below: the same pair stops being rotatable once one member
  // gets NoRotation.
  EXPECT_TRUE(selection_frame(context, pair)->rotatable);
  const std::vector<core::Entity> single_no_handles{bare};
  EXPECT_FALSE(selection_frame(context, single_no_handles)->rotatable);
  (void)f.world.insert_component(b, core::NoRotation{});
  // One element that must not rotate is enough to block the whole selection.
  EXPECT_FALSE(selection_frame(context, pair)->rotatable);
  const std::vector<core::Entity> single{b};
  EXPECT_FALSE(selection_frame(context, single)->rotatable);
}

TEST(RotatedBoundsUnion, ThirtyDegreesMatchesTheHandWorkedBox) {
  ToolFixture f;
  const auto a = f.box(0, 0, 2, 1);
  auto context = f.context();
  const std::vector<core::Entity> list{a};
  // Corners in the frame's axes: x' in [0, √3 + 1/2], y' in [-1, √3/2]; the centre maps back to (1, 0.5).
  const float hx = (std::sqrt(3.0f) + 0.5f) / 2.0f;
  // The half extents are about 1.116 and 0.933, so the result runs from about (-0.116, -0.433) to
  // (2.116, 1.433). It is sized along the frame's axes but placed around the world centre, ready
  // to be turned about that centre.
  const float hy = (std::sqrt(3.0f) / 2.0f + 1.0f) / 2.0f;
  const auto rect = rotated_bounds_union(context, list, std::numbers::pi_v<float> / 6.0f);
  ASSERT_TRUE(rect);
  expect_rect_near(*rect, core::Rect{1 - hx, 0.5f - hy, 1 + hx, 0.5f + hy});
}

TEST(RotatedBoundsUnion, ElementsWithoutBehaviourOrBoundsStillCount) {
  ToolFixture f;
  const auto bare = f.typed_box("bare", 0, 0, 10, 10);  // bounds, no behaviour
  // A transform without bounds counts as a single point at its position.
  const auto point = f.world.spawn();
  (void)f.world.insert_component(point, core::Transform{{50, -5}, {1, 1}, 0, 0});
  const auto nothing = f.world.spawn();
  auto context = f.context();
  const std::vector<core::Entity> list{bare, point, nothing};
  // The box gives 0 to 10 on both axes and the point stretches that to x = 50 and y = -5; the
  // entity with neither component adds nothing.
  EXPECT_EQ(rotated_bounds_union(context, list, 0.0f), (core::Rect{0, -5, 50, 10}));
  const std::vector<core::Entity> none{nothing};
  // With nothing to unite there is no rectangle at all, rather than an empty one at the origin.
  EXPECT_FALSE(rotated_bounds_union(context, none, 0.0f));
}

TEST(GroupMemberEntities, ListedFirstThenOthersEachOnce) {
  ToolFixture f;
  const auto group = f.world.spawn();
  const auto listed = f.box(0, 0, 1, 1);
  const auto stale = f.box(0, 0, 1, 1);  // listed, but names no group
  const auto unlisted = f.box(0, 0, 1, 1);
  (void)f.world.insert_component(group, core::GroupMembers{{listed, stale, listed}});
  (void)f.world.insert_component(unlisted, core::GroupMember{group});
  (void)f.world.insert_component(listed, core::GroupMember{group});
  const auto members = group_member_entities(f.world, group);
  ASSERT_TRUE(members);
  // The list sets the order, but a listed entity counts only if its GroupMember points back, so
  // the stale one is dropped and the repeat appears once. Entities that name the group without
  // being listed follow.
  EXPECT_EQ(*members, (std::vector<core::Entity>{listed, unlisted}));
  // This entity belongs to a group but is not one itself, so the answer is no list rather than an
  // empty list.
  EXPECT_FALSE(group_member_entities(f.world, listed));
}

TEST(SelectionHelpers, NonSelectableParentAndBoundsCentre) {
  ToolFixture f;
  const auto container = f.box(0, 0, 10, 10);
  const auto child = f.world.spawn();
  (void)f.world.insert_component(child, core::Parent{container});
  EXPECT_FALSE(parent_is_non_selectable(f.world, child));
  (void)f.world.insert_component(container, core::NonSelectable{});
  EXPECT_TRUE(parent_is_non_selectable(f.world, child));
  // The question is about the parent only: the container carries the marker itself, but has no
  // parent.
  EXPECT_FALSE(parent_is_non_selectable(f.world, container));

  const auto scaled = f.world.spawn();
  (void)f.world.insert_component(scaled, core::Transform{{10, 20}, {2, 3}, 1.0f, 0});
  (void)f.world.insert_component(scaled, core::BoundingBox{{0, 0}, {4, 2}});
  // Position plus half the scaled size: 10 + 2 * 2 = 14 and 20 + 3 * 1 = 23. The rotation of 1.0
  // does not enter, as turning about the centre leaves the centre in place.
  EXPECT_EQ(entity_bounds_centre(f.world, scaled), (core::Vec2{14, 23}));
  EXPECT_FALSE(entity_bounds_centre(f.world, child));
}

// Reads its answers off the element: the style from the element's width, and a zero-height element stays
// out of the common bounds. `uniform` claims (wrongly, for such a kind) that the answers never differ.
class PerElementBehavior final : public core::ElementBehavior {
 public:
  explicit PerElementBehavior(bool uniform) : uniform_(uniform) {}
  // Reads the bounding box without a null check, so elements given this behaviour must have one.
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override {
    ++handle_mode_calls;
    return world.get<core::BoundingBox>(entity)->max.x > 15.0f ? 1 : 2;
  }
  std::optional<bool> joins_selection_bounds(const core::WorldContext& world, core::Entity entity) const override {
    ++joins_calls;
    return world.get<core::BoundingBox>(entity)->max.y > 0.0f;
  }
  bool selection_answers_uniform() const override { return uniform_; }

  // Mutable because the counting happens in const methods.
  mutable int handle_mode_calls = 0;
  mutable int joins_calls = 0;

 private:
  bool uniform_;
};

TEST(SelectionFrame, PerElementAnswersAreAskedOfEveryElement) {
  ToolFixture f;
  // The test keeps its own pointer to the behaviour that it registers.
  const auto behavior = std::make_shared<PerElementBehavior>(false);
  f.behaviors.push_front([](const core::WorldContext& w, core::Entity e) { return test::has_type(w, e, "own"); },
                         behavior);
  const auto wide = f.typed_box("own", 0, 0, 20, 10);
  const auto narrow = f.typed_box("own", 30, 0, 10, 10);
  const auto flat = f.typed_box("own", 100, 100, 20, 0);
  auto context = f.context();

  const std::vector<core::Entity> same_style{wide, flat};
  // Both are 20 wide and answer 1, and a style they agree on is passed through.
  EXPECT_EQ(selection_handle_style(context, same_style), 1);
  const std::vector<core::Entity> mixed_style{wide, narrow};
  // The answers are 1 and 2; elements that disagree give 0.
  EXPECT_EQ(selection_handle_style(context, mixed_style), 0);
  // The flat element leaves the union although the first element of its kind joined it.
  const std::vector<core::Entity> all{wide, narrow, flat};
  const auto frame = selection_frame(context, all);
  ASSERT_TRUE(frame);
  // The flat element would have stretched the union to x = 120; without it the narrow one ends the
  // frame at 40.
  EXPECT_EQ(frame->rect, (core::Rect{0, 0, 40, 10}));
}

TEST(SelectionFrame, UniformAnswersAreAskedOncePerRunOfABehaviour) {
  ToolFixture f;
  const auto behavior = std::make_shared<PerElementBehavior>(true);
  f.behaviors.push_front([](const core::WorldContext& w, core::Entity e) { return test::has_type(w, e, "own"); },
                         behavior);
  const auto a = f.typed_box("own", 0, 0, 20, 10);
  const auto b = f.typed_box("own", 30, 0, 20, 10);
  const auto c = f.typed_box("own", 60, 0, 20, 10);
  const auto plain = f.box(0, 40, 10, 10);
  auto context = f.context();

  const std::vector<core::Entity> same{a, b, c};
  EXPECT_EQ(selection_handle_style(context, same), 1);
  // The three elements form one run of the same behaviour, so the first answer serves them all.
  // This is what selection_answers_uniform() permits, and it would be wrong for a kind whose
  // elements differ.
  EXPECT_EQ(behavior->handle_mode_calls, 1);
  // Another behaviour between two runs of the same one is still asked for its own answer.
  const std::vector<core::Entity> interleaved{a, plain, b};
  // The plain element's style differs from 1. Reusing the answer of the run before it would hide
  // that and give 1.
  EXPECT_EQ(selection_handle_style(context, interleaved), 0);
  const auto frame = selection_frame(context, interleaved);
  ASSERT_TRUE(frame);
  // The last element reaches x = 50 and the plain one y = 50, so both sides of the switch between
  // behaviours are in the union.
  EXPECT_EQ(frame->rect, (core::Rect{0, 0, 50, 50}));
}

TEST(SelectionFrame, ElementReadOnAnEarlierFrameLeavesNothingBehind) {
  ToolFixture f;
  const auto a = f.box(0, 0, 10, 10, 0.3f);
  const auto b = f.box(40, 0, 10, 10, 0.3f);
  auto context = f.context();
  const std::vector<core::Entity> both{a, b};
  // Reads the first frame among the live preview items, or gives nullopt if there is none, so it
  // reflects the latest update.
  const auto shown_frame = [&]() -> std::optional<core::Rect> {
    for (const core::PreviewItem& item : f.interaction.preview_items) {
      if (const auto* frame = std::get_if<core::preview::SelectionFrame>(&item)) {
        return core::Rect{frame->x0, frame->y0, frame->x1, frame->y1};
      }
    }
    return std::nullopt;
  };
  // Fills whatever is kept between updates; the same context is used for the later calls, so
  // leftovers would show there.
  update_selection_chrome(context, both);
  ASSERT_TRUE(shown_frame());
  EXPECT_GT(shown_frame()->max_x, 40.0f);
  // Without its transform the second element leaves the frame, whatever was read of it the frame before.
  (void)f.world.remove_component<core::Transform>(b);
  update_selection_chrome(context, both);
  ASSERT_TRUE(shown_frame());
  // Compared with a tolerance because the box still has its rotation of 0.3, and so passes through
  // sine and cosine.
  expect_rect_near(*shown_frame(), core::Rect{0, 0, 10, 10});
  // Without bounds and transforms neither has a frame.
  (void)f.world.remove_component<core::Transform>(a);
  (void)f.world.remove_component<core::BoundingBox>(a);
  (void)f.world.remove_component<core::BoundingBox>(b);
  update_selection_chrome(context, both);
  // The old frame has to be removed as well: leaving the list alone would keep showing a frame
  // around nothing.
  EXPECT_FALSE(shown_frame());
}

}  // namespace
}  // namespace quillmere::renderer

namespace quillmere::renderer {
namespace {

// The chrome is pushed again on every frame: only a frame whose chrome differs asks for a redraw, so a
// board with a still selection draws nothing between edits.
TEST(SelectionChrome, AStillSelectionAsksForNoRedraw) {
  test::ToolFixture f;
  const auto a = f.box(0, 0, 10, 10, 0.0f);
  const auto b = f.box(40, 0, 10, 10, 0.0f);
  auto context = f.context();
  const std::vector<core::Entity> both{a, b};
  const auto frame_asks = [&] {
    // Cleared before the update, so the answer tells what this one update asked for.
    f.interaction.needs_redraw = false;
    update_selection_chrome(context, both);
    return f.interaction.needs_redraw;
  };
  EXPECT_TRUE(frame_asks()) << "the first frame shows the chrome";
  EXPECT_FALSE(frame_asks());
  EXPECT_FALSE(frame_asks());
  // A redraw another part of the frame asked for stays asked for.
  f.interaction.needs_redraw = true;
  update_selection_chrome(context, both);
  // An unchanged chrome may leave the flag alone but must not reset it, or the other request would
  // be lost.
  EXPECT_TRUE(f.interaction.needs_redraw);
  // The frame follows a moved element.
  f.world.get_mut<core::Transform>(b)->position.x = 60.0f;
  // The element moved from x = 40 to x = 60, so the new frame differs from the shown one; the next
  // update finds them equal again.
  EXPECT_TRUE(frame_asks());
  EXPECT_FALSE(frame_asks());
  // A preview of another kind that the chrome replaces goes, and that is a change.
  f.interaction.push_preview_item(core::preview::FaintRect{});
  // The chrome itself is the same as before, so it is the removal of the foreign item alone that
  // makes the difference.
  EXPECT_TRUE(frame_asks());
  EXPECT_FALSE(frame_asks());
  // Elements without a frame: the chrome goes once.
  for (const auto entity : both) {
    (void)f.world.remove_component<core::Transform>(entity);
    (void)f.world.remove_component<core::BoundingBox>(entity);
  }
  // Taking the frame away is a change the first time; after that there is nothing left to remove,
  // and the updates go quiet.
  EXPECT_TRUE(frame_asks());
  EXPECT_FALSE(frame_asks());
}

}  // namespace
}  // namespace quillmere::renderer
