// The connector store and the renderer's draws on the null back end: partial and full uploads, buffer
// growth, removal, draw runs in store order, the overlay with its handles and the tool previews.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Vec2;
using ::testing::ElementsAre;

// One recorded draw together with the pipeline and bind group that were in force when it was
// issued. The device records state and draws as separate commands, so record() joins them into
// this form for the tests to compare in one step.
struct RecordedDraw {
  std::string pipeline;
  std::string bind_group;
  std::uint32_t vertices = 0;
  std::uint32_t instances = 0;
  std::uint32_t first_instance = 0;

  // Compares all five fields, so an expected draw must also name the right bind group.
  friend bool operator==(const RecordedDraw&, const RecordedDraw&) = default;
};

// Lets gmock print a draw in a failed expectation, for example "line-pipeline 6x10+12" for ten
// instances of six vertices from instance 12. The bind group is not part of the text.
std::ostream& operator<<(std::ostream& out, const RecordedDraw& draw) {
  return out << draw.pipeline << " " << draw.vertices << "x" << draw.instances << "+" << draw.first_instance;
}

// Puts a renderer on the null device, so a test can change the store's lists directly, upload, and
// then read back the buffer writes and draw commands. Googletest builds a new fixture for each
// test, so the counter, the zoom and the store start afresh; within one test they carry over until
// the test resets them.
class ConnectorStoreBench : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = renderer::headless_gpu_state(device_);
    context_.attach_gpu(state_);
    renderer_.init(state_);
    // A fatal failure here keeps the test body from running, which matters because board()
    // dereferences this pointer unchecked.
    ASSERT_TRUE(renderer_.board_store);
    // Drops what init() recorded, so that the calls and writes a test counts are its own.
    device_->clear();
  }

  ConnectorGpuStore& board() { return *renderer_.board_store; }

  // A straight segment from (x, y) to (x + 10, y).
  static StrokeSegment piece(float x, float y = 0.0f) { return straight_segment({x, y}, {x + 10, y}, {}, 2.0f); }

  // Pushes `count` pieces for the entity and records their ids as the entity's.
  void give(core::Entity entity, int count, std::uint32_t arrow_mode = 0) {
    // Indexing creates the entry, so an entity given zero pieces still gets an empty id list.
    auto& ids = renderer_.segment_ids_by_entity[entity];
    for (int i = 0; i < count; ++i) {
      // The place along x comes from the store's current size: pieces 10 long start 20 apart and
      // so never touch, whichever entity they belong to.
      StrokeSegment segment = piece(float(board().segments.size()) * 20.0f);
      segment.arrow_mode = arrow_mode;
      // The segment has its id before it is pushed, and the store keeps that id. Drawing finds an
      // entity's segments through this list, so leaving the id out would make the segment
      // invisible to a draw request.
      ids.push_back(segment.id);
      board().push_segment(segment);
    }
  }

  // Pushes one curved segment from `from` to `to` through the two controls for the entity.
  void give_curve(core::Entity entity, Vec2 from, Vec2 c1, Vec2 c2, Vec2 to) {
    // Starts from a straight piece to take over its id, thickness and style, then overrides the
    // geometry. The kind has to be set before the push, since pushing already updates the store's
    // largest segment count.
    StrokeSegment curve = piece(from.x, from.y);
    curve.kind = SegmentKind::Curved;
    curve.c1 = c1;
    curve.c2 = c2;
    curve.p3 = to;
    renderer_.segment_ids_by_entity[entity].push_back(curve.id);
    board().push_segment(curve);
  }

  // 100 segments, every tenth with heads at both ends (20 heads), uploaded.
  void push_every_tenth_headed() {
    for (int i = 0; i < 100; ++i) {
      StrokeSegment segment = piece(float(i));
      // Mode 3 gives two heads and mode 0 none, so segments 0, 10, ... 90 make 10 × 2 = 20 heads.
      segment.arrow_mode = i % 10 == 0 ? 3 : 0;
      board().push_segment(segment);
    }
    upload(board());
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on and is
    // still marked as failed.
    ASSERT_EQ(board().arrow_instances.size(), 20u);
  }

  // Takes the store as an argument because the overlay keeps a store of its own, which is uploaded
  // the same way.
  void upload(ConnectorGpuStore& store) {
    auto uploaded = store.upload(*device_, *device_->queue());
    ASSERT_TRUE(uploaded) << uploaded.error().message;
  }

  // Picks out the writes with this buffer label, in the order they were made. The pointers lead
  // into the device's own record, so they must be read before the device is cleared or written to
  // again.
  std::vector<const gpu::null::RecordedWrite*> writes_to(const std::string& label) const {
    std::vector<const gpu::null::RecordedWrite*> found;
    for (const auto& write : device_->writes()) {
      if (write.label == label) found.push_back(&write);
    }
    return found;
  }

  // Runs `record` in a pass and returns the draws it recorded, with the pipeline and group 0 bound.
  std::vector<RecordedDraw> record(const std::function<void(renderer::DrawContext&)>& record_into) {
    // A small target is enough: the tests look at the recorded commands and never at pixels.
    auto target = device_->create_texture({"store_target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target);
    // The pass gets a depth-stencil attachment beside its colour target, made by the renderer's
    // own helper so that its format is not repeated here.
    auto depth = renderer::create_depth_stencil_texture(*device_, 64, 64, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("store_frame");
    {
      gpu::RenderPassDescriptor descriptor{
          "board", {{*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}}}, {}};
      descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      // The pass lives in the inner block so that it is destroyed before the encoder is finished
      // below.
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      // The counter is a member and keeps adding up over several recordings, so a test that checks
      // it after a second draw sets it back to zero first.
      draw_context.draw_counter = &counter_;
      draw_context.interaction = &interaction_;
      draw_context.camera = renderer::Camera{64, 64, 0, 0, draw_zoom_};
      // Null unless a test sets it; the draws then show the renderer's own camera group instead.
      draw_context.camera_bind_group = shared_camera_;
      record_into(draw_context);
    }
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    std::vector<RecordedDraw> draws;
    // The failure has already been reported above, and without a command buffer there is nothing
    // to read, so the caller gets an empty list.
    if (!commands) return draws;
    // Walks the commands in order and remembers the last pipeline and bind group set. A draw takes
    // whatever is remembered at that moment, so two draws after one SetPipeline both carry its
    // label. Other commands are skipped.
    std::string pipeline;
    std::string group;
    for (const auto& command : commands->commands()) {
      if (const auto* set = std::get_if<gpu::command::SetPipeline>(&command)) pipeline = set->pipeline->label();
      if (const auto* set = std::get_if<gpu::command::SetBindGroup>(&command)) group = set->bind_group->label();
      if (const auto* draw = std::get_if<gpu::command::Draw>(&command)) {
        draws.push_back({pipeline, group, draw->vertex_count, draw->instance_count, draw->first_instance});
      }
    }
    return draws;
  }

  // Builds one draw group whose items follow the order and the repeats of the given entities, so
  // tests can show that neither affects the result. Layer 1 draws the board's connectors; the
  // overlay test passes layer 2.
  std::vector<RecordedDraw> draw_request(std::vector<core::Entity> entities, std::uint8_t layer = 1) {
    renderer::DrawGroup group;
    group.layer = layer;
    group.renderer = "line-element";
    for (const core::Entity entity : entities) {
      group.items.push_back(renderer::DrawItem{.entity = entity, .renderer = "line-element", .layer = layer});
    }
    return record([&](renderer::DrawContext& draw_context) { renderer_.draw(context_, group, draw_context); });
  }

  // Takes no previews as arguments: they reach the renderer through the interaction state that
  // record() puts into the draw context.
  std::vector<RecordedDraw> draw_previews() {
    return record([&](renderer::DrawContext& draw_context) { renderer_.draw_preview(context_, draw_context); });
  }

  // Declared first and so destroyed last, after the renderer and the bind groups made from it.
  std::shared_ptr<gpu::null::NullDevice> device_ = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state_;
  renderer::HeadlessRenderContext context_;
  LineElementRenderer renderer_;
  core::InteractionState interaction_;
  std::shared_ptr<gpu::BindGroup> shared_camera_;
  // Counts what the renderer reports as draws, which can be fewer than the recorded commands:
  // overlay strokes and their heads count as one.
  std::uint32_t counter_ = 0;
  // The zoom of the camera the draws are recorded with.
  float draw_zoom_ = 1.0f;
};

// Pins the limit between the two kinds of upload at one fifth of the list: 19 changed segments of
// 100 are written one by one, 20 cause a single write of the whole list.
TEST_F(ConnectorStoreBench, FewPendingChangesRewriteOnlyTheirRuns) {
  struct Case {
    const char* name;
    int pending;
    bool partial;
  };
  const Case cases[] = {{"19 of 100 pending", 19, true}, {"20 of 100 pending", 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share the store, so each starts from an emptied list and uploads it once; the
    // device is then cleared, leaving just the writes of the second upload.
    board().clear();
    for (int i = 0; i < 100; ++i) board().push_segment(piece(float(i)));
    upload(board());
    device_->clear();
    for (int k = 0; k < c.pending; ++k) {
      // Steps of five keep the changed segments apart. Neighbours would be merged into one write,
      // and the number of writes would no longer equal the number of changes.
      const std::uint32_t index = std::uint32_t(k) * 5;
      // A change in place takes two marks: the segment's dirty flag and its index in the pending
      // list.
      board().segments[index].dirty = true;
      board().segments[index].thickness = 7.0f;
      board().pending.push_back(index);
    }
    upload(board());
    const auto writes = writes_to("line-instance-buffer");
    if (c.partial) {
      ASSERT_EQ(writes.size(), std::size_t(c.pending));
      for (int k = 0; k < c.pending; ++k) {
        // One instance takes 116 bytes. For k = 3 the segment is 15 and its write starts at 15 ×
        // 116 = 1740.
        EXPECT_EQ(writes[k]->offset, std::uint64_t(k) * 5 * 116);
        EXPECT_EQ(writes[k]->data.size(), 116u);
        LineInstance written;
        // Copied out of the raw bytes to show that the new thickness reached the buffer and not
        // just the store's own list.
        std::memcpy(&written, writes[k]->data.data(), sizeof written);
        EXPECT_FLOAT_EQ(written.thickness, 7.0f);
      }
    } else {
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_EQ(writes[0]->offset, 0u);
      EXPECT_EQ(writes[0]->data.size(), 100u * 116u);
    }
    // Either kind of upload has to leave no marks behind, or the next one would write the same
    // segments again.
    EXPECT_TRUE(board().pending.empty());
    EXPECT_FALSE(board().segments[0].dirty);
    // Segment 5 is the second one changed (k = 1); the store's own copy of the instances must
    // agree with what was written.
    EXPECT_FLOAT_EQ(board().line_instances[5].thickness, 7.0f);
  }
}

// Four changes of 100 stay in the partial upload. Indices 10, 11 and 12 become one write of 3 ×
// 116 = 348 bytes at 1160, and 40 becomes a second one at 4640.
TEST_F(ConnectorStoreBench, ConsecutivePendingSegmentsShareOneWrite) {
  for (int i = 0; i < 100; ++i) board().push_segment(piece(float(i)));
  upload(board());
  device_->clear();
  for (const std::uint32_t index : {10u, 11u, 12u, 40u}) {
    board().segments[index].dirty = true;
    board().pending.push_back(index);
  }
  upload(board());
  const auto writes = writes_to("line-instance-buffer");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0]->offset, 10u * 116u);
  EXPECT_EQ(writes[0]->data.size(), 3u * 116u);
  EXPECT_EQ(writes[1]->offset, 40u * 116u);
  // None of these segments has a head, so the arrow buffer is left alone.
  EXPECT_TRUE(writes_to("arrow-instance-buffer").empty());
}

