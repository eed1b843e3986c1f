// Snapping while moving and resizing: candidates, thresholds, priorities, the throttle and resize guides.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"
#include "quillmere/core/spatial/bounds_tree.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/transform_snap.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using namespace std::chrono_literals;
using core::preview::GuideLine;

// The ASSERT leaves only this helper and the calling test runs on, so callers check the list's
// size first. Ends are compared in order, p0 with p0, so a line drawn the other way round fails.
void expect_line_near(const core::PreviewItem& item, GuideLine expected, const std::string& what) {
  const auto* line = std::get_if<GuideLine>(&item);
  ASSERT_NE(line, nullptr) << what;
  EXPECT_NEAR(line->p0.x, expected.p0.x, 1e-4f) << what;
  EXPECT_NEAR(line->p0.y, expected.p0.y, 1e-4f) << what;
  EXPECT_NEAR(line->p1.x, expected.p1.x, 1e-4f) << what;
  EXPECT_NEAR(line->p1.y, expected.p1.y, 1e-4f) << what;
  EXPECT_EQ(line->color, expected.color) << what;
}

// One selected box moved from its start frame; the other boxes are the candidates.
struct MoveFixture {
  explicit MoveFixture(float zoom = 1.0f, core::Rect start = {0, 0, 10, 10}) {
    moving = f.box(start.min_x, start.min_y, start.width(), start.height());
    f.interaction.selection = {moving};
    f.input.zoom = zoom;
    state.drag_mode = drag_mode::Move{};
    state.start_frame = start;
  }
  // delta is the whole move since the start frame, not a step since the last call; the box in the
  // world stays put. The state and the clock live on between calls, which is what lets a test see
  // the throttle.
  std::vector<core::PreviewItem> move(core::Vec2 delta, const core::BoundsTree* index = nullptr) {
    auto context = f.context();
    return snap_move(context, state, delta, clock, index);
  }

  test::ToolFixture f;
  utils::ManualClock clock{1'765'000'000'000};
  SelectState state;
  core::Entity moving;
};

// The moved box lands on 30..40 and the neighbour spans 30 + gap..40 + gap, so left, centre and
// right are all off by the gap. At zoom 4 a pixel is 0.25 units, which takes 0.2 and refuses 0.3.
// Vertically the boxes are 40 apart, so y must stay empty.
TEST(MoveSnap, SnappingDistanceIsOnePixelAtTheZoom) {
  struct Case {
    float zoom;
    float gap;  // world units between the moved box's edges and the candidate's
    bool snaps;
  };
  for (const Case c : {Case{4, 0.2f, true}, Case{4, 0.3f, false}, Case{1, 0.6f, true}, Case{1, 1.5f, false},
                       Case{2, 0.45f, true}, Case{2, 0.55f, false}}) {
    MoveFixture m(c.zoom);
    (void)m.f.box(30 + c.gap, 50, 10, 10);
    const auto guides = m.move({30, 0});
    const std::string what = "zoom " + std::to_string(c.zoom) + " gap " + std::to_string(c.gap);
    ASSERT_EQ(m.state.move_snap_x.has_value(), c.snaps) << what;
    if (c.snaps) {
      EXPECT_NEAR(*m.state.move_snap_x, c.gap, 1e-4f) << what;
    }
    EXPECT_FALSE(m.state.move_snap_y.has_value()) << what;
    // Left and right edge lines; the centre line between them is left out.
    EXPECT_EQ(guides.size(), c.snaps ? 2u : 0u) << what;
  }
}

// With a best distance of 0.9 px, another box must come in under 0.9 × 0.9 = 0.81 px. 0.82 px is
// closer but not by enough, so the first match stays; 0.8 px takes over.
TEST(MoveSnap, AnotherCandidateTakesOverOnlyWhenMoreThanTenPercentCloser) {
  // At zoom 4 a pixel is 0.25 world units. The nearest candidate (by centre) matches at 0.9 px.
  struct Case {
    float other_px;
    float expected_px;
  };
  for (const Case c : {Case{0.82f, 0.9f}, Case{0.8f, 0.8f}}) {
    MoveFixture m(4.0f);
    (void)m.f.box(30 + 0.9f / 4, 20, 10, 10);
    (void)m.f.box(30 + c.other_px / 4, 60, 10, 10);
    (void)m.move({30, 0});
    ASSERT_TRUE(m.state.move_snap_x.has_value()) << c.other_px;
    EXPECT_NEAR(*m.state.move_snap_x, c.expected_px / 4, 1e-5f) << c.other_px;
  }
}

