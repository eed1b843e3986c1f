// The shape renderer on the null back end: the instance record, what prepare caches and emits, and the
// calls a run of shapes records.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "shape_board.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::shape_element;
using kavelo::testing::LogCapture;
using kavelo::testing::ShapeBoard;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keeps the pipeline changes and draw calls in recorded order, so a test can match that sequence
// exactly without listing the buffer and stencil calls between them.
std::vector<std::string> draws_of(const std::vector<std::string>& lines) {
  std::vector<std::string> draws;
  for (const auto& line : lines) {
    if (line.starts_with("draw") || line.starts_with("set_pipeline")) draws.push_back(line);
  }
  return draws;
}

// The vertex layout has to match the bytes of the record copied into the buffer, or the shader
// would read one field as another. The offsets are written out here so that a moved or resized
// field shows up.
TEST(ShapeInstance, AttributeOffsetsAndLocationsFollowTheRecord) {
  const gpu::VertexBufferLayout layout = shape_instance_layout();
  EXPECT_EQ(layout.array_stride, 140u);
  EXPECT_EQ(layout.step_mode, gpu::VertexStepMode::instance);
  const std::uint64_t offsets[] = {0, 8, 16, 24, 28, 32, 36, 40, 56, 72, 80, 84, 100, 104, 108, 124};
  ASSERT_EQ(layout.attributes.size(), 16u);
  // Runs along the record: each attribute must begin where the one before it ended. The last
  // begins at 124 and ends at 140, which is the stride, so there is no padding between records
  // either.
  std::uint64_t end = 0;
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(layout.attributes[i].shader_location, i);
    EXPECT_EQ(layout.attributes[i].offset, offsets[i]) << "location " << i;
    EXPECT_EQ(layout.attributes[i].offset, end) << "no gap before location " << i;
    end = layout.attributes[i].offset + gpu::vertex_format_size(layout.attributes[i].format);
  }
  EXPECT_EQ(end, 140u);
}

// Kinds 0 to 12 keep their number in the shader; the five named below take types 13 to 17, each
// used once.
TEST(ShapeInstance, KindsMapToShaderTypes) {
  for (std::uint32_t kind = 0; kind <= 12; ++kind) EXPECT_EQ(shader_shape_type(kind), kind);
  EXPECT_EQ(shader_shape_type(core::Geometry::arrow_both), 16u);
  EXPECT_EQ(shader_shape_type(core::Geometry::speech_bubble), 17u);
  EXPECT_EQ(shader_shape_type(core::Geometry::cloud), 13u);
  EXPECT_EQ(shader_shape_type(core::Geometry::db), 15u);
  EXPECT_EQ(shader_shape_type(core::Geometry::cross), 14u);
}