// Line instances can be rewritten singly, but touching a segment with heads sends the whole arrow
// list again, here 20 × 40 = 800 bytes from offset 0.
TEST_F(ConnectorStoreBench, PartialRewriteOfASegmentWithArrowsRewritesEveryArrow) {
  push_every_tenth_headed();
  // A range is the first head and the number of heads. Segment 0 owns heads 0 and 1, segment 10
  // owns 2 and 3, and segment 20 therefore starts at head 4, which the last check reads.
  EXPECT_EQ(board().arrow_ranges[10], (ArrowRange{2, 2}));
  device_->clear();
  board().segments[20].dirty = true;
  board().segments[20].thickness = 5.0f;
  board().pending.push_back(20);
  upload(board());
  const auto arrows = writes_to("arrow-instance-buffer");
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_EQ(arrows[0]->offset, 0u);
  EXPECT_EQ(arrows[0]->data.size(), 20u * 40u);
  EXPECT_FLOAT_EQ(board().arrow_instances[4].thickness, 5.0f);
}

// Heads lie close together in segment order. When segment 20 gives up its two, 18 remain and later
// ranges move down: segment 30 goes from first head 6 to 4. A range left at its old start would
// draw another segment's heads.
TEST_F(ConnectorStoreBench, ASegmentRewrittenWithoutItsArrowsLosesTheirHeads) {
  push_every_tenth_headed();
  board().segments[20].dirty = true;
  board().segments[20].arrow_mode = 0;
  board().pending.push_back(20);
  upload(board());
  EXPECT_EQ(board().arrow_instances.size(), 18u);
  // A segment without heads has the default range, not an empty one at its would-be position.
  EXPECT_EQ(board().arrow_ranges[20], ArrowRange{});
  EXPECT_EQ(board().arrow_ranges[30], (ArrowRange{4, 2}));
}

