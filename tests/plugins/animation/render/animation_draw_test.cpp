// The renderer's draw on the null back end: the rebuild and upload of the contiguous instance list, the
// growth of the instance buffer, and one instanced draw per run of consecutive instances of one document.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation_board.hpp"

namespace quillmere::plugins::animation {
namespace {

using test::AnimationBoard;
using test::playback_document;

// Paused, so playback itself never alters the instances. A test that uses it sees uploads and
// changed slots only from what it does to the board.
Animation still() {
  Animation animation;
  animation.playing = false;
  return animation;
}

// Keeps the draw calls in recorded order. The four numbers are vertex count, instance count, first
// vertex and first instance, so "draw 6 2 0 1" draws two instances of six vertices starting at
// slot 1 of the instance buffer.
std::vector<std::string> draws_of(const AnimationBoard::Recorded& recorded) {
  std::vector<std::string> draws;
  for (const std::string& call : recorded.calls) {
    if (call.starts_with("draw ")) draws.push_back(call);
  }
  return draws;
}

// Copies the picked items in the order of the indices, so {2, 0} leaves one out and also reverses
// the rest. The indices are not checked and must lie inside the list.
std::vector<renderer::DrawItem> only(const std::vector<renderer::DrawItem>& items, std::vector<std::size_t> keep) {
  std::vector<renderer::DrawItem> out;
  for (const std::size_t k : keep) out.push_back(items[k]);
  return out;
}

// Counts over the device's whole write log, from its creation or its last clear(). Tests therefore
// compare two readings or start from a known state.
std::size_t writes_to(const gpu::null::NullDevice& device, const std::string& label) {
  return static_cast<std::size_t>(std::ranges::count(device.writes(), label, &gpu::null::RecordedWrite::label));
}

// All recorded calls are compared here, not just the draws, so a second pipeline or bind group
// call would show up. The bound size of 2048 bytes is the full starting buffer, 64 instances of 32
// bytes, although three instances use just 96 of them.
TEST(AnimationDraw, ThreeElementsOfOneFileAreOneDraw) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  for (int i = 0; i < 3; ++i) board.add("a.json", 30.0f * i, 0, 100, 100, still());
  const auto recorded = board.draw(board.frame());
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{
                                "set_pipeline animation-sdf-pipeline", "set_bind_group 0 animation_camera_bind_group",
                                "set_bind_group 1 animation-sdf-bind-group",
                                "set_vertex_buffer 0 animation-sdf-instance-buffer offset=0 size=2048",
                                "draw 6 3 0 0"}));
  EXPECT_EQ(recorded.counter, 1u);
  EXPECT_EQ(board.renderer->pipeline_state()->uploaded_instance_count, 3u);
  // The draw clears the flag once the list has been uploaded. Prepare alone leaves it set.
  EXPECT_FALSE(board.renderer->instances_changed());
}

// Deliveries and elements both begin with b, yet a's single instance takes slot 0 and b's two take
// slots 1 and 2. The item order b, a, b would need three draws if it were followed. In slot order
// there are two.
TEST(AnimationDraw, FilesAreDrawnInTheRebuildsOrderWhateverTheItemsOrder) {
  AnimationBoard board;
  board.deliver("b.json", playback_document());
  board.deliver("a.json", playback_document());
  board.add("b.json", 0, 0, 100, 100, still());
  board.add("a.json", 10, 0, 100, 100, still());
  board.add("b.json", 20, 0, 100, 100, still());
  const auto recorded = board.draw(board.frame());
  ASSERT_EQ(board.renderer->batches().size(), 2u);
  EXPECT_EQ(board.renderer->batches()[0].file_path, "a.json");
  EXPECT_EQ(board.renderer->batches()[1].file_path, "b.json");
  EXPECT_EQ(draws_of(recorded), (std::vector<std::string>{"draw 6 1 0 0", "draw 6 2 0 1"}));
  EXPECT_EQ(recorded.counter, 2u);
}

