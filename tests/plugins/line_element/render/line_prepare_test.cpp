// The connector renderer's frame preparation on the null back end: what it rebuilds, reuses, culls and
// drops, the draw items it pushes, the queue writes it makes, the handle buffer and the phase logs.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Vec2;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every steady reading moves on by `step`, so each measured phase lasts exactly one step.
class SteppingClock final : public utils::Clock {
 public:
  explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
  std::uint64_t now_unix_ms() const override { return 0; }
  // Moves on before returning, so two readings in a row differ by one step: a 1500 microsecond
  // step makes a measured phase 1.50 ms long.
  SteadyTime steady_now() const override {
    now_ += step_;
    return now_;
  }

 private:
  std::chrono::nanoseconds step_;
  // Mutable because the clock interface makes reading const, while here each reading changes the
  // time.
  mutable SteadyTime now_{};
};

// Most tests follow one path: spawn connectors, settle() them so that their segments exist, change
// something, run frame() and compare segment ids. An id that stayed means the connector was reused
// and a new id means it was rebuilt. The null device records its calls, which lets the tests count
// buffer writes as well.
class LinePrepare : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = renderer::headless_gpu_state(device_);
    state_.sample_count = 1;
    ASSERT_TRUE(renderer_.set_up(state_));
    frame_.gpu = &state_;
    frame_.camera = renderer::Camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
    // Forgets the calls made by set-up, so later counts cover only what the frames do.
    device_->clear();
  }

  // A straight connector in its own frame, centred on its position.
  Entity add_line(Vec2 position, float half_length = 40.0f) {
    core::LineGeometry line;
    line.start = {-half_length, 0.0f};
    line.end = {half_length, 0.0f};
    line.thickness = 2.0f;
    return add_connector(line, position);
  }

  // The bounding box is taken in the connector's own coordinates and the Transform places it on
  // the board, so both need to be present for the item bounds and the culling to come out at
  // `position`.
  Entity add_connector(const core::LineGeometry& line, Vec2 position) {
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, line));
    const core::Rect box = line_bounds(line);
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{box.min_x, box.min_y}, {box.max_x, box.max_y}}));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{position}));
    return entity;
  }

  // A closed square outline kept by `parent`, as shapes keep theirs.
  Entity add_outline(Entity parent) {
    core::PolylineGeometry outline;
    outline.points = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
    outline.closed = true;
    outline.thickness = 2.0f;
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, outline));
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{-20, -20}, {20, 20}}));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    EXPECT_TRUE(world_.insert_component(entity, core::Parent{parent}));
    EXPECT_TRUE(world_.insert_component(entity, core::LineElementNoSelection{}));
    return entity;
  }

  // Has a place and a box but no line or polyline geometry, so it never yields a draw item itself.
  // It serves as a parent, a binding target or a selected element that is not a connector.
  Entity add_shape(Vec2 position) {
    const Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{position}));
    EXPECT_TRUE(world_.insert_component(entity, core::BoundingBox{{-20, -20}, {20, 20}}));
    return entity;
  }

  // One frame: the given entities, then the world's changes are cleared as the runtime does.
  std::vector<renderer::DrawItem> frame(std::vector<Entity> given, bool rebuild_all = false) {
    frame_.rebuild_all = rebuild_all;
    // Taken anew for each frame, because a test may create or reset the interaction state in
    // between; an empty one is passed as null.
    frame_.interaction = interaction_ ? &*interaction_ : nullptr;
    frame_.visible = &visible_;
    std::vector<renderer::DrawItem> out;
    renderer_.prepare(world_, given, frame_, out);
    // Anything a test changes after this point is what the next frame sees as changed, and nothing
    // older.
    world_.changes.clear();
    return out;
  }

  // Builds every connector once, in the given order, and forgets the writes that took.
  void settle(std::vector<Entity> all) {
    // The frame context points at this set, so a full rebuild later in the test takes these
    // entities as the visible ones unless the test replaces them.
    visible_ = core::EntitySet(all.begin(), all.end());
    frame(all);
    device_->clear();
  }

  // Returns a copy, so a test can hold the old ids and compare them after a rebuild. An entity
  // without an entry gives an empty list.
  std::vector<std::uint64_t> ids_of(Entity entity) const {
    const auto found = renderer_.segment_ids_by_entity.find(entity);
    return found == renderer_.segment_ids_by_entity.end() ? std::vector<std::uint64_t>{} : found->second;
  }

  // Counts the writes since the device was last cleared, which settle() does as its last step.
  std::size_t writes() const { return device_->count_calls("write_buffer"); }

  // Creates the state on first use. Until a test calls this, frames run with no interaction at
  // all.
  core::InteractionState& interaction() {
    if (!interaction_) interaction_.emplace();
    return *interaction_;
  }

  // Keeps order and duplicates: a connector with two items appears twice.
  static std::vector<Entity> entities_of(const std::vector<renderer::DrawItem>& items) {
    std::vector<Entity> entities;
    for (const auto& item : items) entities.push_back(item.entity);
    return entities;
  }

  // Declared ahead of the renderer, so it is destroyed after it.
  std::shared_ptr<gpu::null::NullDevice> device_ = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state_;
  LineElementRenderer renderer_;
  renderer::FrameContext frame_;
  core::WorldContext world_;
  core::EntitySet visible_;
  std::optional<core::InteractionState> interaction_;
};