// Growth doubles the number needed, not the old capacity: 65 segments in a buffer for 64 give 130
// places, or 130 × 116 = 15080 bytes, where doubling the capacity would give 128.
TEST_F(ConnectorStoreBench, LineBufferGrowsToTwiceWhatNoLongerFits) {
  struct Case {
    int segments;
    bool grows;
  };
  // The order of the cases matters. The first leaves the initial buffer of 64 places (7424 bytes)
  // as it is; after the second it would be too large for the other check.
  for (const Case c : {Case{64, false}, Case{65, true}}) {
    SCOPED_TRACE(c.segments);
    board().clear();
    board().line_capacity = 64;
    device_->clear();
    for (int i = 0; i < c.segments; ++i) board().push_segment(piece(float(i)));
    upload(board());
    EXPECT_EQ(device_->count_calls("create_buffer line-instance-buffer size=15080 usage=copy_dst|vertex"),
              c.grows ? 1u : 0u);
    // Counted again without a size, so that an extra buffer of any other size would also fail the
    // test.
    EXPECT_EQ(device_->count_calls("create_buffer line-instance-buffer"), c.grows ? 1u : 0u);
    EXPECT_EQ(board().line_capacity, c.grows ? 130u : 64u);
    EXPECT_EQ(board().line_buffer->size(), c.grows ? 15080u : 7424u);
    const auto writes = writes_to("line-instance-buffer");
    ASSERT_EQ(writes.size(), 1u);
    // The write covers the segments in use, 65 × 116 = 7540 bytes, and not the spare capacity.
    EXPECT_EQ(writes[0]->data.size(), std::size_t(c.segments) * 116u);
  }
}

// An upload with nothing to send makes no device call at all, neither a write nor a new buffer.
TEST_F(ConnectorStoreBench, UnchangedOrEmptyStoreWritesNothing) {
  for (int i = 0; i < 10; ++i) board().push_segment(piece(float(i)));
  upload(board());
  device_->clear();
  upload(board());
  EXPECT_TRUE(device_->calls().empty());

  board().clear();
  // Set by hand to show that the flag alone does not cause an upload: with an empty list there is
  // still nothing to write.
  board().structure_changed = true;
  upload(board());
  EXPECT_TRUE(device_->calls().empty());
}

// Checks how finely curves are cut at several zooms: 60 parts at zoom 1 and also at 0.25, 100 at
// zoom 4 and 300 at zoom 49. A straight segment keeps one part throughout.
TEST_F(ConnectorStoreBench, CurveResolutionOfAnUploadFollowsTheStoreZoom) {
  struct Case {
    float zoom;
    std::uint32_t count;
  };
  for (const Case c : {Case{0.25f, 60}, Case{1.0f, 60}, Case{4.0f, 100}, Case{49.0f, 300}}) {
    SCOPED_TRACE(c.zoom);
    board().clear();
    // Set before the pushes because the count is worked out as a curve is pushed; the first check
    // reads it before any upload.
    board().zoom = c.zoom;
    board().push_segment(piece(0));
    StrokeSegment arch = piece(20);
    arch.kind = SegmentKind::Curved;
    board().push_segment(arch);
    EXPECT_EQ(board().max_segment_count, c.count);
    upload(board());
    EXPECT_EQ(board().max_segment_count, c.count);
    EXPECT_FLOAT_EQ(board().line_instances[0].segment_count, 1.0f);
    EXPECT_FLOAT_EQ(board().line_instances[1].segment_count, float(c.count));
  }
}

TEST_F(ConnectorStoreBench, RemovalKeepsTheOrderAndTheIdMapExact) {
  std::vector<std::uint64_t> ids;
  // push_segment returns the index of the new segment, through which its id is read back.
  for (int i = 0; i < 6; ++i) ids.push_back(board().segments[board().push_segment(piece(float(i)))].id);
  upload(board());
  // An unknown id must change nothing, and must not set the flag that would make the next upload
  // do work.
  board().remove_segment(999999);
  EXPECT_EQ(board().segments.size(), 6u);
  EXPECT_FALSE(board().structure_changed);

  // Lists the segment that is about to go. Its index must leave the pending list with it, or it
  // would then stand for the segment that moved into its position.
  board().pending.push_back(1);
  board().remove_segment(ids[1]);
  EXPECT_EQ(board().segments.size(), 5u);
  EXPECT_FALSE(board().segment_index(ids[1]));
  EXPECT_TRUE(board().structure_changed);
  EXPECT_TRUE(board().pending.empty());
  // Segments behind the removed one moved down by one, so the id map has to be renumbered for each
  // of them.
  for (std::size_t i = 0; i < board().segments.size(); ++i) {
    EXPECT_EQ(board().segment_index(board().segments[i].id), i);
  }

  // Segments 0, 2, 3, 4 and 5 are left at this point. Two of the ids are known and the third is
  // not, so the result is 2 and segments 2, 3 and 5 stay in their order.
  EXPECT_EQ(board().remove_segments({ids[0], ids[4], 12345}), 2u);
  ASSERT_EQ(board().segments.size(), 3u);
  EXPECT_EQ(board().segments[0].id, ids[2]);
  EXPECT_EQ(board().segments[1].id, ids[3]);
  EXPECT_EQ(board().segments[2].id, ids[5]);
  EXPECT_EQ(board().segment_index(ids[5]), 2u);
}

// The removal starts its pass at the first segment to go, found through the id map: on random lists and
// random sets of ids (known and unknown, near the start or the end), the list, its places, the freed places
// and the id map come out as a filter of the whole list leaves them.
TEST_F(ConnectorStoreBench, RemovalsFromAnyPartLeaveTheFilteredList) {
  // A fixed seed repeats the same sequence in every run, so a failing round can be reproduced.
  std::mt19937 random(5);
  for (int round = 0; round < 60; ++round) {
    board().clear();
    const int count = 1 + int(random() % 40);
    for (int i = 0; i < count; ++i) board().push_segment(piece(float(i)));
    // Alternates between lists whose instances have places in the buffer and lists just pushed,
    // which have none to free.
    if (round % 2 == 0) upload(board());
    std::vector<std::uint64_t> ids;
    for (const StrokeSegment& segment : board().segments) ids.push_back(segment.id);
    std::unordered_set<std::uint64_t> gone;
    // Removals start at a random index, so the part of the list in front of it stays untouched,
    // from nothing up to all but the last segment.
    const int from = int(random() % std::uint32_t(count));
    for (int i = from; i < count; ++i) {
      if (random() % 3 == 0) gone.insert(ids[std::size_t(i)]);
    }
    // Every fifth round also asks for an id the store does not hold; it must neither be counted
    // nor disturb the rest.
    if (round % 5 == 0) gone.insert(0xfeedface00000000ull + std::uint64_t(round));

    std::vector<std::uint64_t> kept_ids;
    std::vector<std::uint32_t> kept_places;
    // The expected state is worked out before the removal, by a plain pass over the whole list,
    // since the removal changes the lists it is read from.
    std::vector<std::uint32_t> freed = board().free_places;
    for (std::size_t i = 0; i < board().segments.size(); ++i) {
      const std::uint64_t id = board().segments[i].id;
      const std::uint32_t place = i < board().instance_index.size() ? board().instance_index[i] : ConnectorGpuStore::unplaced;
      if (gone.contains(id)) {
        // A place is freed only if the segment really had one: instances are placed, and the place
        // lies inside the instance list. Segments not yet uploaded leave nothing to reuse.
        if (board().instances_placed && place != ConnectorGpuStore::unplaced && place < board().line_instances.size()) {
          freed.push_back(place);
        }
        continue;
      }
      kept_ids.push_back(id);
      kept_places.push_back(place);
    }
    const std::size_t removed = board().remove_segments(gone);

    SCOPED_TRACE("round " + std::to_string(round));
    // The result counts segments that were really removed, so the unknown id of some rounds does
    // not show up in it.
    EXPECT_EQ(removed, ids.size() - kept_ids.size());
    std::vector<std::uint64_t> left;
    for (const StrokeSegment& segment : board().segments) left.push_back(segment.id);
    EXPECT_EQ(left, kept_ids);
    EXPECT_EQ(board().instance_index, kept_places);
    EXPECT_EQ(board().free_places, freed);
    EXPECT_EQ(board().index_by_id.size(), kept_ids.size());
    for (std::size_t i = 0; i < kept_ids.size(); ++i) EXPECT_EQ(board().segment_index(kept_ids[i]), i);
    upload(board());
    // After the upload no holes are left: there are exactly as many instances as segments,
    // whatever places were freed.
    EXPECT_EQ(board().line_instances.size(), kept_ids.size());
  }
}