// Along x the gaps are 10 and 10.4, hence the shift of 0.2; along y they are 10 and 10.2, hence
// 0.1. The smaller shift does not win on x, because spacing counts only on an axis without an
// alignment.
TEST(MoveSnap, AlignmentWinsOverDistributionOnTheSameAxisOnly) {
  // The moved box lands on 100..120 on both axes. Along x its neighbours L and R would centre it with a
  // shift of 0.2 while A aligns its left edge at 0.5; along y nothing aligns and U and D centre it at 0.1.
  MoveFixture m(1.0f, {0, 0, 20, 20});
  (void)m.f.box(70, 102, 20, 24);       // L
  (void)m.f.box(130.4f, 102, 19.6f, 24);  // R
  (void)m.f.box(101.5f, 70, 14, 20);    // U
  (void)m.f.box(101.5f, 130.2f, 14, 19.8f);  // D
  (void)m.f.box(100.5f, 300, 4.5f, 10);  // A
  const auto guides = m.move({100, 100});
  ASSERT_TRUE(m.state.move_snap_x && m.state.move_snap_y);
  EXPECT_NEAR(*m.state.move_snap_x, 0.5f, 1e-4f);
  EXPECT_NEAR(*m.state.move_snap_y, 0.1f, 1e-4f);
  // The x alignment line, then the y distribution's six lines; nothing of the x distribution.
  ASSERT_EQ(guides.size(), 7u);
  expect_line_near(guides[0], {{100.5f, 100}, {100.5f, 310}, alignment_guide_color}, "alignment");
  // After the shift of 0.1 the box spans 100.1..120.1, so both gaps are 10.1 long. The lines stand
  // at x = 110, the box's centre before the x snap of 0.5, and each gap line is followed by its
  // two ticks.
  expect_line_near(guides[1], {{110, 90}, {110, 100.1f}, distribution_guide_color}, "first gap");
  expect_line_near(guides[2], {{105, 90}, {115, 90}, distribution_guide_color}, "first gap start tick");
  expect_line_near(guides[4], {{110, 120.1f}, {110, 130.2f}, distribution_guide_color}, "second gap");
}

TEST(MoveSnap, ThrottleReusesOffsetsFor16MsOfTheSteadyClock) {
  MoveFixture m;
  (void)m.f.box(30.5f, 50, 10, 10);
  // The first computation happens at the steady clock's very start, which must still count as a time.
  ASSERT_FALSE(m.move({30, 0}).empty());
  ASSERT_TRUE(m.state.move_snap_x);
  EXPECT_NEAR(*m.state.move_snap_x, 0.5f, 1e-5f);

  m.clock.advance(15ms);
  EXPECT_TRUE(m.move({30.8f, 0}).empty());
  EXPECT_NEAR(*m.state.move_snap_x, 0.5f, 1e-5f) << "kept from the last computation";

  m.clock.advance(1ms);
  EXPECT_FALSE(m.move({30.8f, 0}).empty());
  EXPECT_NEAR(*m.state.move_snap_x, -0.3f, 1e-5f);
}

TEST(MoveSnap, WallClockSetBackChangesNothing) {
  MoveFixture m;
  (void)m.f.box(30.5f, 50, 10, 10);
  m.clock.advance(1s);
  ASSERT_FALSE(m.move({30, 0}).empty());
  // Only the wall time goes back; the steady clock runs on. Elapsed time taken from the wall clock
  // would turn negative here and keep the throttle shut until the hour had been made up.
  m.clock.set_unix_ms(m.clock.now_unix_ms() - 3'600'000);
  m.clock.advance(15ms);
  EXPECT_TRUE(m.move({30.8f, 0}).empty());
  m.clock.advance(1ms);
  EXPECT_FALSE(m.move({30.8f, 0}).empty()) << "snapping resumes 16 ms later, not an hour later";
  EXPECT_NEAR(*m.state.move_snap_x, -0.3f, 1e-5f);
}