TEST_F(LinePrepare, WithoutDeviceOrStoreNothingHappens) {
  const Entity line = add_line({0, 0});
  // The timers are shared by the whole process. The odd value shows whether a preparation touched
  // them, and the reset at the end keeps it from reaching other tests.
  prepare_timers().scan_ms = 7.0;
  std::vector<renderer::DrawItem> out;
  // A context with no GPU state takes the early return although the renderer itself is set up.
  renderer::FrameContext no_gpu;
  renderer_.prepare(world_, std::vector<Entity>{line}, no_gpu, out);
  EXPECT_THAT(out, IsEmpty());
  EXPECT_EQ(prepare_timers().scan_ms, 7.0) << "timers are left alone";

  // The opposite case: the context is complete, but this renderer was never set up and so has no
  // store.
  LineElementRenderer fresh;
  fresh.prepare(world_, std::vector<Entity>{line}, frame_, out);
  EXPECT_THAT(out, IsEmpty());
  EXPECT_TRUE(fresh.segment_ids_by_entity.empty());
  prepare_timers() = {};
}

TEST_F(LinePrepare, AnIdleFrameDoesNoConnectorWork) {
  const Entity a = add_line({0, 0});
  const Entity b = add_line({0, 100});
  settle({a, b});
  const auto before = renderer_.board_store->segments;
  // Here the stale value must be cleared to zero, even though the frame does nothing else. That
  // differs from the early return without a device, which leaves the timers as they were.
  prepare_timers().scan_ms = 3.0;

  // Nothing handed over and nothing previewed: the fast path pushes nothing, so the runtime keeps the
  // previous items.
  EXPECT_THAT(frame({}), IsEmpty());
  EXPECT_EQ(prepare_timers().scan_ms, 0.0);
  // An interaction state that previews nothing on connectors changes nothing either.
  interaction().selection = {add_shape({500, 500})};
  EXPECT_THAT(frame({}), IsEmpty());
  EXPECT_EQ(writes(), 0u);

  // Handed over again but unchanged: both reused from the store, nothing written.
  interaction_.reset();
  const auto items = frame({a, b});
  EXPECT_EQ(entities_of(items), (std::vector<Entity>{a, b}));
  EXPECT_EQ(renderer_.board_store->segments, before) << "no connector rebuilt";
  EXPECT_EQ(writes(), 0u);
  // The pair gives the connectors that survive culling, then those on the work list. Here both are
  // 2; a single culled connector gives 0 and 1.
  EXPECT_EQ(renderer_.counts(), (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
}

// Nothing is handed over, yet the selection alone forces the longer path because handles have to
// be drawn. The segments must survive it: a selection changes no geometry.
TEST_F(LinePrepare, ASelectedConnectorLeavesTheFastPathWithoutRebuilding) {
  const Entity line = add_line({0, 0});
  settle({line});
  const auto ids = ids_of(line);
  interaction().selection = {line};
  const auto items = frame({});
  EXPECT_EQ(renderer_.counts(), (std::pair<std::uint32_t, std::uint32_t>{0, 0})) << "the work list stays empty";
  EXPECT_EQ(ids_of(line), ids) << "its segments are kept";
  EXPECT_EQ(renderer_.board_store->segments.size(), ids.size());
  // Only its handles are made: the overlay's item, and its own item since this frame gave it none.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].layer, 2);
  EXPECT_EQ(items[1].layer, 1);
  EXPECT_EQ(items[1].entity, line);
  EXPECT_TRUE(renderer_.overlay_flag);
  // A straight connector shows three handles.
  EXPECT_EQ(renderer_.handle_instances.size(), 3u);
}

TEST_F(LinePrepare, AnOverriddenFrameRebuildsItsChildConnectors) {
  const Entity frame_entity = add_shape({0, 0});
  const Entity first = add_outline(frame_entity);
  const Entity second = add_line({10, 10});
  ASSERT_TRUE(world_.insert_component(second, core::Parent{frame_entity}));
  const Entity outside = add_line({200, 0});
  settle({first, second, outside});
  const auto first_ids = ids_of(first);
  const auto second_ids = ids_of(second);
  const auto outside_ids = ids_of(outside);

  // The override lives only in the interaction state. The world's Transform is untouched and no
  // change is recorded, so the children have to be found through the override itself.
  interaction().transform_overrides[frame_entity] = core::Transform{{30, 0}};
  const auto items = frame({});
  EXPECT_THAT(entities_of(items), ::testing::UnorderedElementsAre(first, second));
  // New ids prove the rebuild, for the polyline child and the line child alike.
  EXPECT_NE(ids_of(first), first_ids);
  EXPECT_NE(ids_of(second), second_ids);
  EXPECT_EQ(ids_of(outside), outside_ids);
  // The outline is drawn where the dragged frame shows it: 30 to the right.
  for (const auto& item : items) {
    if (item.entity == first) {
      // The outline's own left edge is -20, and the shown frame stands at 30, which gives 10.
      EXPECT_FLOAT_EQ(item.bounds[0], 10.0f);
    }
  }
  // The old segments went in the same frame.
  EXPECT_EQ(renderer_.board_store->segments.size(), outside_ids.size() + ids_of(first).size() + ids_of(second).size());
}

// Only the end of the line is bound, and the binding links it to a shape that is not its parent.
// The override on that shape is enough to rebuild the line, while the unbound line keeps its
// segments.
TEST_F(LinePrepare, ADraggedBoundShapeRebuildsItsConnectorEveryFrame) {
  const Entity shape = add_shape({-100, 0});
  const Entity line = add_line({0, 0});
  LineBinding binding;
  binding.end = BindingEndpoint{};
  binding.end->target = shape;
  ASSERT_TRUE(world_.insert_component(line, binding));
  const Entity free_line = add_line({0, 100});
  settle({line, free_line});
  const auto free_ids = ids_of(free_line);

  // Moved on after every step, so each frame is compared with the one just before. Comparing with
  // the settled ids alone would also pass if the connector were rebuilt once and then left.
  std::vector<std::uint64_t> previous = ids_of(line);
  for (int step = 1; step <= 3; ++step) {
    // The shape goes to x -90, -80 and -70, so the override differs on each pass.
    interaction().transform_overrides[shape] = core::Transform{{-100.0f + 10.0f * float(step), 0}};
    const auto items = frame({});
    EXPECT_EQ(entities_of(items), (std::vector<Entity>{line})) << "frame " << step;
    EXPECT_NE(ids_of(line), previous) << "frame " << step;
    previous = ids_of(line);
  }
  EXPECT_EQ(ids_of(free_line), free_ids);
}

// Only the shape is handed over, never its outline, so the outline has to be found through its
// Parent link. The second outline belongs to another shape and shows that the search takes in
// changed parents alone.
TEST_F(LinePrepare, AChangedShapeRebuildsItsOutline) {
  const Entity shape = add_shape({0, 0});
  const Entity outline = add_outline(shape);
  const Entity other = add_outline(add_shape({200, 0}));
  settle({outline, other});
  const auto other_ids = ids_of(other);
  const auto ids = ids_of(outline);
  ASSERT_TRUE(world_.insert_component(shape, core::Transform{{50, 0}}));
  const auto items = frame({shape});
  EXPECT_EQ(entities_of(items), (std::vector<Entity>{outline}));
  EXPECT_NE(ids_of(outline), ids);
  EXPECT_EQ(ids_of(other), other_ids);
}

TEST_F(LinePrepare, TheHandleEditPreviewRebuildsItsConnector) {
  const Entity line = add_line({0, 0});
  const Entity other = add_line({0, 100});
  settle({line, other});
  const auto ids = ids_of(line);
  renderer::set_handle_edit_preview(interaction(), renderer::HandleEditPreview{line, 0, {5, 5}});
  // Only the other line is handed over. The previewed one joins the work list after it, which
  // fixes the order of the items checked next.
  const auto items = frame({other});
  EXPECT_EQ(entities_of(items), (std::vector<Entity>{other, line}));
  EXPECT_NE(ids_of(line), ids);
}

// Culling drops the draw item but not the segments, which is what makes the return cheap: the
// entry is still there, so nothing is built or uploaded.
TEST_F(LinePrepare, ACulledConnectorKeepsItsSegmentsAndComesBackWithoutWrites) {
  const Entity line = add_line({0, 0});
  settle({line});
  const auto ids = ids_of(line);
  // The view now covers x 4600 to 5400, far from the line at -40 to 40.
  frame_.camera.x = 5000.0f;
  EXPECT_THAT(frame({line}), IsEmpty());
  EXPECT_EQ(renderer_.counts(), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
  EXPECT_EQ(ids_of(line), ids);
  EXPECT_EQ(renderer_.board_store->segments.size(), ids.size());

  frame_.camera.x = 0.0f;
  EXPECT_EQ(entities_of(frame({line})), (std::vector<Entity>{line}));
  EXPECT_EQ(ids_of(line), ids) << "reused, not rebuilt";
  // The count runs from settle(), so it covers both the culled frame and the return.
  EXPECT_EQ(writes(), 0u);
}

// The dead entity is itself handed over. It must give no item and lose its entry, its segments
// must leave the store, and the instances must be uploaded again to match.
TEST_F(LinePrepare, ADeletedConnectorsSegmentsGoInTheSameFrame) {
  const Entity a = add_line({0, 0});
  const Entity b = add_line({0, 100});
  const Entity c = add_line({0, 200});
  settle({a, b, c});
  const auto a_ids = ids_of(a);
  const auto c_ids = ids_of(c);
  // The middle connector is the one removed, so the one behind it has to move up and any position
  // remembered for it goes stale.
  ASSERT_TRUE(world_.despawn(b));
  const auto items = frame({b});
  EXPECT_THAT(items, IsEmpty());
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(b));
  auto& store = *renderer_.board_store;
  ASSERT_EQ(store.segments.size(), a_ids.size() + c_ids.size());
  // The rest keep their order, and the id map follows it.
  EXPECT_EQ(store.segments.front().id, a_ids.front());
  EXPECT_EQ(store.segments.back().id, c_ids.back());
  for (std::size_t i = 0; i < store.segments.size(); ++i) EXPECT_EQ(store.segment_index(store.segments[i].id), i);
  EXPECT_EQ(store.line_instances.size(), store.segments.size()) << "uploaded again";
}

// The sweep for dead connectors runs only when some entity has ended since the last one; a connector that
// died while it was not handed over is still swept at the next frame.
TEST_F(LinePrepare, AConnectorThatDiedUnmentionedIsSweptAtTheNextFrame) {
  const Entity a = add_line({0, 0});
  const Entity b = add_line({0, 100});
  settle({a, b});
  // Not being handed over is no reason to drop a connector: b keeps its entry for as long as it is
  // alive.
  frame({a});
  ASSERT_TRUE(renderer_.segment_ids_by_entity.contains(b));
  ASSERT_TRUE(world_.despawn(b));
  frame({a});
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(b));
  EXPECT_EQ(renderer_.board_store->segments.size(), ids_of(a).size());
}

// Deaths the frame's despawned set does not name (a connector replaced under another generation, one that
// died in a frame the renderer did not prepare) are still found beside those it names, and a despawn it
// names alone gives back only that connector's segments.
TEST_F(LinePrepare, DeathsTheDespawnedSetDoesNotNameAreStillSwept) {
  const Entity a = add_line({0, 0});
  const Entity b = add_line({0, 100});
  const Entity c = add_line({0, 200});
  const Entity d = add_line({0, 300});
  settle({a, b, c, d});
  // Replaced under another generation: the store's count of ended entities moves, the tracker names none.
  world_.spawn_at(Entity::from_parts(b.index, b.generation + 1));
  ASSERT_TRUE(world_.despawn(c));
  frame({a, c});
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(b));
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(c));
  // Died in a frame without a preparation; the next one names only another death.
  ASSERT_TRUE(world_.despawn(a));
  // Stands for a frame that was not prepared: it wipes the record of a's death, so the next sweep
  // cannot rely on the despawned set alone.
  world_.changes.clear();
  ASSERT_TRUE(world_.despawn(d));
  frame({d});
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(a));
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(d));
  // All four connectors are gone, b and c in the first sweep and a and d in the second, and none
  // may leave segments behind.
  EXPECT_TRUE(renderer_.board_store->segments.empty());
}