TEST(ShapeInstance, SizeAndCornerValuesByKind) {
  const core::Transform place{{0.0f, 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f};
  const core::Fill fill = core::Fill::solid_color({1.0f, 1.0f, 1.0f, 1.0f});
  // The size is the full extent before scaling. The corner value depends on the kind: a length for
  // the rounded rectangle, repeated for its four corners, but a share of the height for the
  // document, 25 / 100 = 0.25. A document of height 0 has no such share and gets 0.5.
  struct Case {
    core::Geometry geometry;
    std::array<float, 2> size;
    float corner;
    std::array<float, 4> border;
  };
  const Case cases[] = {
      {{core::Geometry::circle, {30.0f, 0.0f, 0.0f}}, {60.0f, 60.0f}, 0.0f, {}},
      {{core::Geometry::ellipse, {40.0f, 20.0f, 0.0f}}, {80.0f, 40.0f}, 0.0f, {}},
      {{core::Geometry::rounded_rect, {100.0f, 50.0f, 12.0f}}, {100.0f, 50.0f}, 12.0f, {12.0f, 12.0f, 12.0f, 12.0f}},
      {{core::Geometry::document, {80.0f, 100.0f, 25.0f}}, {80.0f, 100.0f}, 0.25f, {}},
      {{core::Geometry::document, {80.0f, 0.0f, 25.0f}}, {80.0f, 0.0f}, 0.5f, {}},
      {{core::Geometry::cloud, {200.0f, 100.0f, 0.0f}}, {200.0f, 100.0f}, 0.0f, {}},
  };
  for (const Case& c : cases) {
    const auto record = build_shape_instance(place, c.geometry, &fill, nullptr, nullptr, nullptr);
    EXPECT_EQ(record.size, c.size) << "kind " << c.geometry.kind;
    EXPECT_FLOAT_EQ(record.corner_radius, c.corner) << "kind " << c.geometry.kind;
    EXPECT_EQ(record.border_radius, c.border) << "kind " << c.geometry.kind;
  }
}

// The record has no field of its own for a gradient's end colour, so with a gradient the stroke's
// colour gives way to it, while the stroke width is still carried.
TEST(ShapeInstance, GradientCarriesItsEndColourInTheStrokeSlot) {
  const core::Transform place{{5.0f, 6.0f}, {2.0f, 3.0f}, 0.5f, 0.0f};
  const core::Geometry geometry{core::Geometry::rect, {10.0f, 20.0f, 0.0f}};
  const core::Fill gradient{{1.0f, 0.0f, 0.0f, 0.4f}, {0.0f, 0.0f, 1.0f, 1.0f}, 1.25f, core::Fill::radial_gradient};
  const core::Stroke stroke{{0.0f, 1.0f, 0.0f, 1.0f}, 3.0f};
  // The negative second value is there on purpose: it arrives in the last packed parameter as 0.
  const core::DbStrokeStyle db{core::DbStrokeStyle::dotted, -4.0f};
  const auto record = build_shape_instance(place, geometry, &gradient, &stroke, nullptr, &db);
  EXPECT_EQ(record.fill_color, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.4f}));
  EXPECT_EQ(record.stroke_color, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(record.stroke_width, 3.0f);
  // In order: the gradient type (2 for radial), the gradient angle, the dotted style as 2, and the
  // style's second value, raised from -4 to 0.
  EXPECT_EQ(record.packed_params, (std::array<float, 4>{2.0f, 1.25f, 2.0f, 0.0f}));
  EXPECT_EQ(record.position, (std::array<float, 2>{5.0f, 6.0f}));
  EXPECT_EQ(record.scale, (std::array<float, 2>{2.0f, 3.0f}));
  EXPECT_EQ(record.rotation, 0.5f);

  // A linear gradient sets the first parameter to 1, which tells it apart from the radial one
  // above.
  const core::Fill linear{{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 0.0f, core::Fill::linear_gradient};
  EXPECT_EQ(build_shape_instance(place, geometry, &linear, nullptr, nullptr, nullptr).packed_params[0], 1.0f);

  // A solid fill leaves the stroke its own colour, and without a DbStrokeStyle the packed
  // parameters are all zero.
  const core::Fill solid = core::Fill::solid_color({1.0f, 1.0f, 0.0f, 1.0f});
  const core::Shadow shadow{{0.0f, 0.0f, 0.0f, 0.5f}, 4.0f, 8.0f, 6.0f, 0.2f, 0.9f};
  const auto plain = build_shape_instance(place, geometry, &solid, &stroke, &shadow, nullptr);
  EXPECT_EQ(plain.stroke_color, (std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(plain.packed_params, (std::array<float, 4>{}));
  EXPECT_EQ(plain.shadow_offset, (std::array<float, 2>{4.0f, 8.0f}));
  EXPECT_EQ(plain.shadow_blur_radius, 6.0f);
  EXPECT_EQ(plain.shadow_top_width, 0.2f);
  EXPECT_EQ(plain.shadow_bottom_width, 0.9f);
}

// An entity gets a record and an item if it has a fill, a stroke or clips its children. One with
// none of these is skipped, and the items keep the order of the list passed in.
TEST(ShapePrepare, RecordsOnlyShapesThatShowOrClip) {
  ShapeBoard board;
  const auto filled = board.add_rect(0, 0, 10, 10, true);
  const auto bare = board.add_rect(20, 0, 10, 10, false);
  const auto clip = board.add_rect(40, 0, 10, 10, false, false, true);
  const auto stroked = board.add_rect(60, 0, 10, 10, false, true);
  const auto items = board.frame({filled, bare, clip, stroked});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].entity, filled);
  EXPECT_EQ(items[1].entity, clip);
  EXPECT_EQ(items[2].entity, stroked);
  EXPECT_EQ(items[0].renderer, "shape-element");
  EXPECT_FALSE(board.renderer.instance_cache.contains(bare));
  EXPECT_TRUE(board.renderer.clip_entities.contains(clip));
  EXPECT_FALSE(board.renderer.clip_entities.contains(filled));
  // The invisible clipping shape draws nothing but still has its record.
  EXPECT_EQ(board.renderer.instance_cache.at(clip).record.fill_color, (std::array<float, 4>{}));
  // The pair holds the recorded shapes in view, then all recorded shapes. The bare rectangle
  // counts in neither.
  EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{3, 3}));

  // Losing what made it visible drops the record; a despawned entity goes too.
  ASSERT_TRUE(board.world.remove_component<core::Fill>(filled));
  ASSERT_TRUE(board.world.despawn(stroked));
  // Only the first entity is listed, yet the despawned one loses its record as well: being left
  // out of the list does not drop a record, but no longer existing does.
  EXPECT_EQ(board.frame({filled}).size(), 0u);
  EXPECT_FALSE(board.renderer.instance_cache.contains(filled));
  EXPECT_FALSE(board.renderer.instance_cache.contains(stroked));
  EXPECT_TRUE(board.renderer.instance_cache.contains(clip));  // not listed: its record stays
  EXPECT_EQ(board.renderer.cached_count, 1u);
}