// A board's first frame pushes every connector's segments, lists some again as changed in place, and
// removes a few just pushed, connector after connector: on random runs of the three, the pending indices
// after each removal are those of the segments pushed or listed since the last upload, renumbered with the
// list, ascending and each once.
TEST_F(ConnectorStoreBench, PendingIndicesFollowEveryRemovalWhateverOrderTheyWereListedIn) {
  std::mt19937 random(29);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    board().clear();
    // The model keeps ids rather than indices, because ids stay the same when a removal renumbers
    // the list.
    std::unordered_set<std::uint64_t> pending_ids;
    for (int step = 0; step < 200; ++step) {
      // Of ten rolls, 0 to 4 push, 5 and 6 list a segment again, 7 and 8 remove, and 9 uploads. An
      // empty list always pushes, which also keeps the remainder by its size below from dividing
      // by zero.
      const std::uint32_t roll = random() % 10;
      if (roll < 5 || board().segments.empty()) {
        const std::size_t index = board().push_segment(piece(float(step)));
        pending_ids.insert(board().segments[index].id);
      } else if (roll < 7) {
        // Listed again, out of order or twice.
        const std::size_t index = random() % board().segments.size();
        board().segments[index].dirty = true;
        // May repeat an index already listed or come after a larger one; the next removal has to
        // sort that out.
        board().pending.push_back(static_cast<std::uint32_t>(index));
        pending_ids.insert(board().segments[index].id);
      } else if (roll < 9) {
        // Mostly among the last pushed, now and then anywhere.
        std::unordered_set<std::uint64_t> gone;
        const std::size_t size = board().segments.size();
        // One time in four the whole list is open to removal, otherwise its last three segments,
        // or fewer when the list is shorter.
        const std::size_t from = random() % 4 == 0 ? 0 : size - std::min<std::size_t>(size, 3);
        for (std::size_t i = from; i < size; ++i) {
          if (random() % 2 == 0) gone.insert(board().segments[i].id);
        }
        // Nothing was picked, so nothing is compared: without a removal the pending list may still
        // be out of order or hold repeats.
        if (gone.empty()) continue;
        board().remove_segments(gone);
        for (const std::uint64_t id : gone) pending_ids.erase(id);
        // Walking the list in order yields the indices ascending and each once, which is the form
        // the store must produce.
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < board().segments.size(); ++i) {
          if (pending_ids.contains(board().segments[i].id)) expected.push_back(static_cast<std::uint32_t>(i));
        }
        ASSERT_EQ(board().pending, expected) << "step " << step;
      } else {
        // An upload settles all that was pending, so the model forgets its ids as well.
        upload(board());
        pending_ids.clear();
        EXPECT_TRUE(board().pending.empty());
      }
    }
  }
}

// Covers the three ways freed places and new segments can balance. Equal numbers refill the gaps,
// a surplus goes after the last place, and a shortage leaves a gap, which leads to a whole write
// of the closed-up list.
TEST_F(ConnectorStoreBench, SegmentsPushedAfterRemovalsTakeTheFreedPlaces) {
  struct Case {
    const char* name;
    std::vector<int> removed;  // of 20 segments
    int pushed;
    // The writes of the line buffer that follow, as (first place, places); empty for one whole write.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
  };
  const Case cases[] = {
      {"as many pushed as removed", {7, 8}, 2, {{7, 2}}},
      {"one more pushed, after the last place", {3}, 2, {{3, 1}, {20, 1}}},
      {"fewer pushed than removed", {3, 9}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board().clear();
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(board().segments[board().push_segment(piece(float(i)))].id);
    upload(board());
    device_->clear();
    // Pushed before the removal and still placed in the gaps it leaves: a new segment gets its
    // place at the upload, not at the push.
    for (int k = 0; k < c.pushed; ++k) {
      StrokeSegment segment = piece(1000.0f + float(k));
      segment.thickness = 6.0f;
      ids.push_back(segment.id);
      board().push_segment(segment);
    }
    std::unordered_set<std::uint64_t> gone;
    for (const int i : c.removed) gone.insert(ids[std::size_t(i)]);
    board().remove_segments(gone);
    upload(board());

    // Gives 20, 21 and 19 segments for the three cases.
    const std::size_t total = 20 - c.removed.size() + std::size_t(c.pushed);
    ASSERT_EQ(board().segments.size(), total);
    EXPECT_EQ(board().line_instances.size(), total);
    const auto writes = writes_to("line-instance-buffer");
    if (c.writes.empty()) {
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_EQ(writes[0]->offset, 0u);
      EXPECT_EQ(writes[0]->data.size(), total * 116u);
    } else {
      ASSERT_EQ(writes.size(), c.writes.size());
      for (std::size_t w = 0; w < writes.size(); ++w) {
        EXPECT_EQ(writes[w]->offset, c.writes[w].first * 116u);
        EXPECT_EQ(writes[w]->data.size(), c.writes[w].second * 116u);
      }
    }
    // Whatever the places, every segment's instance is its own, and the new ones come last in the list.
    for (std::size_t i = 0; i < total; ++i) {
      const std::uint32_t place = board().instance_index[i];
      ASSERT_LT(place, board().line_instances.size());
      // The x values 0 to 19 and from 1000 up are all different, so a matching x proves that the
      // place holds this segment's instance and no other.
      EXPECT_FLOAT_EQ(board().line_instances[place].p0[0], board().segments[i].p0.x);
    }
    EXPECT_FLOAT_EQ(board().segments.back().thickness, 6.0f);
  }
}

// List order decides what is drawn on top, while places decide where an instance lies in the
// buffer. This test makes the two differ and checks that drawing follows the list.
TEST_F(ConnectorStoreBench, RunsFollowTheListOrderWhenPlacesDoNot) {
  const core::Entity first{1, 1};
  const core::Entity rebuilt{2, 1};
  const core::Entity last{3, 1};
  give(first, 10);
  give(rebuilt, 2);
  give(last, 10);
  upload(board());
  // The middle connector is rebuilt: its new segments go to the end of the list, into its old places.
  auto& ids = renderer_.segment_ids_by_entity[rebuilt];
  // Copied before the id list is cleared, since the removal below still needs the old ids.
  const std::unordered_set<std::uint64_t> old(ids.begin(), ids.end());
  ids.clear();
  give(rebuilt, 2);
  board().remove_segments(old);
  device_->clear();
  upload(board());
  ASSERT_EQ(writes_to("line-instance-buffer").size(), 1u);
  // The list is now first (0 to 9), last (10 to 19), rebuilt (20 and 21). The connector called
  // last never moved in the buffer, so list index 10 still points to place 12, and the rebuilt one
  // took over places 10 and 11.
  EXPECT_EQ(board().instance_index[10], 12u);
  EXPECT_EQ(board().instance_index[20], 10u);
  EXPECT_EQ(board().instance_index[21], 11u);
  // Drawn in the list's order, the rebuilt connector last, on top of the others.
  EXPECT_THAT(draw_request({rebuilt, last, first}),
              ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 10, 0},
                          RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 10, 12},
                          RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 2, 10}));
}