// All three instances stay in the buffer and the item names slots 2 and 0. Slot 1 must not be
// drawn, so one instanced draw cannot cover both. The runs come out in ascending slot order
// although the item lists slot 2 first.
TEST(AnimationDraw, AGapInTheInstancesSplitsTheRun) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  for (int i = 0; i < 3; ++i) board.add("a.json", 30.0f * i, 0, 100, 100, still());
  const auto items = board.frame();
  board.draw(items);
  const auto recorded = board.draw(only(items, {2, 0}));
  EXPECT_EQ(draws_of(recorded), (std::vector<std::string>{"draw 6 1 0 0", "draw 6 1 0 2"}));
  EXPECT_EQ(recorded.counter, 2u);
}

// Even i gives b and odd i gives a, 70 elements each. The rebuild puts a in slots 0 to 69 and b in
// slots 70 to 139, so fully interleaved items still come down to two draws, even when the list is
// reversed.
TEST(AnimationDraw, ManyInterleavedMembersStillMakeOneRunPerFileAndGap) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.deliver("b.json", playback_document());
  for (int i = 0; i < 140; ++i) board.add(i % 2 == 0 ? "b.json" : "a.json", static_cast<float>(i), 0, 10, 10, still());
  auto items = board.frame();
  std::reverse(items.begin(), items.end());
  EXPECT_EQ(draws_of(board.draw(items)), (std::vector<std::string>{"draw 6 70 0 0", "draw 6 70 0 70"}));
  // Without b's element of instance 75 (the 6th b, item 10 from the front): b splits around it.
  std::reverse(items.begin(), items.end());
  // Item 10 is a b with five b items before it (0, 2, 4, 6 and 8), which gives slot 70 + 5 = 75.
  // What remains of b is slots 70 to 74, five instances, and slots 76 to 139, 64 instances.
  items.erase(items.begin() + 10);
  const auto recorded = board.draw(items);
  EXPECT_EQ(draws_of(recorded), (std::vector<std::string>{"draw 6 70 0 0", "draw 6 5 0 70", "draw 6 64 0 76"}));
  EXPECT_EQ(recorded.counter, 3u);
}

// An element whose document has not arrived has no instance, so drawing it adds no run and does
// not disturb the loaded neighbour. The arrival alone, with no change to any element, must mark
// the instances as changed so that the next draw uploads both.
TEST(AnimationDraw, AFileStillLoadingIsDrawnOnceItArrives) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  board.add("late.json", 10, 0, 100, 100, still());
  auto recorded = board.draw(board.frame());
  EXPECT_EQ(draws_of(recorded), std::vector<std::string>{"draw 6 1 0 0"});
  EXPECT_EQ(board.renderer->instances().size(), 1u);
  board.deliver("late.json", playback_document());
  const auto items = board.frame();
  EXPECT_TRUE(board.renderer->instances_changed());
  recorded = board.draw(items);
  EXPECT_EQ(draws_of(recorded), (std::vector<std::string>{"draw 6 1 0 0", "draw 6 1 0 1"}));
  EXPECT_EQ(board.renderer->pipeline_state()->uploaded_instance_count, 2u);
}

// 64 instances exactly fill the starting buffer and must not replace it, while 65 is the first
// count that does not fit. The new capacity is twice the needed count, 2 * 65 = 130 instances or
// 130 * 32 = 4160 bytes, and not twice the old capacity, which would be 128.
TEST(AnimationDraw, TheInstanceBufferGrowsToTwiceWhatItMustHold) {
  for (const int count : {64, 65}) {
    AnimationBoard board;
    board.deliver("a.json", playback_document());
    for (int i = 0; i < count; ++i) board.add("a.json", static_cast<float>(i), 0, 100, 100, still());
    // Forgets what was recorded during setup, so the creation of the starting buffer is not
    // counted as growth below.
    board.device->clear();
    const auto recorded = board.draw(board.frame());
    EXPECT_EQ(draws_of(recorded), std::vector<std::string>{"draw 6 " + std::to_string(count) + " 0 0"});
    const auto& state = *board.renderer->pipeline_state();
    const auto creations = std::ranges::count_if(board.device->calls(), [](const std::string& call) {
      return call.starts_with("create_buffer animation-sdf-instance-buffer");
    });
    if (count == 64) {
      EXPECT_EQ(state.instance_capacity, 64u);
      EXPECT_EQ(creations, 0);
    } else {
      EXPECT_EQ(state.instance_capacity, 130u);
      EXPECT_EQ(state.instance_buffer->size(), 4160u);
      EXPECT_EQ(creations, 1);
    }
    const auto& writes = board.device->writes();
    const auto upload = std::ranges::find(writes, "animation-sdf-instance-buffer", &gpu::null::RecordedWrite::label);
    ASSERT_NE(upload, writes.end());
    // The upload covers the instances in use and not the capacity: 65 * 32 = 2080 bytes go into
    // the buffer of 4160.
    EXPECT_EQ(upload->data.size(), static_cast<std::size_t>(count) * 32u);
  }
}