TEST(MoveSnap, NoCandidatesClearsBothOffsets) {
  MoveFixture m;
  const core::Entity other = m.f.box(30.5f, 50, 10, 10);
  (void)m.move({30, 0});
  ASSERT_TRUE(m.state.move_snap_x);
  // Nothing lines up vertically, so a value is planted here: without it the check on y below would
  // pass even if y were never cleared.
  m.state.move_snap_y = 2.0f;
  m.f.interaction.selection.push_back(other);
  // Waits out the throttle, since a call inside the 16 ms would keep the offsets rather than clear
  // them.
  m.clock.advance(16ms);
  EXPECT_TRUE(m.move({30, 0}).empty());
  EXPECT_FALSE(m.state.move_snap_x);
  EXPECT_FALSE(m.state.move_snap_y);
}

// With neither a start frame nor a start union there is no rectangle to move, and the offsets are
// left as they were. Having no candidates is different: that clears them.
TEST(MoveSnap, WithoutAMovingBoxTheOffsetsStay) {
  MoveFixture m;
  (void)m.f.box(30.5f, 50, 10, 10);
  m.state.start_frame.reset();
  m.state.move_snap_x = 3.0f;
  EXPECT_TRUE(m.move({30, 0}).empty());
  EXPECT_EQ(m.state.move_snap_x, 3.0f);
}

// The two rectangles give different answers: the start frame would put its left edge on 30 and
// snap by 0.5, while the union ends more than 10 units short of the neighbour.
TEST(MoveSnap, StartUnionIsPreferredToTheStartFrame) {
  MoveFixture m;
  (void)m.f.box(30.5f, 50, 10, 10);
  m.state.start_union = core::Rect{-20, 0, -10, 10};  // lands on 10..20 after the move: nothing near
  (void)m.move({30, 0});
  EXPECT_FALSE(m.state.move_snap_x);
}

// The move snap as the rule reads, without any shortcut: every candidate sorted, every pair compared, the
// guides built from the whole sorted list.
struct PlainMoveSnap {
  std::optional<float> x, y;
  std::vector<core::PreviewItem> guides;
};
// Candidates are walked from the nearest centre outwards, since the ten percent rule makes the
// result depend on which match came first. Each axis keeps its own best match, and an axis left
// without one is then tried for equal spacing. Only the search and this choice are written out
// here; candidates, snap points and guide lines come from the library's own functions.
PlainMoveSnap plain_move_snap(core::ToolCallContext& context, const core::Rect& start, core::Vec2 delta) {
  const std::vector<SnapCandidate> found = snap_candidates(context);
  if (found.empty()) return {};
  const float pixel = 1.0f / context.input.zoom;
  const SnapCandidate moving{core::Entity{}, start.min_x + delta.x, start.min_y + delta.y, start.max_x + delta.x,
                             start.max_y + delta.y};
  const SnapPoints references = snap_points(moving);
  const auto sorted = sorted_by_distance(found, {references[4].x, references[4].y});
  struct Match {
    float best;
    std::optional<core::Entity> entity;
    float offset = 0;
  };
  // Starting at one pixel makes the best distance double as the threshold, so no second limit is
  // needed.
  Match axes[2]{{pixel, std::nullopt, 0}, {pixel, std::nullopt, 0}};
  for (const SnapCandidate& candidate : sorted) {
    for (const auto& r : references) {
      for (const auto& c : snap_points(candidate)) {
        for (int axis = 0; axis < 2; ++axis) {
          Match& m = axes[axis];
          const float d = axis == 0 ? c.x - r.x : c.y - r.y;
          const float a = std::abs(d);
          // Written as a negation so that a NaN distance is skipped as well; a > m.best would be
          // false for NaN and let it through.
          if (!(a <= m.best)) continue;
          // The margin holds only between different boxes. With a best of 0.5 another box needs
          // less than 0.45, while a closer edge of the box already matched is taken at once.
          if (m.entity && *m.entity != candidate.entity && a >= 0.9f * m.best) continue;
          // A first match exactly one pixel away is accepted though it does not beat the starting
          // value. Later ties change nothing, so of two equal distances with opposite signs the
          // first one compared stays.
          if (a < m.best || !m.entity) {
            m.entity = candidate.entity;
            m.offset = d;
            m.best = a;
          }
        }
      }
    }
  }
  PlainMoveSnap out;
  // Kept apart until both axes are done, so that an alignment line for y still comes before
  // spacing lines for x. The guide lists are compared element by element, so this order counts.
  std::vector<core::PreviewItem> spacing;
  for (int axis = 0; axis < 2; ++axis) {
    const SnapAxis snap_axis = axis == 0 ? SnapAxis::x : SnapAxis::y;
    std::optional<float>& offset = axis == 0 ? out.x : out.y;
    const float centre = axis == 0 ? references[4].x : references[4].y;
    if (axes[axis].entity) {
      offset = axes[axis].offset;
      const auto lines = alignment_guides(snap_axis, *offset, centre + *offset, references, sorted, 0.25f * pixel);
      out.guides.insert(out.guides.end(), lines.begin(), lines.end());
      continue;
    }
    std::vector<AxisBox> boxes;
    for (const auto& c : found) boxes.push_back(axis_box(c, snap_axis));
    if (const auto guide = distribution_guides(axis_box(moving, snap_axis), boxes, pixel)) {
      offset = guide->offset;
      // The centre on the other axis is taken before any snap there, so neither axis depends on
      // the other's result.
      const float cross = axis == 0 ? references[4].y : references[4].x;
      const auto lines = distribution_guide_previews(snap_axis, *guide, cross, 5 * pixel);
      spacing.insert(spacing.end(), lines.begin(), lines.end());
    }
  }
  out.guides.insert(out.guides.end(), spacing.begin(), spacing.end());
  return out;
}