// Connectors rebuilt frame after frame (their segments removed and pushed again, some with heads, some
// changed in place), in random order: after each upload the heads are those a layout of the whole list
// makes, every segment's instance is its own, and the buffers hold the lists, although only what moved
// or changed was written.
TEST_F(ConnectorStoreBench, UploadsAfterRebuildsMatchALayoutOfTheWholeList) {
  std::mt19937 random(11);
  std::map<std::string, std::vector<std::byte>> buffers;  // by buffer label, the bytes written so far
  // Applies the recorded writes to a byte copy of each buffer and clears the device, so each write
  // is applied once. Bytes that no write touches keep their earlier content, which is how a
  // forgotten write shows up.
  const auto replay_writes = [&] {
    for (const auto& write : device_->writes()) {
      std::vector<std::byte>& bytes = buffers[write.label];
      if (bytes.size() < write.offset + write.data.size()) bytes.resize(write.offset + write.data.size());
      std::ranges::copy(write.data, bytes.begin() + static_cast<std::ptrdiff_t>(write.offset));
    }
    device_->clear();
  };
  const auto buffer_holds = [&](const char* label, std::span<const std::byte> expected) {
    const std::vector<std::byte>& bytes = buffers[label];
    // Compares just the front part: the copy never shrinks, so after the list gets shorter, old
    // bytes remain behind it.
    return bytes.size() >= expected.size() && std::equal(expected.begin(), expected.end(), bytes.begin());
  };
  const auto segment_with_heads = [&](float x) {
    StrokeSegment segment = piece(x, float(random() % 50));
    // Modes 0 to 3 mix segments without heads, with one and with two, so that head ranges shift
    // from round to round.
    segment.arrow_mode = std::uint32_t(random() % 4);
    segment.thickness = 1.0f + float(random() % 5);
    return segment;
  };
  for (int i = 0; i < 120; ++i) board().push_segment(segment_with_heads(float(i) * 20.0f));
  upload(board());
  replay_writes();
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t count = board().segments.size();
    std::unordered_set<std::uint64_t> gone;
    const std::size_t rebuilt = 1 + random() % 3;
    for (std::size_t k = 0; k < rebuilt; ++k) {
      const std::size_t first = random() % count;
      // The segment at first is always taken, and up to two after it. The set is therefore never
      // empty, on which the number of pushes below relies.
      for (std::size_t i = first; i < std::min(count, first + 1 + random() % 3); ++i) gone.insert(board().segments[i].id);
    }
    // Every seventh round also changes a segment in place. It may be one that is about to be
    // removed, and then its pending mark must go with it.
    if (round % 7 == 0) {
      const std::uint32_t changed = std::uint32_t(random() % count);
      board().segments[changed].thickness += 1.0f;
      board().segments[changed].arrow_mode = std::uint32_t(random() % 4);
      board().segments[changed].dirty = true;
      board().pending.push_back(changed);
    }
    // One fewer, as many, or one more than were removed. The arithmetic is unsigned, but with at
    // least one segment gone it cannot fall below zero.
    const std::size_t pushed = gone.size() + random() % 3 - 1;
    for (std::size_t k = 0; k < pushed; ++k) board().push_segment(segment_with_heads(float(random() % 3000)));
    board().remove_segments(gone);
    upload(board());
    replay_writes();

    // Lays out all heads from the start of the list with the renderer's own helper, as the
    // reference for what the store updated piece by piece.
    std::vector<ArrowInstance> heads;
    for (std::size_t j = 0; j < board().segments.size(); ++j) {
      const StrokeSegment& segment = board().segments[j];
      const auto start = std::uint32_t(heads.size());
      const std::uint32_t made = append_arrow_instances(segment, heads);
      // No heads means the default range; a range of zero heads at the current start would not
      // compare equal.
      const ArrowRange expected = made > 0 ? ArrowRange{start, made} : ArrowRange{};
      EXPECT_EQ(board().arrow_ranges[j], expected) << "segment " << j;
      const std::uint32_t place = board().instance_index[j];
      ASSERT_LT(place, board().line_instances.size());
      // All segments here are straight, hence the segment count of 1.
      EXPECT_EQ(board().line_instances[place], segment_to_line_instance(segment, 1)) << "segment " << j;
      EXPECT_FALSE(segment.dirty);
    }
    ASSERT_EQ(board().arrow_instances, heads);
    EXPECT_TRUE(board().pending.empty());
    // The store's lists being right is not enough: the bytes sent must have brought the buffer to
    // the same state.
    EXPECT_TRUE(buffer_holds("line-instance-buffer", std::as_bytes(std::span(board().line_instances))));
    EXPECT_TRUE(buffer_holds("arrow-instance-buffer", std::as_bytes(std::span(board().arrow_instances))));
  }
}

// One removal and one push would normally cost a single write of 116 bytes into the freed place.
// The zoom change gives the curve another segment count, so the upload writes all 20 instances,
// 2320 bytes.
TEST_F(ConnectorStoreBench, AZoomThatChangesCurvesRebuildsAfterRemovals) {
  StrokeSegment arch = piece(0);
  arch.kind = SegmentKind::Curved;
  board().push_segment(arch);
  for (int i = 1; i < 20; ++i) board().push_segment(piece(float(i)));
  upload(board());
  device_->clear();
  board().remove_segment(board().segments[5].id);
  board().push_segment(piece(99.0f));
  board().zoom = 49.0f;
  upload(board());
  const auto writes = writes_to("line-instance-buffer");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0]->data.size(), 20u * 116u);
  // The curve was not touched itself; its instance must still take up the count for zoom 49.
  EXPECT_FLOAT_EQ(board().line_instances[0].segment_count, 300.0f);
}