// A rebuild removes the old segments and appends the new ones, so the order a, b, c becomes a, c,
// b. The untouched connectors close up without changing their order relative to each other.
TEST_F(LinePrepare, ARebuiltConnectorMovesToTheEndOfTheStore) {
  const Entity a = add_line({0, 0});
  const Entity b = add_line({0, 100});
  const Entity c = add_line({0, 200});
  settle({a, b, c});
  ASSERT_TRUE(world_.insert_component(b, core::Transform{{0, 120}}));
  frame({a, b, c});
  const auto& store = *renderer_.board_store;
  ASSERT_EQ(store.segments.size(), 3u);
  EXPECT_EQ(store.segments[0].id, ids_of(a).front());
  EXPECT_EQ(store.segments[1].id, ids_of(c).front());
  EXPECT_EQ(store.segments[2].id, ids_of(b).front());
  // The line lies on y 0 in its own frame, so the stored point shows the new position of 120.
  // Segments are kept in board coordinates.
  EXPECT_FLOAT_EQ(store.segments[2].p0.y, 120.0f);
}

TEST_F(LinePrepare, AFullRebuildGivesNewIdsToTheVisibleConnectors) {
  const Entity near_line = add_line({0, 0});
  const Entity far_line = add_line({3000, 0});
  settle({near_line});
  frame_.camera.x = 3000.0f;
  // Builds the far line while the camera is on it. Both lines now have entries, though only one of
  // them is ever in view at a time.
  frame({far_line});
  frame_.camera.x = 0.0f;
  const auto near_ids = ids_of(near_line);
  // Without this entry the later check that the full rebuild dropped it would prove nothing.
  ASSERT_FALSE(ids_of(far_line).empty());

  // The runtime's visible set holds only the near one.
  visible_ = core::EntitySet{near_line};
  // A full rebuild throws away all entries and builds again only what is visible. The far line is
  // handed over too, but stays without segments.
  const auto items = frame({near_line, far_line}, true);
  EXPECT_EQ(entities_of(items), (std::vector<Entity>{near_line}));
  EXPECT_NE(ids_of(near_line), near_ids);
  EXPECT_FALSE(renderer_.segment_ids_by_entity.contains(far_line));
  EXPECT_EQ(renderer_.board_store->segments.size(), ids_of(near_line).size());

  // Once in view it has no entry, so it is built.
  frame_.camera.x = 3000.0f;
  EXPECT_EQ(entities_of(frame({far_line})), (std::vector<Entity>{far_line}));
  EXPECT_FALSE(ids_of(far_line).empty());
}