// Quarter units are exact in binary floating point, so offsets can be compared without a
// tolerance. The zooms make the reach 2, 1 and 0.4 units. One state serves all the moves at a
// zoom, so an offset left over from the move before is caught too.
TEST(MoveSnap, SameResultAsTheRuleWithoutShortcuts) {
  // Boxes on a quarter-unit lattice, so that edges, centres and gaps often line up within a pixel.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> quarter(0, 40);
  int snapped = 0;
  for (const float zoom : {0.5f, 1.0f, 2.5f}) {
    MoveFixture m(zoom, {0, 0, 12, 8});
    for (int row = 0; row < 15; ++row) {
      for (int column = 0; column < 15; ++column) {
        (void)m.f.box(column * 20 + quarter(random) * 0.25f, row * 20 + quarter(random) * 0.25f,
                      4 + quarter(random) * 0.25f, 4 + quarter(random) * 0.25f);
      }
    }
    std::uniform_real_distribution<float> place(0.0f, 300.0f);
    for (int i = 0; i < 300; ++i) {
      const core::Vec2 delta{std::round(place(random) * 4) / 4, std::round(place(random) * 4) / 4};
      // Without this the throttle would return no guides and keep the previous move's offsets.
      m.clock.advance(16ms);
      const auto guides = m.move(delta);
      auto context = m.f.context();
      const PlainMoveSnap expected = plain_move_snap(context, *m.state.start_frame, delta);
      ASSERT_EQ(m.state.move_snap_x, expected.x) << "zoom " << zoom << " move " << i;
      ASSERT_EQ(m.state.move_snap_y, expected.y) << "zoom " << zoom << " move " << i;
      ASSERT_EQ(guides, expected.guides) << "zoom " << zoom << " move " << i;
      snapped += expected.x.has_value() + expected.y.has_value();
    }
  }
  // Guards against a run in which both sides agree only because nothing snapped.
  EXPECT_GT(snapped, 100) << "the sampled moves should snap often";
}