TEST_F(ConnectorStoreBench, ClearEmptiesEverythingButKeepsTheBuffers) {
  // 70 segments exceed the initial 64 places, so the buffer has grown to 140; the last check shows
  // that clearing does not give that up.
  for (int i = 0; i < 70; ++i) board().push_segment(piece(float(i)));
  upload(board());
  const auto buffer = board().line_buffer;
  board().clear();
  EXPECT_TRUE(board().segments.empty() && board().line_instances.empty() && board().instance_index.empty());
  EXPECT_TRUE(board().index_by_id.empty() && board().arrow_ranges.empty() && board().pending.empty());
  // Back to the value for straight segments, so curves that are gone do not keep later draws
  // expensive.
  EXPECT_EQ(board().max_segment_count, 1u);
  EXPECT_FALSE(board().structure_changed);
  EXPECT_EQ(board().line_buffer, buffer);
  EXPECT_EQ(board().line_capacity, 140u);
}

// A request may name an entity several times. Drawing it twice would paint translucent strokes
// over themselves, so the repeats collapse into one draw of its three segments.
TEST_F(ConnectorStoreBench, DrawItemsOfOneEntityDrawItOnce) {
  const core::Entity entity{3, 1};
  give(entity, 3);
  upload(board());
  EXPECT_THAT(draw_request({entity, entity}),
              ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 3, 0}));
  EXPECT_EQ(counter_, 1u);
}

TEST_F(ConnectorStoreBench, EntitiesWithoutSegmentsDrawNothing) {
  give({1, 1}, 2);
  upload(board());
  // Covers both ways to have nothing: an entity with an empty id list, and one without an entry at
  // all.
  renderer_.segment_ids_by_entity[{2, 1}] = {};
  EXPECT_TRUE(draw_request({{2, 1}, {9, 1}}).empty());
  EXPECT_EQ(counter_, 0u);
}

// Places 0 to 3, 4 to 6 and 7 to 9 belong to the three connectors. Leaving out the middle one
// breaks the run in two, and the heads follow in a draw of their own after the lines: three draws,
// whatever order the items came in.
TEST_F(ConnectorStoreBench, RunsFollowTheStoreOrderWhateverTheItemOrder) {
  const core::Entity first{1, 1};
  const core::Entity skipped{2, 1};
  const core::Entity last{3, 1};
  give(first, 4);
  give(skipped, 3);
  give(last, 3, 1);
  upload(board());
  EXPECT_THAT(draw_request({last, first}),
              ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 4, 0},
                          RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 3, 7},
                          RecordedDraw{"arrow-pipeline", "lines_camera_bind_group", 6, 3, 0}));
  EXPECT_EQ(counter_, 3u);
}

// The renderer keeps each connector's segment draws from one draw to the next. Through random rebuilds,
// removals, uploads (or none, leaving segments unplaced), zooms and curves, each draw of a random request
// matches the draw of the same request found segment by segment through the store's id map.
TEST_F(ConnectorStoreBench, KeptSegmentDrawsMatchDrawsFoundById) {
  std::mt19937 random(11);
  std::vector<core::Entity> entities;
  for (std::uint32_t i = 1; i <= 12; ++i) entities.push_back({i, 1});
  // Connectors never touched, so that a few changed segments are uploaded in their places rather than with
  // the whole list.
  for (std::uint32_t i = 100; i < 140; ++i) give({i, 1}, 3);
  upload(board());
  // The zooms reach from far out to close up, so the number of sub-segments drawn for the same
  // curve changes with them.
  const float zooms[] = {1.0f, 0.05f, 0.5f, 3.0f};
  float zoom = 1.0f;
  // The ids are copied into the set passed to the removal before the list is cleared.
  const auto drop = [&](core::Entity entity) {
    auto& ids = renderer_.segment_ids_by_entity[entity];
    board().remove_segments({ids.begin(), ids.end()});
    ids.clear();
  };
  // One time in three a curve comes first, then none to two straight pieces, so a connector can
  // also come back empty.
  const auto fill = [&](core::Entity entity) {
    if (random() % 3 == 0) {
      const float x = float(random() % 400);
      give_curve(entity, {x, 0}, {x, -40}, {x + 60, -40}, {x + 60, 0});
    }
    give(entity, int(random() % 3), random() % 2 == 0 ? 3 : 0);
  };
  for (int step = 0; step < 300; ++step) {
    const core::Entity entity = entities[random() % entities.size()];
    // Four of six rolls change something and two upload, so draws often meet a store with changes
    // that have not been uploaded yet.
    switch (random() % 6) {
      case 0:  // rebuilt, as the preparation rebuilds a connector: its old segments go, new ones come
        drop(entity);
        fill(entity);
        break;
      case 1:
        drop(entity);
        break;
      case 3:  // changed in place, as a label's gap is, here with a curve pulled out further
        for (const std::uint64_t id : renderer_.segment_ids_by_entity[entity]) {
          const auto index = board().segment_index(id);
          if (!index) continue;
          StrokeSegment& segment = board().segments[*index];
          segment.c1 = segment.c1 + Vec2{0, -60};
          segment.c2 = segment.c2 + Vec2{0, -60};
          segment.dirty = true;
          board().structure_changed = true;
          board().pending.push_back(static_cast<std::uint32_t>(*index));
        }
        break;
      case 2:
        zoom = zooms[random() % std::size(zooms)];
        // Changes the zoom without an upload, so draws kept for the old zoom have to be dropped or
        // made again by the renderer itself.
        renderer_.on_camera_changed(renderer::Camera{64, 64, 0, 0, zoom}, state_);
        break;
      default:
        upload(board());
        break;
    }
    // The same selection is collected twice, as entities for the renderer and as segment ids for
    // the store, so that both ways draw the same thing.
    std::vector<core::Entity> request;
    std::vector<std::uint64_t> ids;
    // The untouched connectors too: their kept draws outlive the changes made after them in the list.
    std::vector<core::Entity> candidates = entities;
    for (std::uint32_t i = 100; i < 140; i += 7) candidates.push_back({i, 1});
    for (const core::Entity candidate : candidates) {
      if (random() % 2 != 0) continue;
      request.push_back(candidate);
      const auto& own = renderer_.segment_ids_by_entity[candidate];
      ids.insert(ids.end(), own.begin(), own.end());
    }
    // The reference draw goes straight to the store with ids, past whatever the renderer has kept,
    // using the renderer's camera group and the current zoom.
    const auto by_id = record([&](renderer::DrawContext& draw_context) {
      board().draw_runs(*draw_context.pass, renderer_.camera_bind_group(), zoom, ids);
    });
    ASSERT_EQ(draw_request(request), by_id) << "step " << step;
  }
}