TEST_F(LinePrepare, ItemsCarryTheRendererBoundsAndLocalOrder) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> local_z;
    std::uint32_t sub_order;
  };
  // The sub order is LocalZ read as unsigned, plus one, with a missing LocalZ treated as 0. So 5
  // gives 6, and -2 reads 4294967294 and gives 4294967295. For -1 the sum would wrap to 0 and put
  // the item first, so it stays at the maximum.
  const Case cases[] = {
      {"no LocalZ", std::nullopt, 1},
      {"LocalZ 0", 0, 1},
      {"LocalZ 5", 5, 6},
      {"LocalZ -2 reads 4294967294", -2, std::numeric_limits<std::uint32_t>::max()},
      {"LocalZ -1 saturates", -1, std::numeric_limits<std::uint32_t>::max()},
  };
  for (const Case& c : cases) {
    const Entity line = add_line({100, 50});
    if (c.local_z) {
      ASSERT_TRUE(world_.insert_component(line, core::LocalZ{*c.local_z}));
    }
    // Lines from earlier cases are still in the world but are not handed over, so exactly one item
    // comes back.
    const auto items = frame({line});
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0].sub_order, c.sub_order) << c.name;
    EXPECT_EQ(items[0].renderer, "line-element");
    EXPECT_EQ(items[0].layer, 1);
    EXPECT_EQ(items[0].z_order, 0u);
    EXPECT_EQ(items[0].z_value, 0);
    // The box is in the line's own coordinates; the item's bounds are the same box moved by (100,
    // 50). Index 0 is the least x and index 3 the greatest y.
    const core::Rect box = line_bounds(*world_.get<core::LineGeometry>(line));
    EXPECT_FLOAT_EQ(items[0].bounds[0], box.min_x + 100.0f) << c.name;
    EXPECT_FLOAT_EQ(items[0].bounds[3], box.max_y + 50.0f) << c.name;
  }
}