// Answers moves_with for one entity and records what it was asked.
class ExcludingPlugin final : public core::ElementPlugin {
 public:
  // The plug-in itself is handed over to the fixture, so the test keeps this shared record to set
  // the answer and read the questions. Going through a pointer also lets the const moves_with
  // write to it.
  struct Record {
    std::optional<core::Entity> excluded;
    std::vector<std::vector<core::Entity>> selections;
  };
  explicit ExcludingPlugin(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  std::string_view kind() const override { return "layout"; }
  bool moves_with(core::ToolCallContext&, std::span<const core::Entity> entities, core::Entity entity) const override {
    record_->selections.emplace_back(entities.begin(), entities.end());
    return record_->excluded == entity;
  }

 private:
  std::shared_ptr<Record> record_;
};

// Each case starts from the layout that snaps by 0.5 and changes one thing. The ordinary neighbour
// is the control: it shows that a missing snap comes from the exclusion and not from the position.
TEST(SnapCandidates, ExcludedElementsAreNeverSnappedTo) {
  enum class Exclusion { none, child, non_selectable, selected, out_of_view, plugin };
  struct Case {
    std::string name;
    Exclusion exclusion;
  };
  const std::vector<Case> cases{{"ordinary neighbour", Exclusion::none},
                                {"child", Exclusion::child},
                                {"NonSelectable", Exclusion::non_selectable},
                                {"selected", Exclusion::selected},
                                {"outside the view", Exclusion::out_of_view},
                                {"plug-in says it moves with the selection", Exclusion::plugin}};
  for (const Case& c : cases) {
    MoveFixture m;
    auto record = std::make_shared<ExcludingPlugin::Record>();
    m.f.plugins.insert(std::make_unique<ExcludingPlugin>(record));
    const core::Entity other = m.f.box(30.5f, 50, 10, 10);
    switch (c.exclusion) {
      case Exclusion::none: break;
      // The parent is a fresh entity unrelated to the moved box: having a parent at all is enough
      // to be left out.
      case Exclusion::child: (void)m.f.world.insert_component(other, core::Parent{m.f.world.spawn()}); break;
      case Exclusion::non_selectable: (void)m.f.world.insert_component(other, core::NonSelectable{}); break;
      case Exclusion::selected: m.f.interaction.selection.push_back(other); break;
      case Exclusion::out_of_view:
        m.f.input.viewport_size = {100, 100};
        m.f.input.view_center = {-100, -100};  // the view ends at x = -50 and y = -50
        break;
      case Exclusion::plugin: record->excluded = other; break;
    }
    (void)m.move({30, 0});
    EXPECT_EQ(m.state.move_snap_x.has_value(), c.exclusion == Exclusion::none) << c.name;
    if (c.exclusion == Exclusion::plugin) {
      // One question for the one neighbour, asked with the whole selection; the selected box
      // itself is not asked about.
      ASSERT_EQ(record->selections.size(), 1u);
      EXPECT_EQ(record->selections[0], m.f.interaction.selection);
    }
  }
}

TEST(SnapCandidates, TouchingTheViewCountsAsInside) {
  MoveFixture m;
  const core::Entity other = m.f.box(30.5f, 50, 10, 10);
  m.f.input.viewport_size = {100, 100};
  // The view's bottom edge is at y = 50, the box's top, so the two share just the corner point
  // (30.5, 50).
  m.f.input.view_center = {-19.5f, 0};  // the view's right edge at x = 30.5
  auto context = m.f.context();
  const auto found = snap_candidates(context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (SnapCandidate{other, 30.5f, 50, 40.5f, 60}));
}

// The view covers 40..200 by 40..160, which six columns and five rows of the grid reach into.
// Boxes 13 and 15 overlap its top edge, so they are missing because of the marker and the
// selection, not because of the view.
TEST(SnapCandidates, IndexedQueryGivesTheFullWalksList) {
  test::ToolFixture f;
  std::vector<core::Entity> boxes;
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 12; ++column) {
      boxes.push_back(f.box(column * 30.0f, row * 30.0f, 20, 14, (row + column) % 5 == 0 ? 0.3f : 0.0f));
    }
  }
  (void)f.world.insert_component(boxes[13], core::NonSelectable{});
  (void)f.world.insert_component(f.box(2, 2, 4, 4), core::Parent{boxes[14]});
  f.interaction.selection = {boxes[15]};
  f.input.zoom = 1.5f;
  f.input.viewport_size = {240, 180};  // 160 × 120 world units about the centre
  f.input.view_center = {120, 100};

  core::BoundsTree index;
  for (auto [entity, bounds] : f.world.query<const core::BoundingBox>()) {
    if (const auto rect = entity_world_bounds(f.world, entity)) index.insert(entity, *rect);
  }
  // From here on the change list holds just what is done below. The index itself is not updated,
  // so the indexed call must get right both a box it lacks in the view and one it still has there.
  f.world.changes.clear();
  // Moved into the view after the index was built: the index still has it far away.
  (void)f.world.insert_component(boxes[143], core::Transform{{121, 101}, {1, 1}, 0, 0});
  // Moved out of the view: the index still has it inside.
  (void)f.world.insert_component(boxes[50], core::Transform{{3000, 3000}, {1, 1}, 0, 0});

  auto context = f.context();
  const auto full = snap_candidates(context, nullptr);
  const auto indexed = snap_candidates(context, &index);
  // Equality covers the order too, which decides between candidates at the same distance once they
  // are sorted.
  EXPECT_EQ(indexed, full);
  EXPECT_GT(full.size(), 10u);
  EXPECT_LT(full.size(), boxes.size() / 2);
  const auto has = [&](core::Entity e) {
    return std::any_of(full.begin(), full.end(), [&](const SnapCandidate& c) { return c.entity == e; });
  };
  EXPECT_TRUE(has(boxes[143]));
  EXPECT_FALSE(has(boxes[50]));
  EXPECT_FALSE(has(boxes[13]));
  EXPECT_FALSE(has(boxes[15]));
}