TEST(ShapePrepare, ItemBoundsAreTheBoxOfTheRotatedScaledRectangle) {
  ShapeBoard board;
  const auto entity = board.add_rect(100, 50, 40, 20);
  // The transform is replaced after the shape was added, so the bounds have to come from the
  // current component. The float angle is only close to a quarter turn, hence the tolerance in the
  // checks below.
  ASSERT_TRUE(board.world.insert_component(entity, core::Transform{{100.0f, 50.0f}, {2.0f, 1.0f}, 1.5707963f, 0.0f}));
  ASSERT_TRUE(board.world.insert_component(entity, core::LocalZ{7}));
  const auto items = board.frame({entity});
  ASSERT_EQ(items.size(), 1u);
  // 80 × 20 after the scale, turned a quarter: 20 wide and 80 tall about the centre.
  EXPECT_NEAR(items[0].bounds[0], 90.0f, 1e-3f);
  EXPECT_NEAR(items[0].bounds[1], 10.0f, 1e-3f);
  EXPECT_NEAR(items[0].bounds[2], 110.0f, 1e-3f);
  EXPECT_NEAR(items[0].bounds[3], 90.0f, 1e-3f);
  // LocalZ reaches the item as its sub_order.
  EXPECT_EQ(items[0].sub_order, 7u);
}

// The count of recorded shapes in view is the same whichever of the records and the view is the smaller.
TEST(ShapePrepare, CountsRecordedShapesInViewFromEitherSide) {
  struct Case {
    const char* name;
    int others_in_view;  // entities in view that are no shapes
    bool shapes_in_view;
  };
  // Six shapes are recorded in both cases. The first view holds 2 entities, fewer than the
  // records, and both count; the second holds 2 + 9 + 1 = 12, more than the records, of which only
  // 3 are shapes.
  const Case cases[] = {{"view smaller than the records", 0, false}, {"view larger than the records", 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeBoard board;
    std::vector<core::Entity> shapes;
    for (int i = 0; i < 6; ++i) shapes.push_back(board.add_rect(float(i) * 20.0f, 0, 10, 10));
    // The view is emptied and filled again by hand, so that its size and its share of shapes are
    // exactly those of the case.
    board.visible.clear();
    board.visible.insert(shapes[1]);
    board.visible.insert(shapes[4]);
    for (int i = 0; i < c.others_in_view; ++i) board.visible.insert(board.world.spawn());
    if (c.shapes_in_view) board.visible.insert(shapes[5]);
    board.frame(shapes);
    EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{c.shapes_in_view ? 3u : 2u, 6u}));
  }
}