// A curve changed in place and written in its place at the next upload draws the sub-segments of its new
// shape, not those kept from before the change.
TEST_F(ConnectorStoreBench, ACurveChangedInPlaceDrawsItsNewSubSegments) {
  // 120 other segments keep the single changed curve far below the share that triggers a whole
  // write, so it is rewritten in its place.
  for (std::uint32_t i = 100; i < 140; ++i) give({i, 1}, 3);
  const core::Entity curved{1, 1};
  give_curve(curved, {0, 0}, {0, -10}, {10, -10}, {10, 0});
  upload(board());
  const float zoom = 0.5f;
  renderer_.on_camera_changed(renderer::Camera{64, 64, 0, 0, zoom}, state_);
  const auto small = draw_request({curved});
  const auto index = board().segment_index(renderer_.segment_ids_by_entity[curved].front());
  ASSERT_TRUE(index);
  StrokeSegment& segment = board().segments[*index];
  // The control polygon grows from 30 to 810 units, at zoom 0.5 from 15 to 405 pixels, so the
  // curve needs clearly more sub-segments than before.
  segment.c1 = {0, -400};
  segment.c2 = {10, -400};
  segment.dirty = true;
  board().structure_changed = true;
  board().pending.push_back(static_cast<std::uint32_t>(*index));
  upload(board());
  const auto by_id = record([&](renderer::DrawContext& draw_context) {
    board().draw_runs(*draw_context.pass, renderer_.camera_bind_group(), zoom, renderer_.segment_ids_by_entity[curved]);
  });
  const auto pulled = draw_request({curved});
  EXPECT_EQ(pulled, by_id);
  // Without this check the test would also pass if the change had no effect on the draw at all.
  EXPECT_NE(pulled, small) << "the pulled-out curve is longer on screen";
}

// A draw has one vertex count for all its instances, so the straight segment beside the curve is
// drawn with 60 × 6 = 360 vertices too.
TEST_F(ConnectorStoreBench, CurvesSetTheVertexCountOfEveryRun) {
  const core::Entity entity{1, 1};
  give(entity, 1);
  give_curve(entity, {50, 0}, {50, -100}, {250, -100}, {250, 0});
  upload(board());
  EXPECT_THAT(draw_request({entity}), ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 360, 2, 0}));
}

// A run takes as many vertices as its own longest instance needs: straight runs beside a finely cut curve
// stay one quad per segment, and a run that holds the curve covers the sub-segments drawn of it.
TEST_F(ConnectorStoreBench, EachRunTakesTheVerticesOfItsOwnLongestInstance) {
  const core::Entity before{1, 1};
  const core::Entity curved{2, 1};
  const core::Entity after{3, 1};
  give(before, 3);
  give_curve(curved, {60, 0}, {60, -100}, {260, -100}, {260, 0});
  give(after, 2);
  upload(board());
  // With the curve at place 3 left out, neither run contains it, and each needs just the six
  // vertices of one quad.
  EXPECT_THAT(draw_request({before, after}),
              ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 3, 0},
                          RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 2, 4}));
  // With the curve included, places 0 to 5 form one unbroken run, and the curve sets the vertex
  // count for all six.
  EXPECT_THAT(draw_request({after, curved, before}),
              ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 360, 6, 0}));
}

// A curve small on screen is drawn with one sub-segment per pixel of its control polygon and one to spare, up to
// its own count; a pattern whose repeat still shows two pixels keeps every sub-segment for its dashes.
TEST_F(ConnectorStoreBench, CurvesSmallOnScreenTakeVerticesForTheirPixelsOnly) {
  // The expected numbers are whole pixels plus two, up to 60: 30 px gives 32, 3 px gives 5, 1.5 px
  // gives 3 and 0.3 px gives 2. At zoom 4 the 120 px exceed the limit. The dash repeat is 24 px at
  // zoom 1, but 1.2 px at zoom 0.05, too small to show.
  struct Case {
    const char* name;
    std::uint32_t pattern;
    float zoom;
    std::uint32_t vertices;
  };
  // The curve's control polygon is 10 + 10 + 10 = 30 board units long; a dash repeats every 12 × 2 units.
  const Case cases[] = {
      {"solid at zoom 1: 32 sub-segments", 0, 1.0f, 6 * 32},
      {"solid at zoom 0.1: 5 sub-segments", 0, 0.1f, 6 * 5},
      {"solid at zoom 0.01: 2 sub-segments", 0, 0.01f, 6 * 2},
      {"solid at zoom 4: all 60", 0, 4.0f, 360},
      {"dashed at zoom 1: all 60", 1, 1.0f, 360},
      {"dashed at zoom 0.05, a repeat of 1.2 px: 3", 1, 0.05f, 6 * 3},
      {"zoom 0, no scale to judge by: all 60", 0, 0.0f, 360},
  };
  const core::Entity entity{1, 1};
  give_curve(entity, {0, 0}, {0, -10}, {10, -10}, {10, 0});
  for (const Case& c : cases) {
    board().segments[0].pattern = c.pattern;
    board().segments[0].dirty = true;
    board().pending.push_back(0);
    board().zoom = 1.0f;  // sixty sub-segments uploaded in every case
    upload(board());
    // The zoom changes after the upload, so the instance still holds 60 sub-segments and the draw
    // alone decides how many to use.
    renderer_.on_camera_changed(renderer::Camera{64, 64, 0, 0, c.zoom}, state_);
    draw_zoom_ = c.zoom;
    EXPECT_THAT(draw_request({entity}),
                ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", c.vertices, 1, 0}))
        << c.name;
  }
}

TEST_F(ConnectorStoreBench, OverlayDrawsItsHandlesOnlyWhenTheFlagIsSet) {
  renderer_.handle_instances = {HandleInstance{}, HandleInstance{}};
  // The handle buffer is set up by hand and never filled, as the test looks at the draw and not at
  // the handles' content.
  auto buffer = device_->create_buffer({"lines_handle_instance_buffer", 16 * 64,
                                        gpu::BufferUsage::vertex | gpu::BufferUsage::copy_dst});
  ASSERT_TRUE(buffer);
  renderer_.handle_instance_buffer = *buffer;
  renderer_.overlay_flag = true;
  // The entity has no segments, yet the handles are drawn: they depend on the layer, the flag and
  // the list of handles.
  EXPECT_THAT(draw_request({{1, 1}}, 2),
              ElementsAre(RecordedDraw{"lines_handle_pipeline", "lines_camera_bind_group", 6, 2, 0}));
  EXPECT_EQ(counter_, 1u);

  // Strokes of the overlay store go under the handles, counted as one draw.
  renderer_.overlay_store->push_segment(piece(0));
  StrokeSegment headed = piece(20);
  headed.arrow_mode = 1;
  renderer_.overlay_store->push_segment(headed);
  // The overlay store needs its own upload; uploading the board would not send these strokes.
  upload(*renderer_.overlay_store);
  counter_ = 0;
  // Lines, then heads, then handles, so that the handles stay on top. Three draw commands are
  // recorded, but the counter rises by two.
  EXPECT_THAT(draw_request({{1, 1}}, 2),
              ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 2, 0},
                          RecordedDraw{"arrow-pipeline", "lines_camera_bind_group", 6, 1, 0},
                          RecordedDraw{"lines_handle_pipeline", "lines_camera_bind_group", 6, 2, 0}));
  EXPECT_EQ(counter_, 2u);

  // Handles and strokes are still in place, so the flag alone is what stops the draw.
  renderer_.overlay_flag = false;
  counter_ = 0;
  EXPECT_TRUE(draw_request({{1, 1}}, 2).empty());
  EXPECT_EQ(counter_, 0u);
}