// The move snap asks the index only about the bands across the view where a match or a spacing neighbour
// can lie: on random boards of boxes lined up on a grid, each move gives the guides and offsets of the full
// walk, whichever of alignment, spacing or nothing it finds.
TEST(MoveSnap, IndexedBandsGiveTheFullWalksSnap) {
  std::mt19937 random(11);
  const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
  std::size_t aligned = 0;
  std::size_t spaced = 0;
  for (int board = 0; board < 40; ++board) {
    const float zoom = uniform(0.25f, 3.0f);
    MoveFixture m(zoom, core::Rect{0, 0, uniform(5, 40), uniform(5, 40)});
    for (int i = 0; i < 150; ++i) {
      // Grid steps of 10 make many edges and gaps coincide; a few boxes are off the grid or turned.
      const bool on_grid = i % 5 != 0;
      const float x = on_grid ? 10.0f * std::floor(uniform(-40, 40)) : uniform(-400, 400);
      const float y = on_grid ? 10.0f * std::floor(uniform(-40, 40)) : uniform(-400, 400);
      (void)m.f.box(x, y, 10.0f * std::floor(uniform(1, 5)), 10.0f * std::floor(uniform(1, 5)), i % 17 == 0 ? 0.4f : 0.0f);
    }
    m.f.input.viewport_size = {uniform(200, 900), uniform(200, 700)};
    m.f.input.view_center = {uniform(-100, 100), uniform(-100, 100)};

    core::BoundsTree index;
    for (auto [entity, bounds] : m.f.world.query<const core::BoundingBox>()) {
      if (const auto rect = entity_world_bounds(m.f.world, entity)) index.insert(entity, *rect);
    }
    m.f.world.changes.clear();
    for (int step = 0; step < 12; ++step) {
      // Even steps drop the box's top left corner on the grid, off by at most 0.4 px along x, so
      // grid edges stay within the one-pixel reach. Dividing by the zoom turns pixels into world
      // units: at zoom 2 that is 0.2. Odd steps land at random.
      const core::Vec2 delta = step % 2 == 0 ? core::Vec2{10.0f * std::floor(uniform(-30, 30)) + uniform(-0.4f, 0.4f) / zoom,
                                                          10.0f * std::floor(uniform(-30, 30))}
                                             : core::Vec2{uniform(-300, 300), uniform(-300, 300)};
      // Both runs start from copies of the same state. Sharing one would let the first call's time
      // throttle the second, which would then return no guides.
      SelectState full_state = m.state;
      auto full_context = m.f.context();
      const auto full = snap_move(full_context, full_state, delta, m.clock, nullptr);
      SelectState indexed_state = m.state;
      auto indexed_context = m.f.context();
      const auto indexed = snap_move(indexed_context, indexed_state, delta, m.clock, &index);
      const std::string what = "board " + std::to_string(board) + " step " + std::to_string(step);
      ASSERT_EQ(indexed, full) << what;
      EXPECT_EQ(indexed_state.move_snap_x, full_state.move_snap_x) << what;
      EXPECT_EQ(indexed_state.move_snap_y, full_state.move_snap_y) << what;
      for (const auto& item : full) {
        const auto* line = std::get_if<GuideLine>(&item);
        if (line && line->color == alignment_guide_color) ++aligned;
        if (line && line->color == distribution_guide_color) ++spaced;
      }
      m.clock.advance(20ms);
    }
  }
  // The cases reach both kinds of snap.
  EXPECT_GT(aligned, 20u);
  EXPECT_GT(spaced, 5u);
}