// While an override is set, it stands in for the entity's own Transform, in the cached record as
// well as in the item's bounds.
TEST(ShapePrepare, ADraggedShapeIsPlacedByItsOverride) {
  ShapeBoard board;
  const auto entity = board.add_rect(0, 0, 10, 10);
  core::InteractionState interaction;
  interaction.set_transform_override(entity, core::Transform{{300.0f, 200.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
  // The context is put together by hand because it has to carry the interaction state.
  renderer::FrameContext context;
  context.gpu = &board.state;
  context.interaction = &interaction;
  context.visible = &board.visible;
  std::vector<renderer::DrawItem> items;
  board.renderer.prepare(board.world, std::vector<core::Entity>{entity}, context, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(board.renderer.instance_cache.at(entity).record.position, (std::array<float, 2>{300.0f, 200.0f}));
  // The 10 by 10 rectangle centred on (300, 200) spans 295 to 305 and 195 to 205; one lower and
  // one upper bound are enough to show that the box moved with it.
  EXPECT_NEAR(items[0].bounds[0], 295.0f, 1e-3f);
  EXPECT_NEAR(items[0].bounds[3], 205.0f, 1e-3f);
}

// Clipping shapes are drawn first with the stencil pipeline, neighbours joined into one call, then
// the whole run is drawn at once with the main pipeline.
TEST(ShapeDraw, OneInstancedDrawPerRunAfterRangedStencilDraws) {
  ShapeBoard board;
  const auto a = board.add_rect(0, 0, 10, 10, true, false, true);
  const auto b = board.add_rect(10, 0, 10, 10, true, false, true);
  const auto c = board.add_rect(20, 0, 10, 10, true);
  const auto d = board.add_rect(30, 0, 10, 10, true, false, true);
  const auto e = board.add_rect(40, 0, 10, 10, true);
  const auto items = board.frame({a, b, c, d, e});
  std::uint32_t batches = 0;
  const auto lines = board.draw_runs({items}, &batches);
  // The numbers are vertices, instances, first vertex and first instance. The clipping shapes sit
  // at places 0, 1 and 3, so the first two share a draw and the third needs its own, starting at
  // instance 3.
  EXPECT_THAT(draws_of(lines), ElementsAre("set_pipeline shape_stencil_pipeline", "draw 6 2 0 0", "draw 6 1 0 3",
                                           "set_pipeline shape_pipeline", "draw 6 5 0 0"));
  // Five records of 140 bytes make 700, written in one call and bound as one range.
  EXPECT_THAT(lines, ::testing::Contains("write_buffer shape_instance_buffer offset=0 size=700"));
  EXPECT_THAT(lines, ::testing::Contains("set_vertex_buffer 0 shape_instance_buffer offset=0 size=700"));
  EXPECT_THAT(lines, ::testing::Contains("set_stencil_reference 1"));
  // The two stencil draws do not add to the batch count.
  EXPECT_EQ(batches, 1u);

  // The bytes written are the cached records in the run's order.
  ASSERT_FALSE(board.writes.empty());
  const auto& bytes = board.writes.back().data;
  ASSERT_EQ(bytes.size(), 700u);
  ShapeElementInstance third;
  // The record of c is third in the run, so its bytes begin at 280. They are copied out rather
  // than read through a cast pointer, as the buffer is plain bytes.
  std::memcpy(&third, bytes.data() + 2 * 140, 140);
  EXPECT_EQ(third, board.renderer.instance_cache.at(c).record);
}

// The x of each record written by the run's write, in the order written.
std::vector<float> written_positions(const std::vector<std::byte>& bytes) {
  std::vector<float> xs;
  // The condition stops before a record that would run past the end, so empty input gives an empty
  // list.
  for (std::size_t offset = 0; offset + 140 <= bytes.size(); offset += 140) {
    ShapeElementInstance record;
    std::memcpy(&record, bytes.data() + offset, 140);
    xs.push_back(record.position[0]);
  }
  return xs;
}

// The run decides what is written, not the order in which prepare() cached the records: a run may
// be reversed, skip shapes or name one twice, and each item still gets its own record at its own
// place.
TEST(ShapeDraw, RunsInAnyOrderWriteTheirItemsRecordsInItemOrder) {
  struct Case {
    const char* name;
    std::vector<int> order;  // indices into the prepared shapes
  };
  const std::vector<Case> cases = {
      {"as prepared", {0, 1, 2, 3, 4}},
      {"reversed", {4, 3, 2, 1, 0}},
      {"a middle stretch", {1, 2, 3}},
      {"with a gap", {0, 1, 3, 4}},
      {"one twice", {2, 2}},
  };
  for (const Case& c : cases) {
    ShapeBoard board;
    std::vector<core::Entity> entities;
    // Shape i stands at x = 10 * i, which lets a written record be recognised by its position
    // alone. Only shape 3 clips.
    for (int i = 0; i < 5; ++i) entities.push_back(board.add_rect(10.0f * i, 0, 5, 5, true, false, i == 3));
    const auto items = board.frame(entities);
    std::vector<renderer::DrawItem> run;
    std::vector<float> expected;
    for (const int i : c.order) {
      run.push_back(items[static_cast<std::size_t>(i)]);
      expected.push_back(10.0f * static_cast<float>(i));
    }
    const auto lines = board.draw_runs({run});
    ASSERT_FALSE(board.writes.empty()) << c.name;
    EXPECT_EQ(written_positions(board.writes.back().data), expected) << c.name;
    // The clipping shape's stencil draw points at its place in the run.
    const auto at = std::find(c.order.begin(), c.order.end(), 3);
    if (at != c.order.end()) {
      EXPECT_THAT(lines, ::testing::Contains("draw 6 1 0 " + std::to_string(at - c.order.begin()))) << c.name;
    } else {
      // Without a clipping shape in the run, the stencil pipeline is not even bound.
      EXPECT_THAT(lines, ::testing::Not(::testing::Contains("set_pipeline shape_stencil_pipeline"))) << c.name;
    }
  }
}

// Removing records moves others within the cache, so lookups by entity and the bytes written
// afterwards both have to follow the move.
TEST(ShapeDraw, RecordsStayTheirEntitiesAfterOthersAreRemoved) {
  ShapeBoard board;
  std::vector<core::Entity> entities;
  for (int i = 0; i < 5; ++i) entities.push_back(board.add_rect(10.0f * i, 0, 5, 5));
  auto items = board.frame(entities);
  // The first goes (its slot is refilled by the last record), the third loses its fill and stroke.
  ASSERT_TRUE(board.world.despawn(entities[0]));
  ASSERT_TRUE(board.world.remove_component<core::Fill>(entities[2]));
  // This second prepare is what removes the two records: entity 0 because it no longer exists,
  // entity 2 because nothing is left to show.
  items = board.frame({entities[1], entities[2], entities[3], entities[4]});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(board.renderer.instance_cache.size(), 3u);
  EXPECT_FALSE(board.renderer.instance_cache.contains(entities[0]));
  EXPECT_FALSE(board.renderer.instance_cache.contains(entities[2]));
  // Checked by entity, the survivors still hold x = 10, 30 and 40. An index left stale by the move
  // would return a neighbour's position here.
  for (const int i : {1, 3, 4}) {
    EXPECT_EQ(board.renderer.instance_cache.at(entities[static_cast<std::size_t>(i)]).record.position[0],
              10.0f * static_cast<float>(i));
  }
  board.draw_runs({items});
  ASSERT_FALSE(board.writes.empty());
  EXPECT_EQ(written_positions(board.writes.back().data), (std::vector<float>{10.0f, 30.0f, 40.0f}));

  // A new entity that takes the despawned one's index is not mistaken for it.
  const auto reused = board.world.spawn();
  EXPECT_FALSE(board.renderer.instance_cache.contains(reused));
}

// The runs of a frame share one instance buffer, so each begins where the one before ended.
// Writing both at offset 0 would overwrite the records that the first draw refers to.
TEST(ShapeDraw, RunsOfOneFrameTakeTheirOwnSlots) {
  ShapeBoard board;
  std::vector<core::Entity> entities;
  for (int i = 0; i < 7; ++i) entities.push_back(board.add_rect(10.0f * i, 0, 5, 5));
  const auto items = board.frame(entities);
  const std::vector<renderer::DrawItem> first(items.begin(), items.begin() + 3);
  const std::vector<renderer::DrawItem> second(items.begin() + 3, items.end());
  const auto lines = board.draw_runs({first, second});
  // Three records fill the first 3 * 140 = 420 bytes, and the other four take the 560 after them.
  EXPECT_THAT(lines, ::testing::Contains("set_vertex_buffer 0 shape_instance_buffer offset=0 size=420"));
  EXPECT_THAT(lines, ::testing::Contains("set_vertex_buffer 0 shape_instance_buffer offset=420 size=560"));
  EXPECT_THAT(lines, ::testing::Contains("write_buffer shape_instance_buffer offset=420 size=560"));
  // The offset counts records, not bytes, and goes back to 0 only with begin_frame(). A frame that
  // skipped that call would go on filling after the previous one.
  EXPECT_EQ(board.renderer.instance_offset, 7u);
  board.renderer.begin_frame();
  EXPECT_EQ(board.renderer.instance_offset, 0u);
}

TEST(ShapeDraw, CapacityGrowsToThePowerOfTwoARunNeeds) {
  ShapeBoard board;
  EXPECT_EQ(board.renderer.instance_capacity, 1024u);
  std::vector<core::Entity> entities;
  // One shape more than the starting capacity of 1024 is enough to force the growth.
  for (int i = 0; i < 1025; ++i) entities.push_back(board.add_rect(static_cast<float>(i), 0, 1, 1));
  const auto items = board.frame(entities);
  const auto lines = board.draw_runs({items});
  EXPECT_EQ(board.renderer.instance_capacity, 2048u);
  // The new buffer holds 2048 records of 140 bytes, 286720 in all, and the run still goes out as a
  // single draw.
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("create_buffer shape_instance_buffer size=286720")));
  EXPECT_THAT(draws_of(lines), ElementsAre("set_pipeline shape_pipeline", "draw 6 1025 0 0"));

  // 1000 records written, then 30 more in the same frame: 1030 slots.
  ShapeBoard second;
  std::vector<core::Entity> many;
  for (int i = 0; i < 1030; ++i) many.push_back(second.add_rect(static_cast<float>(i), 0, 1, 1));
  const auto all = second.frame(many);
  // Neither run is too large on its own. The need is counted from the slots already taken in this
  // frame, 1000 + 30 = 1030, which is over 1024, and the growth does not set the offset back.
  second.draw_runs({{all.begin(), all.begin() + 1000}, {all.begin() + 1000, all.end()}});
  EXPECT_EQ(second.renderer.instance_capacity, 2048u);
  EXPECT_EQ(second.renderer.instance_offset, 1030u);
}

// An item whose entity has no cached record is left out of the draw and named in a warning. If
// nothing remains, a second warning follows and not even a pipeline is bound.
TEST(ShapeDraw, RunsWithoutRecordsWarnAndDrawWhatTheyHave) {
  ShapeBoard board;
  renderer::DrawItem stranger;
  // The entity exists but was never prepared, so the cache knows nothing of it.
  stranger.entity = board.world.spawn();
  stranger.renderer = "shape-element";
  const std::string id = std::to_string(stranger.entity.to_bits());
  {
    LogCapture capture("warn");
    const auto lines = board.draw_runs({{stranger}});
    EXPECT_THAT(draws_of(lines), IsEmpty());
    EXPECT_THAT(capture.messages(), ElementsAre("shape batch missing instances: items=1 missing=[" + id + "]",
                                                "shape batch has items but no instances: items=1 entities=[" +
                                                    id + "]"));
  }
  // The same warnings again within the second stay quiet.
  {
    LogCapture capture("warn");
    board.draw_runs({{stranger}});
    EXPECT_THAT(capture.messages(), IsEmpty());
  }
  // A new board, whose warning below is not held back by the one just logged on the first.
  ShapeBoard partial;
  const auto shown = partial.add_rect(0, 0, 10, 10);
  const auto shown_items = partial.frame({shown});
  renderer::DrawItem unknown{};
  unknown.entity = partial.world.spawn();
  unknown.renderer = "shape-element";
  const std::string unknown_id = std::to_string(unknown.entity.to_bits());
  {
    LogCapture capture("warn");
    // The run has three items but one record, so one instance is drawn. The unknown entity is
    // reported once for each time it is listed, and the warning about having no instances stays
    // away because something was drawn.
    const auto lines = partial.draw_runs({{shown_items[0], unknown, unknown}});
    EXPECT_THAT(draws_of(lines), ElementsAre("set_pipeline shape_pipeline", "draw 6 1 0 0"));
    EXPECT_THAT(capture.messages(),
                ElementsAre("shape batch missing instances: items=3 missing=[" + unknown_id + ", " + unknown_id + "]"));
  }
}

// The first call passes, and the interval's end counts as passed: 999 ms is too early, 1000 ms is
// enough. The time is handed in by the caller, so the test needs no waiting.
TEST(ShapeDraw, WarningLimiterPassesOncePerInterval) {
  WarningLimiter limiter(std::chrono::seconds(1));
  const auto start = WarningLimiter::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(limiter.allow(start));
  EXPECT_FALSE(limiter.allow(start + std::chrono::milliseconds(999)));
  EXPECT_TRUE(limiter.allow(start + std::chrono::milliseconds(1000)));
}

// Both pipelines replace the stencil value wherever a fragment is kept. They differ in the
// fragment entry point and in the colour mask: the stencil pipeline writes no colour, so a
// transparent clipping shape can mark its area without painting it.
TEST(ShapeSetUp, PipelinesWriteTheStencilAndOnlyTheMainOneColour) {
  ShapeBoard board;
  ASSERT_TRUE(board.renderer.main_pipeline() && board.renderer.stencil_pipeline());
  // The depth and stencil settings must agree between the two, as both are used within one render
  // pass.
  for (const auto* pipeline : {board.renderer.main_pipeline().get(), board.renderer.stencil_pipeline().get()}) {
    const auto& descriptor = pipeline->descriptor();
    ASSERT_TRUE(descriptor.depth_stencil);
    EXPECT_EQ(descriptor.depth_stencil->format, gpu::TextureFormat::depth24plus_stencil8);
    EXPECT_EQ(descriptor.depth_stencil->stencil_front.pass_op, gpu::StencilOperation::replace);
    EXPECT_EQ(descriptor.depth_stencil->stencil_back.compare, gpu::CompareFunction::always);
    EXPECT_EQ(descriptor.depth_stencil->stencil_write_mask, 0xffu);
  }
  EXPECT_EQ(board.renderer.main_pipeline()->descriptor().fragment->targets[0].write_mask, gpu::ColorWrite::all);
  EXPECT_EQ(board.renderer.main_pipeline()->descriptor().fragment->entry_point, "fs_main");
  EXPECT_EQ(board.renderer.stencil_pipeline()->descriptor().fragment->targets[0].write_mask, gpu::ColorWrite::none);
  EXPECT_EQ(board.renderer.stencil_pipeline()->descriptor().fragment->entry_point, "fs_stencil_mask");
}

}  // namespace