// The draw counter goes up for a run even when its document has no frames to show. Nothing reaches
// the pass in that case, not even the pipeline or the bind groups.
TEST(AnimationDraw, NoFramesCountsTheRunButDrawsNothing) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  const auto items = board.frame();
  // Set between prepare and draw, so the instance already exists and it is the draw that meets the
  // zero.
  board.renderer->loaded_animations_mut().at("a.json").frame_count = 0;
  const auto recorded = board.draw(items);
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_EQ(recorded.counter, 1u);
}

// With no camera to bind, the draw gives up before the upload. The changed flag has to survive
// this: if it were cleared here, a later draw that has a camera would show a buffer that never
// received these instances. Unlike the case without frames, no run is counted.
TEST(AnimationDraw, WithoutACameraNothingIsRecordedAndTheChangeWaits) {
  AnimationBoard board(std::make_shared<gpu::null::NullDevice>(gpu::null::NullDeviceOptions{gpu::BackendCode::webgpu, true}),
                       false);
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  const auto items = board.frame();
  const auto recorded = board.draw(items);
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_EQ(recorded.counter, 0u);
  EXPECT_TRUE(board.renderer->instances_changed());
}

// The shared group is made with the renderer's own camera layout, so it fits the pipeline as it
// stands and takes the place of the renderer's group at index 0.
TEST(AnimationDraw, TheSharedCameraIsPreferred) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  auto buffer = board.device->create_buffer({"shared_camera_buffer", 160, gpu::BufferUsage::uniform});
  ASSERT_TRUE(buffer);
  auto shared = board.device->create_bind_group(
      {"shared_camera_bind_group", board.renderer->camera_layout(), {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  ASSERT_TRUE(shared);
  board.shared_camera = *shared;
  const auto recorded = board.draw(board.frame());
  EXPECT_NE(std::ranges::find(recorded.calls, "set_bind_group 0 shared_camera_bind_group"), recorded.calls.end());
}

// The runtime makes its shared camera with a layout of its own, as the board's window draws it.
struct RuntimeCamera {
  // Kept next to the group because layouts are matched as objects. An equal description in another
  // object does not count as the same layout.
  std::shared_ptr<gpu::BindGroupLayout> layout;
  std::shared_ptr<gpu::BindGroup> group;
};
// Makes a new layout object on each call, distinct from the renderer's own. That is what lets the
// tests below tell a layout that was taken over from one that was not.
RuntimeCamera runtime_camera(gpu::Device& device) {
  gpu::BindGroupLayoutEntry entry;
  entry.binding = 0;
  entry.visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  entry.type = gpu::BindingType::uniform_buffer;
  auto layout = device.create_bind_group_layout({"shared_camera_bind_group_layout", {entry}});
  auto buffer = device.create_buffer({"shared_camera_buffer", 160, gpu::BufferUsage::uniform});
  EXPECT_TRUE(layout && buffer);
  auto group = device.create_bind_group(
      {"shared_camera_bind_group", *layout, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  EXPECT_TRUE(group);
  return {*layout, *group};
}

TEST(AnimationDraw, TheRuntimesSharedCameraIsBoundOnceThePipelineTookItsLayout) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  const RuntimeCamera shared = runtime_camera(*board.device);
  board.shared_camera = shared.group;
  // Must be named before frame(), since the pipeline takes the layout during prepare. The draw
  // only picks the camera group that fits the pipeline it finds.
  board.shared_camera_layout = shared.layout;
  // Built for a layout of another object, the pipeline would fail the draw and, with it, the whole pass
  // (draw() checks that the pass's commands finish).
  const auto recorded = board.draw(board.frame());
  // Compares the pointers: the renderer has to hold the very object it was given.
  EXPECT_EQ(board.renderer->camera_layout(), shared.layout);
  EXPECT_NE(std::ranges::find(recorded.calls, "set_bind_group 0 shared_camera_bind_group"), recorded.calls.end());
  EXPECT_EQ(draws_of(recorded), std::vector<std::string>{"draw 6 1 0 0"});
  // The own camera group was made again for that layout: it still fits where no shared one is handed over.
  board.shared_camera.reset();
  const auto own = board.draw(board.frame());
  EXPECT_NE(std::ranges::find(own.calls, "set_bind_group 0 animation_camera_bind_group"), own.calls.end());
  EXPECT_EQ(draws_of(own), std::vector<std::string>{"draw 6 1 0 0"});
}

// Here the shared group is handed over but its layout never is, so it does not match the pipeline.
// The draw falls back to the renderer's own camera and the element still appears, where binding
// the foreign group would spoil the pass.
TEST(AnimationDraw, ASharedCameraOfALayoutNotTakenLeavesTheOwnCameraBound) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  const auto items = board.frame();  // no layout named: the pipeline keeps its own
  board.shared_camera = runtime_camera(*board.device).group;
  const auto recorded = board.draw(items);
  EXPECT_NE(std::ranges::find(recorded.calls, "set_bind_group 0 animation_camera_bind_group"), recorded.calls.end());
  EXPECT_EQ(draws_of(recorded), std::vector<std::string>{"draw 6 1 0 0"});
}

// The prepared element gives the renderer an instance it could draw, but the item names a
// different entity. Having instances is not enough: without a member that owns a slot, no state is
// set and no run is counted.
TEST(AnimationDraw, OtherKindsAloneRecordNothing) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.add("a.json", 0, 0, 100, 100, still());
  board.frame();
  renderer::DrawItem stranger;
  stranger.entity = board.world.spawn();
  stranger.renderer = "image-element";
  const auto recorded = board.draw({stranger});
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_EQ(recorded.counter, 0u);
}

// The first draw does the upload. After it, three more prepares of paused elements must leave the
// instance buffer alone while the draw itself is still recorded every time, because each pass
// needs it anew.
TEST(AnimationDraw, ASteadyFrameUploadsNothing) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  for (int i = 0; i < 3; ++i) board.add("a.json", 30.0f * i, 0, 100, 100, still());
  board.draw(board.frame());
  const std::size_t uploads = writes_to(*board.device, "animation-sdf-instance-buffer");
  // A position in the log rather than an iterator, because the log grows during the loop. The
  // check below starts from here and so skips the buffers created during setup.
  const std::size_t calls = board.device->calls().size();
  for (int frame = 0; frame < 3; ++frame) {
    const auto recorded = board.draw(board.frame_after(16));
    EXPECT_EQ(draws_of(recorded), std::vector<std::string>{"draw 6 3 0 0"});
  }
  EXPECT_EQ(writes_to(*board.device, "animation-sdf-instance-buffer"), uploads);
  const auto& log = board.device->calls();
  EXPECT_EQ(std::count_if(log.begin() + static_cast<std::ptrdiff_t>(calls), log.end(),
                          [](const std::string& call) { return call.starts_with("create_buffer"); }),
            0);
}