// From (0, 1) the centres of entities 2 and 3 are 9 away, that of entity 4 is 2 away and entity 1
// gives NaN. NaN compares false with everything, so a bare less-than is no valid sorting order and
// that candidate needs a fixed place.
TEST(SnapCandidates, SortedByCentreDistanceStablyWithNaNLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<SnapCandidate> candidates{{core::Entity{1, 1}, nan, 0, 2, 2},
                                              {core::Entity{2, 1}, 8, 0, 10, 2},
                                              {core::Entity{3, 1}, -10, 0, -8, 2},
                                              {core::Entity{4, 1}, 1, 0, 3, 2}};
  std::vector<std::uint32_t> order;
  for (const auto& c : sorted_by_distance(candidates, {0, 1})) order.push_back(c.entity.index);
  // Entities 2 and 3 are equally far (9): they keep their given order.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 2, 3, 1}));
}

TEST(ResizeSnap, MovedEdgesSnapOntoNeighbours) {
  struct Case {
    std::string name;
    // As the cases use it, 1 moves the top edge, 3 the right edge and 4 the bottom right corner.
    std::uint8_t handle;
    core::Rect rect;
    core::Rect neighbour;
    float zoom;
    float rotation;
    std::optional<float> x;
    std::optional<float> y;
    std::vector<GuideLine> guides;
    core::Rect snapped;
  };
  const auto blue = [](float x0, float y0, float x1, float y1) {
    return GuideLine{{x0, y0}, {x1, y1}, resize_guide_color};
  };
  // The reach is in pixels and larger than for a move: at zoom 2 the top edge goes from 23 to 20,
  // 3 units or 6 px, while 9 px at zoom 1 is too far. The rotated case repeats the 5 px one, so
  // only the rotation stops it. In the corner case the guide at x = 104 begins at y = 50, the
  // bottom edge before its own snap to 53.
  const std::vector<Case> cases{
      {"top edge 6 px below a bottom edge", 1, {10, 23, 30, 60}, {40, 0, 80, 20}, 2, 0, std::nullopt, -3.0f,
       {blue(20, 20, 60, 20)}, {10, 20, 30, 60}},
      {"right edge 5 px before a left edge", 3, {0, 0, 100, 50}, {105, 10, 135, 30}, 1, 0, 5.0f, std::nullopt,
       {blue(105, 20, 105, 25)}, {0, 0, 105, 50}},
      {"right edge 9 px before a left edge", 3, {0, 0, 100, 50}, {109, 10, 139, 30}, 1, 0, std::nullopt,
       std::nullopt, {}, {0, 0, 100, 50}},
      {"rotated frame", 3, {0, 0, 100, 50}, {105, 10, 135, 30}, 1, 0.3f, std::nullopt, std::nullopt, {},
       {0, 0, 100, 50}},
      {"bottom-right corner on both axes", 4, {0, 0, 100, 50}, {104, 53, 124, 73}, 1, 0, 4.0f, 3.0f,
       {blue(104, 50, 104, 73), blue(100, 53, 124, 53)}, {0, 0, 104, 53}},
  };
  for (const Case& c : cases) {
    test::ToolFixture f;
    f.input.zoom = c.zoom;
    const core::Entity selected = f.box(c.rect.min_x, c.rect.min_y, c.rect.width(), c.rect.height());
    f.interaction.selection = {selected};
    (void)f.box(c.neighbour.min_x, c.neighbour.min_y, c.neighbour.width(), c.neighbour.height());
    auto context = f.context();
    const ResizeSnap snap = snap_resize(context, c.rect, c.handle, c.rotation);
    EXPECT_EQ(snap.x, c.x) << c.name;
    EXPECT_EQ(snap.y, c.y) << c.name;
    ASSERT_EQ(snap.guides.size(), c.guides.size()) << c.name;
    for (std::size_t i = 0; i < c.guides.size(); ++i) expect_line_near(snap.guides[i], c.guides[i], c.name);
    // The side opposite the handle stays: in the first case the top goes to 20 and the bottom
    // remains at 60.
    EXPECT_EQ(apply_resize_snap(c.rect, c.handle, snap), c.snapped) << c.name;
  }
}

TEST(ResizeSnap, NoCandidatesNoSnap) {
  test::ToolFixture f;
  f.interaction.selection = {f.box(0, 0, 100, 50)};
  auto context = f.context();
  const ResizeSnap snap = snap_resize(context, {0, 0, 100, 50}, 4, 0.0f);
  EXPECT_FALSE(snap.x || snap.y);
  EXPECT_TRUE(snap.guides.empty());
}

}  // namespace
}  // namespace quillmere::renderer