TEST_F(LinePrepare, CullingCountsTheViewsBorderAsInside) {
  // The view is x in -400..400, y in -300..300.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    core::BoundingBox box;
    bool drawn;
  };
  const Case cases[] = {
      {"touching the right edge", {{400, 0}, {450, 10}}, true},
      {"touching the top edge", {{0, -350}, {10, -300}}, true},
      {"just beyond the left edge", {{-460, 0}, {-400.5f, 10}}, false},
      {"below the view", {{0, 301}, {10, 320}}, false},
      {"a NaN coordinate", {{nan, 0}, {10, 10}}, false},
  };
  for (const Case& c : cases) {
    // No Transform is added, so the box of each case is already in board coordinates and can be
    // checked directly against the edges of the view.
    const Entity entity = world_.spawn();
    core::LineGeometry line;
    line.start = c.box.min;
    line.end = c.box.max;
    ASSERT_TRUE(world_.insert_component(entity, line));
    ASSERT_TRUE(world_.insert_component(entity, c.box));
    const auto items = frame({entity});
    EXPECT_EQ(items.size(), c.drawn ? 1u : 0u) << c.name;
  }

  // Without bounds a connector is never culled and has zero bounds.
  const Entity unbounded = world_.spawn();
  core::LineGeometry far_line;
  far_line.start = {9000, 9000};
  far_line.end = {9100, 9000};
  ASSERT_TRUE(world_.insert_component(unbounded, far_line));
  const auto items = frame({unbounded});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(LinePrepare, EntitiesWithoutGeometryAreSkipped) {
  const Entity shape = add_shape({0, 0});
  const auto items = frame({shape});
  EXPECT_THAT(items, IsEmpty());
  // Entities without line or polyline geometry are left out before the counting, so a handed over
  // shape does not even raise the second number.
  EXPECT_EQ(renderer_.counts(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

// Leftovers are planted by hand as if an earlier frame had shown handles. The line is handed over
// but not selected, so the preparation runs past the fast path and has to clear the flag, the
// handles and the overlay store.
TEST_F(LinePrepare, TheOverlayIsResetByEveryPreparationPastTheFastPath) {
  const Entity line = add_line({0, 0});
  settle({line});
  renderer_.overlay_flag = true;
  renderer_.handle_instances.resize(3);
  renderer_.overlay_store->push_segment(straight_segment({0, 0}, {10, 0}, {}, 1.0f));
  frame({line});
  EXPECT_FALSE(renderer_.overlay_flag);
  EXPECT_TRUE(renderer_.handle_instances.empty());
  EXPECT_TRUE(renderer_.overlay_store->segments.empty());
}

TEST_F(LinePrepare, TheHandleBufferGrowsToTheNeededCapacity) {
  auto& device = *state_.device;
  auto& queue = *state_.queue;
  renderer_.handle_instances.assign(10, HandleInstance{});
  renderer_.upload_handle_instances(device, queue);
  // An instance takes 64 bytes. Ten of them need 640, but the first buffer is made for at least
  // 16, hence 1024; the write still covers just the 640 in use.
  EXPECT_EQ(device_->count_calls("create_buffer lines_handle_instance_buffer size=1024 usage=copy_dst|vertex"), 1u);
  EXPECT_EQ(renderer_.handle_instance_capacity, 16u);
  EXPECT_EQ(device_->count_calls("write_buffer lines_handle_instance_buffer offset=0 size=640"), 1u);

  renderer_.handle_instances.assign(17, HandleInstance{});
  renderer_.upload_handle_instances(device, queue);
  // Past that minimum the buffer grows to exactly what is needed: 17 instances make 1088 bytes,
  // with no room to spare.
  EXPECT_EQ(device_->count_calls("create_buffer lines_handle_instance_buffer size=1088"), 1u);
  EXPECT_EQ(renderer_.handle_instance_capacity, 17u);

  renderer_.handle_instances.assign(12, HandleInstance{});
  renderer_.upload_handle_instances(device, queue);
  // Counts the creations of any size, so it stays at the two made above. Needing fewer instances
  // does not shrink the buffer.
  EXPECT_EQ(device_->count_calls("create_buffer lines_handle_instance_buffer"), 2u) << "reused while large enough";
  EXPECT_EQ(renderer_.handle_instance_buffer->size(), 1088u);
}

TEST_F(LinePrepare, SlowScansAreLoggedWithTheirValues) {
  struct Case {
    std::chrono::microseconds step;
    bool logged;
  };
  for (const Case c : {Case{std::chrono::microseconds(1500), true}, Case{std::chrono::microseconds(900), false}}) {
    const Entity shape = add_shape({0, 0});
    const Entity outline = add_outline(shape);
    // The first build happens before the stepping clock is set and before the capture starts, so
    // the log can only come from the single frame below.
    settle({outline});
    SteppingClock clock(c.step);
    renderer_.set_clock(clock);
    ASSERT_TRUE(world_.insert_component(shape, core::Transform{{10, 0}}));
    kavelo::testing::LogCapture capture("info");
    frame({shape});
    // The clock above ends with this pass of the loop while the renderer lives on, so the system
    // clock has to be put back first.
    renderer_.set_clock(utils::system_clock());
    std::vector<std::string> perf;
    // The capture takes every line at info level; only the renderer's own timing lines matter
    // here.
    for (const std::string& line : capture.lines()) {
      if (line.find("perf line_element.prepare") != std::string::npos) perf.push_back(line);
    }
    if (c.logged) {
      // One changed entity, the shape, and one added connector, its outline. The duration is the
      // single 1500 microsecond step.
      EXPECT_THAT(perf, ::testing::ElementsAre(
                            "info quillmere_plugin_line_element::plugin: perf line_element.prepare "
                            "changed_parent_children_scan took 1.50ms changed_entities=1 added=1"));
    } else {
      EXPECT_THAT(perf, IsEmpty());
    }
  }
}

TEST(ConnectorTransforms, TheShownTransformComesFirst) {
  core::WorldContext world;
  const Entity parent = world.spawn();
  ASSERT_TRUE(world.insert_component(parent, core::Transform{{100, 0}}));
  const Entity child = world.spawn();
  ASSERT_TRUE(world.insert_component(child, core::Transform{{5, 0}}));
  ASSERT_TRUE(world.insert_component(child, core::Parent{parent}));
  core::InteractionState interaction;
  interaction.transform_overrides[parent] = core::Transform{{130, 0}};

  // With the interaction given, the parent's override replaces its stored transform: 130 + 5 =
  // 135. Without it the stored one counts: 100 + 5 = 105.
  EXPECT_EQ(connector_world_transform(world, &interaction, child)->position, (Vec2{135, 0}));
  EXPECT_EQ(connector_world_transform(world, nullptr, child)->position, (Vec2{105, 0}));
  // An entity without a Transform yields no value rather than an identity transform, so a caller
  // has to check before using it.
  EXPECT_FALSE(connector_world_transform(world, nullptr, world.spawn()));

  // The child itself has no override; the answer comes from walking up to its parent.
  EXPECT_TRUE(target_or_ancestor_overridden(world, interaction, child));
  EXPECT_FALSE(target_or_ancestor_overridden(world, interaction, world.spawn()));
  EXPECT_TRUE(target_or_ancestor_in_set(world, core::EntitySet{parent}, child));
  // A loop of Parent links ends the walk.
  ASSERT_TRUE(world.insert_component(parent, core::Parent{child}));
  // The set holds an unrelated entity, so no match can stop the walk early. Only noticing the loop
  // from child to parent and back lets the call return.
  EXPECT_FALSE(target_or_ancestor_in_set(world, core::EntitySet{world.spawn()}, child));
}

// Points take the whole transform, handles only its scale since they are offsets from their point:
// x 10 becomes 2 * 10 + 100 = 120, while the handle (2, 0) becomes (4, 0).
TEST(ConnectorTransforms, APolylineInBoardSpaceKeepsItsPeriodAndMapsItsHandles) {
  core::PolylineGeometry polyline;
  polyline.points = {{0, 0}, {10, 0}};
  polyline.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{2, 0}}, {Vec2{-2, 1}, std::nullopt}};
  polyline.pattern = core::PolylineGeometry::dashed;
  polyline.thickness = 2.0f;
  const core::Transform doubled{{100, 0}, {2, 2}};
  const PolylineStroke stroke = polyline_to_world(polyline, doubled, {0, 0});
  ASSERT_EQ(stroke.points.size(), 2u);
  EXPECT_EQ(stroke.points[1].point, (Vec2{120, 0}));
  EXPECT_EQ(stroke.points[0].out, (Vec2{4, 0}));
  EXPECT_EQ(stroke.points[1].in, (Vec2{-4, 2}));
  EXPECT_FLOAT_EQ(stroke.pattern_spacing, -24.0f) << "the unscaled period, negated for a curved polyline";

  // Without handles the polyline is straight, and the same period of 24 comes back positive.
  polyline.handles.reset();
  EXPECT_FLOAT_EQ(polyline_to_world(polyline, std::nullopt, {0, 0}).pattern_spacing, 24.0f);
}

}  // namespace