// A bind group fits a pipeline only through its layout. The renderer takes the shared camera if it
// was made with the renderer's own layout, and otherwise falls back to its own group.
TEST_F(ConnectorStoreBench, SharedCameraIsUsedOnlyWhenMadeForTheRendererLayout) {
  const core::Entity entity{1, 1};
  give(entity, 1);
  upload(board());
  auto camera = device_->create_buffer({"shared_camera_buffer", 160, gpu::BufferUsage::uniform});
  ASSERT_TRUE(camera);
  const gpu::BufferBinding whole{*camera, 0, std::nullopt};
  auto own_layout =
      device_->create_bind_group({"shared_camera_bind_group", renderer_.camera_bind_group_layout(), {{0, whole}}});
  ASSERT_TRUE(own_layout);
  shared_camera_ = *own_layout;
  EXPECT_THAT(draw_request({entity}), ElementsAre(RecordedDraw{"line-pipeline", "shared_camera_bind_group", 6, 1, 0}));

  // A different layout object, so a group made from it must be turned down although it binds the
  // same buffer.
  auto other_layout = device_->create_bind_group_layout(
      {"other_layout",
       {{.binding = 0, .visibility = gpu::ShaderStage::vertex, .type = gpu::BindingType::uniform_buffer}}});
  ASSERT_TRUE(other_layout);
  auto foreign = device_->create_bind_group({"foreign_camera", *other_layout, {{0, whole}}});
  ASSERT_TRUE(foreign);
  shared_camera_ = *foreign;
  EXPECT_THAT(draw_request({entity}), ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 1, 0}));
}

// A single point has no segment to draw. As the main preview it also holds back the list, although
// that contains a line that could be drawn, and no preview buffer is created.
TEST_F(ConnectorStoreBench, OnePointPreviewDrawsNothingNotEvenTheList) {
  core::set_polyline_preview(interaction_, core::PolylinePreview{{{5, 5}}, {0, 0, 0, 1}, 2.0f, false});
  core::set_polyline_preview_list(
      interaction_, core::PolylinePreviewList{{core::PolylinePreview{{{0, 0}, {10, 10}}, {0, 0, 0, 1}, 1.0f, false}}});
  EXPECT_TRUE(draw_previews().empty());
  EXPECT_EQ(counter_, 0u);
  EXPECT_EQ(device_->count_calls("create_buffer line-ordered"), 0u);
}

TEST_F(ConnectorStoreBench, ClosedPreviewIsDrawnAsAClosedOutlineWithoutFadedEnds) {
  // Connectors already on the board must neither appear in the preview's draw nor be lost by it.
  give({1, 1}, 2);
  upload(board());
  device_->clear();
  core::set_polyline_preview(interaction_,
                             core::PolylinePreview{{{0, 0}, {40, 0}, {20, 30}}, {0.2f, 0.4f, 0.6f, 1.0f}, 3.0f, true});
  // Three points with the closing side make three segments, drawn without the board's two.
  EXPECT_THAT(draw_previews(), ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 3, 0}));
  EXPECT_EQ(counter_, 1u);
  // Previews are written to a buffer of their own, so the places of the board's instances are left
  // alone.
  const auto writes = writes_to("line-ordered-instance-buffer");
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0]->data.size(), 3u * sizeof(LineInstance));
  std::vector<LineInstance> drawn(3);
  std::memcpy(drawn.data(), writes[0]->data.data(), writes[0]->data.size());
  EXPECT_EQ(drawn[0].p0, (std::array<float, 2>{0, 0}));
  // The third segment runs from (20, 30) back to the first point, which closes the outline.
  EXPECT_EQ(drawn[2].p3, (std::array<float, 2>{0, 0}));
  for (const LineInstance& instance : drawn) {
    EXPECT_FLOAT_EQ(instance.caps_stroke[0], 0.0f);
    EXPECT_FLOAT_EQ(instance.thickness, 3.0f);
    // In a closed outline each segment has a neighbour at both ends, so neither direction may be
    // zero, as an open end would have it.
    EXPECT_NE(instance.arrow_dir_start, (std::array<float, 2>{0, 0}));
    EXPECT_NE(instance.arrow_dir_end, (std::array<float, 2>{0, 0}));
  }
  // The preview's segments are gone again; the connectors' own stay.
  EXPECT_EQ(board().segments.size(), 2u);
  // The upload had cleared this flag; the preview segments that came and went have set it again.
  EXPECT_TRUE(board().structure_changed);
}

// The main preview comes first, lines and then its head, followed by the list in order. The entry
// with one point is passed over without stopping the rest, unlike a main preview of one point.
TEST_F(ConnectorStoreBench, PreviewListIsDrawnAfterTheMainPreviewWithItsArrows) {
  core::PolylinePreview main{{{0, 0}, {50, 0}}, {0, 0, 0, 1}, 2.0f, false};
  main.arrow = 1;
  main.arrow_style = 4;
  core::set_polyline_preview(interaction_, main);
  core::set_polyline_preview_list(
      interaction_, core::PolylinePreviewList{{core::PolylinePreview{{{0, 10}, {50, 10}, {50, 20}}, {}, 1.0f, false},
                                               core::PolylinePreview{{{7, 7}}, {}, 1.0f, false},
                                               core::PolylinePreview{{{0, 20}, {50, 20}}, {}, 1.0f, false}}});
  // The list's first entry has three points and so two segments, its last has one; with the main
  // line and its head that makes four draws.
  EXPECT_THAT(draw_previews(), ElementsAre(RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 1, 0},
                                           RecordedDraw{"arrow-pipeline", "lines_camera_bind_group", 6, 1, 0},
                                           RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 2, 0},
                                           RecordedDraw{"line-pipeline", "lines_camera_bind_group", 6, 1, 0}));
  EXPECT_EQ(counter_, 4u);
  const auto arrows = writes_to("line-ordered-arrow-buffer");
  // Just the main preview has a head, so there is one arrow write; its style comes from the
  // preview and its tip lies on the end point (50, 0).
  ASSERT_EQ(arrows.size(), 1u);
  ArrowInstance head;
  std::memcpy(&head, arrows[0]->data.data(), sizeof head);
  EXPECT_FLOAT_EQ(head.style, 4.0f);
  EXPECT_EQ(head.tip, (std::array<float, 2>{50, 0}));
  // The previews leave nothing behind in the board's list.
  EXPECT_TRUE(board().segments.empty());
}

}  // namespace