// The runs found for an item are reused only while it holds the same members in the same order and the
// slots are the ones they were found in.
TEST(AnimationDraw, AnItemDrawnAgainDrawsWhatItNowHolds) {
  // All of these elements are paused, so whatever differs between two draws comes from the item's
  // members or from the file change further down.
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.deliver("b.json", playback_document());
  for (int i = 0; i < 3; ++i) board.add("a.json", 30.0f * i, 0, 100, 100, still());
  const auto items = board.frame();
  struct Case {
    std::string name;
    std::vector<renderer::DrawItem> members;
    std::vector<std::string> draws;
  };
  // The order matters, because each case is drawn right after the one before it and may meet the
  // runs that one left behind. {0, 2, 1} still makes one run: it covers slots 0 to 2, and the
  // order of members does not split a run.
  const std::vector<Case> cases = {
      {"all", items, {"draw 6 3 0 0"}},
      {"the same again", items, {"draw 6 3 0 0"}},
      {"the last left out", only(items, {0, 1}), {"draw 6 2 0 0"}},
      {"the middle left out", only(items, {0, 2}), {"draw 6 1 0 0", "draw 6 1 0 2"}},
      {"the last two swapped", only(items, {0, 2, 1}), {"draw 6 3 0 0"}},
      {"one more than before", items, {"draw 6 3 0 0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(draws_of(board.draw(c.members)), c.draws) << c.name;

  // The same members after the middle element changed its file: the slots were found anew.
  Animation moved = still();
  // The file change leaves a with elements 0 and 2, now in slots 0 and 1, and b with element 1 in
  // slot 2. The old single run of three would draw b's instance as part of a's document.
  moved.file_path = "b.json";
  ASSERT_TRUE(board.world.insert_component(board.entities[1], moved));
  const auto after = board.frame();
  // The item list is the same as before, so comparing members cannot reveal that the kept runs are
  // out of date. The renderer has to know that the slots themselves were rebuilt.
  ASSERT_EQ(after, items);
  EXPECT_EQ(draws_of(board.draw(after)), (std::vector<std::string>{"draw 6 2 0 0", "draw 6 1 0 2"}));
  // Drawn once more without a prepare in between, so that runs kept from the line above must give
  // the same result.
  EXPECT_EQ(draws_of(board.draw(after)), (std::vector<std::string>{"draw 6 2 0 0", "draw 6 1 0 2"}));
}

// Playing elements change their instances every step but not their slots: each step is uploaded, and the
// slots (with the runs found from them) are kept until an element shows another file or goes.
TEST(AnimationDraw, PlayingKeepsTheSlotsAndUploadsEachStep) {
  // The elements are added without still(), so they play.
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  board.deliver("b.json", playback_document());
  for (int i = 0; i < 3; ++i) board.add("a.json", 30.0f * i, 0, 100, 100);
  auto items = board.frame();
  EXPECT_EQ(draws_of(board.draw(items)), std::vector<std::string>{"draw 6 3 0 0"});
  // The generation stands for one assignment of slots. It has to stay the same through the steps
  // below and change once an element moves to another file.
  const std::uint64_t generation = board.renderer->slots_generation();
  std::size_t uploads = writes_to(*board.device, "animation-sdf-instance-buffer");
  for (int step = 0; step < 3; ++step) {
    items = board.frame_after(40);
    ASSERT_TRUE(board.renderer->instances_changed());
    EXPECT_EQ(draws_of(board.draw(items)), std::vector<std::string>{"draw 6 3 0 0"});
    // The expected count goes up by one per pass of the loop, so a step that uploads twice fails
    // just like one that does not upload.
    EXPECT_EQ(writes_to(*board.device, "animation-sdf-instance-buffer"), ++uploads);
    // With one file in use, the contiguous list is that file's list. This shows that the new
    // values were written into the kept slots.
    EXPECT_EQ(board.renderer->instances(), board.renderer->instances_by_file().at("a.json"));
  }
  EXPECT_EQ(board.renderer->slots_generation(), generation);

  Animation moved;
  // Element 0 leaves a, whose elements 1 and 2 close up into slots 0 and 1. Element 0 becomes b's
  // single instance in slot 2.
  moved.file_path = "b.json";
  ASSERT_TRUE(board.world.insert_component(board.entities[0], moved));
  items = board.frame_after(40);
  EXPECT_EQ(draws_of(board.draw(items)), (std::vector<std::string>{"draw 6 2 0 0", "draw 6 1 0 2"}));
  EXPECT_NE(board.renderer->slots_generation(), generation);
  // Removing element 2 leaves a with element 1 in slot 0, and b moves down to slot 1. The second
  // draw must therefore start at 1, where the kept runs would still say 2.
  ASSERT_TRUE(board.world.despawn(board.entities[2]));
  items = board.frame_after(40);
  EXPECT_EQ(draws_of(board.draw(items)), (std::vector<std::string>{"draw 6 1 0 0", "draw 6 1 0 1"}));
  EXPECT_EQ(board.renderer->batches().size(), 2u);
}

// Two items share the four slots of one document, and each keeps its own run. Were there a single
// kept set, the alternating draws would replace each other's runs on every call. In the first loop
// both are drawn before each prepare, so neither is dropped.
TEST(AnimationDraw, ItemsKeepTheirOwnRunsUntilTheyAreNoLongerDrawn) {
  AnimationBoard board;
  board.deliver("a.json", playback_document());
  for (int i = 0; i < 4; ++i) board.add("a.json", 30.0f * i, 0, 100, 100, still());
  auto items = board.frame();
  const auto first = only(items, {0, 1});
  const auto second = only(items, {2, 3});
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(draws_of(board.draw(first)), std::vector<std::string>{"draw 6 2 0 0"});
    EXPECT_EQ(draws_of(board.draw(second)), std::vector<std::string>{"draw 6 2 0 2"});
    board.frame_after(16);
  }
  EXPECT_EQ(board.renderer->item_runs().size(), 2u);
  // Only the first item is drawn from now on: the second's runs go after two prepares without it.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(draws_of(board.draw(first)), std::vector<std::string>{"draw 6 2 0 0"});
    board.frame_after(16);
  }
  // Dropping unused runs keeps the store from growing with every item that was ever drawn.
  EXPECT_EQ(board.renderer->item_runs().size(), 1u);
}

// A device that refuses every new instance buffer once the renderer is set up.
class NoLargerBuffers : public gpu::null::NullDevice {
 public:
  NoLargerBuffers() : NullDevice(gpu::null::NullDeviceOptions{gpu::BackendCode::webgpu, true}) {}
  // Starts off, because the renderer must first get its starting buffer during setup. The test
  // switches it on afterwards.
  bool refuse = false;
  // Refuses by label, so other buffers, such as the camera's, can still be made and the growth of
  // the instance buffer is the single thing that fails.
  gpu::Result<std::shared_ptr<gpu::Buffer>> create_buffer(const gpu::BufferDescriptor& descriptor) override {
    if (refuse && descriptor.label == "animation-sdf-instance-buffer") return gpu::gpu_error("out of memory");
    return NullDevice::create_buffer(descriptor);
  }
};

// 65 instances need more than the 64 of the starting buffer. When the larger buffer is refused,
// the old one and its capacity stay as they were, and the changed flag stays set as the mark that
// the upload is still owed.
TEST(AnimationDraw, ABufferThatCannotGrowDrawsNothingAndTriesAgain) {
  auto device = std::make_shared<NoLargerBuffers>();
  AnimationBoard board(device);
  device->refuse = true;
  board.deliver("a.json", playback_document());
  for (int i = 0; i < 65; ++i) board.add("a.json", static_cast<float>(i), 0, 100, 100, still());
  const auto items = board.frame();
  auto recorded = board.draw(items);
  EXPECT_TRUE(recorded.calls.empty());
  EXPECT_EQ(writes_to(*device, "animation-sdf-instance-buffer"), 0u) << "nothing written past the old buffer";
  EXPECT_TRUE(board.renderer->instances_changed());
  EXPECT_EQ(board.renderer->pipeline_state()->instance_capacity, 64u);
  device->refuse = false;
  // The same items are drawn again with no prepare in between, so the retry rests on the flag
  // alone. Had the failed draw cleared it, this one would not upload.
  recorded = board.draw(items);
  EXPECT_EQ(draws_of(recorded), std::vector<std::string>{"draw 6 65 0 0"});
  EXPECT_FALSE(board.renderer->instances_changed());
}

}  // namespace
}  // namespace quillmere::plugins::animation
