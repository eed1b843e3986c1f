// The sticker sheet renderer on the null back end: its GPU objects, the instances it prepares for the stacks'
// top sheets, the growth of its instance buffer and its one instanced draw per batch.

#include "render/sticker_sheet_renderer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/sticker/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/sticker_sheet_instance.hpp"
#include "system/stack_parts.hpp"

namespace quillmere::plugins::sticker {
namespace {

using core::Entity;

// Drives the sheet renderer against a device that records its calls as text, so buffer sizes,
// offsets and draw arguments can be checked without a GPU. A test initialises the renderer, builds
// stacks in the world, and calls prepare, which fills a map of instances keyed by sheet entity and
// returns the draw items. Those items go to draw, which copies the instances into the shared
// buffer and issues one call. The map outlives a single prepare, so several tests prepare twice
// and look at what was kept, changed or dropped.
constexpr utils::Color note_yellow{1.0f, 0.969f, 0.682f, 1.0f};

// Moves each channel by the share t of its distance to 1. Alpha is treated like the rest, and an
// alpha of 1 stays 1.
std::array<float, 4> toward_white(std::array<float, 4> c, float t) {
  for (float& channel : c) channel += (1.0f - channel) * t;
  return c;
}

class StickerSheetNull : public ::testing::Test {
 protected:
  // The renderer is left uninitialised here; each test calls init itself, which lets the first one
  // count the objects that init creates.
  StickerSheetNull() {
    state = renderer::headless_gpu_state(device);
    context.attach_gpu(state);
  }

  // A stack with its parts as the stack system writes them, at (x, y).
  Entity sheet_stack(float width, float height, std::string colour = "#FFF7AE", float x = 0.0f, float y = 0.0f) {
    const Entity stack = world.spawn();
    (void)world.insert_component(stack, StickerStackMarker{});
    (void)world.insert_component(stack, core::Transform{.position = {x, y}});
    (void)world.insert_component(stack, core::BoundingBox{{-width / 2, -height / 2}, {width / 2, height / 2}});
    (void)world.insert_component(stack, StickerStack{std::move(colour), width, height});
    (void)world.insert_component(stack, StickerStackAnimation{});
    (void)world.insert_component(stack, StickerStackVisualLink{});
    // The parts get the enlarged size and one fixed colour whatever the arguments are, while the
    // stack's record and bounds above keep the values passed in. A test can thus tell which of the
    // two the renderer read.
    write_stack_parts(world, stack, std::max(width, 48.0f), std::max(height, 48.0f), parse_stack_colour("#FFF7AE"));
    return stack;
  }

  // Dereferences the link and its slot unchecked, so call it only while the stack lives and part3
  // is set.
  Entity sheet_of(Entity stack) const { return *world.get<StickerStackVisualLink>(stack)->part3; }

  // The items start empty on each call, but the renderer's instance map carries over from the call
  // before.
  std::vector<renderer::DrawItem> prepare(std::vector<Entity> entities, const renderer::GpuState* gpu_state) {
    renderer::FrameContext frame;
    frame.gpu = gpu_state;
    std::vector<renderer::DrawItem> items;
    sheets.prepare(world, entities, frame, items);
    return items;
  }
  std::vector<renderer::DrawItem> prepare(std::vector<Entity> entities) { return prepare(std::move(entities), &state); }

  // Draws the items as one batch in a pass of the null device; the number of draw calls counted.
  std::uint32_t draw(const std::vector<renderer::DrawItem>& items) {
    // Nothing reads this target back; it exists because a render pass needs an attachment.
    auto target = device->create_texture({"sheet_target",
                                          {64, 64, 1},
                                          1,
                                          1,
                                          gpu::TextureDimension::d2,
                                          gpu::TextureFormat::rgba8unorm,
                                          gpu::TextureUsage::render_attachment});
    auto view = (*target)->create_view();
    auto depth = renderer::create_depth_stencil_texture(*device, 64, 64, 1);
    EXPECT_TRUE(depth);
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth->view;
    auto encoder = device->create_command_encoder("sheet_frame");
    // Starts at zero for each call, so the result covers this batch alone. begin_frame is left to
    // the caller: two calls without it between them count as two batches of one frame.
    std::uint32_t draws = 0;
    {
      auto pass = encoder->begin_render_pass(
          {"board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}}}, depth_attachment});
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &draws;
      renderer::DrawGroup group;
      group.renderer = "sticker";
      group.items = items;
      sheets.draw(context, group, draw_context);
    }
    // Comes after the scope above has closed the pass; an encoder is finished once no pass on it
    // is open.
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << commands.error().message;
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device->queue()->submit(std::move(submission)));
    return draws;
  }

  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  renderer::GpuState state;
  renderer::HeadlessRenderContext context;
  core::WorldContext world;
  // Declared last and so destroyed first, while the device and the context it was used with still
  // exist.
  StickerSheetRenderer sheets;
};

// The vertex stage reads these fields by byte offset, so a reordered or padded struct would still
// compile and draw wrong sheets. Sixteen floats of 4 bytes make 64: three pairs, two single
// values, then two colours of four.
TEST(StickerSheetInstanceLayout, SixteenFloatsInTheShadersOrder) {
  EXPECT_EQ(sizeof(StickerSheetInstance), 64u);
  EXPECT_EQ(offsetof(StickerSheetInstance, position), 0u);
  EXPECT_EQ(offsetof(StickerSheetInstance, scale), 8u);
  EXPECT_EQ(offsetof(StickerSheetInstance, size), 16u);
  EXPECT_EQ(offsetof(StickerSheetInstance, rotation), 24u);
  EXPECT_EQ(offsetof(StickerSheetInstance, curl), 28u);
  EXPECT_EQ(offsetof(StickerSheetInstance, color_start), 32u);
  EXPECT_EQ(offsetof(StickerSheetInstance, color_end), 48u);
}

// The first instance buffer of 4096 bytes holds 4096 / 64 = 64 sheets, the capacity that the
// growth tests start from.
TEST_F(StickerSheetNull, InitBuildsTheNamedObjects) {
  sheets.init(state);
  EXPECT_TRUE(sheets.initialised());
  for (const char* call :
       {"create_bind_group_layout sticker_sheet_camera_layout", "create_shader_module sticker_sheet_shader",
        "create_pipeline_layout sticker_sheet_pipeline_layout", "create_render_pipeline sticker_sheet_pipeline",
        "create_buffer sticker_sheet_camera_buffer size=160", "create_bind_group sticker_sheet_camera_bind_group",
        "create_buffer sticker_sheet_instance_buffer size=4096"}) {
    EXPECT_EQ(device->count_calls(call), 1u) << call;
  }
}

TEST_F(StickerSheetNull, ASmallStackIsDrawnAsA48By48CardWhileItsBoundsStay) {
  sheets.init(state);
  const Entity stack = sheet_stack(20.0f, 20.0f, "#FFF7AE", 100.0f, 50.0f);
  const auto items = prepare({stack});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, sheet_of(stack));
  EXPECT_EQ(items[0].renderer, "sticker");
  // The enlarged card around its position: 100 ± 24 and 50 ± 24.
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{76.0f, 26.0f, 124.0f, 74.0f}));
  EXPECT_EQ(items[0].sub_order, 3u) << "the sheet's LocalZ orders it among the stack's parts";
  const StickerSheetInstance& instance = sheets.instance_map().at(sheet_of(stack));
  EXPECT_EQ(instance.size, (std::array<float, 2>{48.0f, 48.0f}));
  EXPECT_EQ(instance.position, (std::array<float, 2>{100.0f, 50.0f}));
  EXPECT_EQ(instance.scale, (std::array<float, 2>{1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(instance.curl, 0.82f);
  // The enlargement is for drawing only: the stack keeps its 20 by 20 box.
  EXPECT_EQ(*world.get<core::BoundingBox>(stack), (core::BoundingBox{{-10.0f, -10.0f}, {10.0f, 10.0f}}));
  EXPECT_EQ(sheets.counters().first, 1u);
}

TEST_F(StickerSheetNull, TheCurlFollowsTheHoverProgress) {
  sheets.init(state);
  const Entity stack = sheet_stack(176.0f, 176.0f);
  world.get_mut<StickerStackAnimation>(stack)->progress = 0.5f;
  (void)prepare({stack});
  // Progress runs the curl from 0.82 to 1, so halfway is 0.82 + 0.5 × 0.18 = 0.91. The second
  // prepare below must overwrite the entry already in the map.
  EXPECT_FLOAT_EQ(sheets.instance_map().at(sheet_of(stack)).curl, 0.91f);
  world.get_mut<StickerStackAnimation>(stack)->progress = 1.0f;
  (void)prepare({stack});
  EXPECT_FLOAT_EQ(sheets.instance_map().at(sheet_of(stack)).curl, 1.0f);
}

TEST_F(StickerSheetNull, ColoursAreMixedTowardsWhite) {
  sheets.init(state);
  struct Case {
    const char* colour;
    std::array<float, 4> read;
  };
  // The named colour is compared with its own rounded floats: 0.969 differs from the 247 / 255 of
  // the similar hex value by more than the tolerance of 1e-6. White checks that mixing leaves a
  // full channel alone.
  const Case cases[] = {{"yellow", {note_yellow.r, note_yellow.g, note_yellow.b, note_yellow.a}},
                        {"#FFFFFF", {1.0f, 1.0f, 1.0f, 1.0f}},
                        {"#A0D8FF", {160.0f / 255.0f, 216.0f / 255.0f, 1.0f, 1.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    const Entity stack = sheet_stack(176.0f, 176.0f, c.colour);
    (void)prepare({stack});
    const StickerSheetInstance& instance = sheets.instance_map().at(sheet_of(stack));
    const auto end = toward_white(c.read, 0.12f);
    // Mixed from the end colour, not from the colour read, so the order of these two steps
    // matters: red of the last case goes 0.627, 0.672, 0.689.
    const auto start = toward_white(end, 0.05f);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(instance.color_end[i], end[i], 1e-6) << i;
      EXPECT_NEAR(instance.color_start[i], start[i], 1e-6) << i;
    }
  }
}

TEST_F(StickerSheetNull, AStackWithoutItsFifthEntityDrawsNothing) {
  sheets.init(state);
  const Entity stack = sheet_stack(176.0f, 176.0f);
  // The sheet entity itself still lives; only the stack's way to it is gone, and that is enough to
  // leave it undrawn.
  world.get_mut<StickerStackVisualLink>(stack)->part3.reset();
  EXPECT_TRUE(prepare({stack}).empty());
  EXPECT_TRUE(sheets.instance_map().empty());
}

TEST_F(StickerSheetNull, ASheetWithoutTransformOrStackWithoutRecordLosesItsEntry) {
  sheets.init(state);
  const Entity first = sheet_stack(176.0f, 176.0f);
  const Entity second = sheet_stack(176.0f, 176.0f);
  (void)prepare({first, second});
  // Both entries must exist first, or the empty map at the end would prove nothing about their
  // removal.
  ASSERT_EQ(sheets.instance_map().size(), 2u);
  (void)world.remove_component<StickerStack>(first);
  (void)world.remove_component<core::Transform>(sheet_of(second));
  EXPECT_TRUE(prepare({first, second}).empty());
  EXPECT_TRUE(sheets.instance_map().empty());
}

TEST_F(StickerSheetNull, ADeletedStacksEntryGoesAtTheNextPrepare) {
  sheets.init(state);
  const Entity kept = sheet_stack(176.0f, 176.0f);
  const Entity deleted = sheet_stack(176.0f, 176.0f);
  (void)prepare({kept, deleted});
  // Read before the despawns, since the link that names the sheet goes with its stack.
  const Entity deleted_sheet = sheet_of(deleted);
  (void)world.despawn(deleted_sheet);
  (void)world.despawn(deleted);
  (void)prepare({});
  // Nothing was passed to prepare, yet the kept stack's entry survives: an entry is dropped
  // because its sheet is dead, not because its stack was left out of the call.
  EXPECT_EQ(sheets.instance_map().size(), 1u);
  EXPECT_FALSE(sheets.instance_map().contains(deleted_sheet));
}

// A note is drawn by the card renderer, so the sheet renderer's empty entry for it is final and a pan need
// not prepare it again; a stack's entry is empty too (its item rides on its sheet) but waits, since a stack
// whose sheet is not written yet gets its item later.
TEST_F(StickerSheetNull, ANotesEmptyEntryIsFinalWhileAStacksWaits) {
  const Entity note = world.spawn();
  (void)world.insert_component(note, StickerMarker{});
  (void)world.insert_component(note, core::Transform{});
  const Entity stack = sheet_stack(120, 80);
  // Two entities go in and one item comes out, and it carries the sheet's entity rather than the
  // stack's.
  const auto items = prepare({note, stack});
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(sheet_of(stack), items[0].entity);
  EXPECT_TRUE(sheets.owns(world, note));
  EXPECT_FALSE(sheets.empty_entry_waits(world, note));
  EXPECT_TRUE(sheets.empty_entry_waits(world, stack));
}

TEST_F(StickerSheetNull, WithoutADeviceNothingIsPrepared) {
  sheets.init(state);
  const Entity stack = sheet_stack(176.0f, 176.0f);
  EXPECT_TRUE(prepare({stack}, nullptr).empty());
  // A copy, so that dropping its device leaves the fixture's own state intact. The call before
  // covers the other path, a frame with no GPU state at all.
  renderer::GpuState without_device = state;
  without_device.device.reset();
  EXPECT_TRUE(prepare({stack}, &without_device).empty());
  EXPECT_TRUE(sheets.instance_map().empty());
}

TEST_F(StickerSheetNull, A65thSheetGrowsTheBufferTo128) {
  sheets.init(state);
  std::vector<Entity> stacks;
  for (int i = 0; i < 64; ++i) stacks.push_back(sheet_stack(176.0f, 176.0f));
  (void)prepare(stacks);
  // Exactly 64 sheets still fit, so no second buffer has been made.
  EXPECT_EQ(sheets.instance_capacity(), 64u);
  EXPECT_EQ(device->count_calls("create_buffer sticker_sheet_instance_buffer"), 1u);
  stacks.push_back(sheet_stack(176.0f, 176.0f));
  (void)prepare({stacks.back()});
  // Only the new stack was passed, but the capacity has to hold the whole map of 65 entries. It
  // doubles to 128, and 128 × 64 bytes are 8192.
  EXPECT_EQ(sheets.instance_capacity(), 128u);
  EXPECT_EQ(device->count_calls("create_buffer sticker_sheet_instance_buffer size=8192"), 1u);
}

TEST_F(StickerSheetNull, OneInstancedDrawPerBatch) {
  sheets.init(state);
  std::vector<Entity> stacks;
  for (int i = 0; i < 3; ++i) stacks.push_back(sheet_stack(176.0f, 176.0f, "#FFF7AE", 200.0f * i, 0.0f));
  auto items = prepare(stacks);
  renderer::DrawItem stray;
  stray.entity = world.spawn();  // no instance: left out of the batch
  items.push_back(stray);
  sheets.begin_frame();
  // Forgets the calls made by init and prepare, so the counts below belong to the draw alone.
  device->clear();
  EXPECT_EQ(draw(items), 1u);
  EXPECT_EQ(device->count_calls("set_pipeline sticker_sheet_pipeline"), 1u);
  EXPECT_EQ(device->count_calls("set_bind_group 0 sticker_sheet_camera_bind_group"), 1u);
  // Six vertices for three instances: the stray item adds none. The matching write is 3 × 64 = 192
  // bytes.
  EXPECT_EQ(device->count_calls("draw 6 3 0 0"), 1u);
  EXPECT_EQ(device->count_calls("write_buffer sticker_sheet_instance_buffer offset=0 size=192"), 1u);
  EXPECT_EQ(device->count_calls("write_buffer sticker_sheet_camera_buffer offset=0 size=160"), 1u);
  // An empty batch, or one where no item has an instance, must issue no draw call.
  EXPECT_EQ(draw({}), 0u);
  EXPECT_EQ(draw({stray}), 0u);
}

TEST_F(StickerSheetNull, ALaterBatchOfTheFrameIsWrittenBehindTheEarlierOne) {
  sheets.init(state);
  const auto items = prepare({sheet_stack(176.0f, 176.0f), sheet_stack(176.0f, 176.0f)});
  ASSERT_EQ(items.size(), 2u);
  sheets.begin_frame();
  device->clear();
  EXPECT_EQ(draw({items[0]}), 1u);
  EXPECT_EQ(draw({items[1]}), 1u);
  EXPECT_EQ(device->count_calls("write_buffer sticker_sheet_instance_buffer offset=0 size=64"), 1u);
  // The batches of a frame share one buffer, so the second starts at byte 64, after the first
  // one's single instance. Starting at 0 again would overwrite instances that the first draw
  // refers to.
  EXPECT_EQ(device->count_calls("write_buffer sticker_sheet_instance_buffer offset=64 size=64"), 1u);
  EXPECT_EQ(device->count_calls("set_vertex_buffer 0 sticker_sheet_instance_buffer offset=64"), 1u);
}

TEST_F(StickerSheetNull, TwoStacksSharingASheetStayWithinTheBuffer) {
  sheets.init(state);
  std::vector<Entity> stacks;
  for (int i = 0; i < 64; ++i) stacks.push_back(sheet_stack(176.0f, 176.0f));
  // A 65th stack whose fifth slot names the first stack's sheet: 65 items for 64 map entries.
  const Entity sharing = sheet_stack(176.0f, 176.0f);
  const Entity own_sheet = sheet_of(sharing);
  world.get_mut<StickerStackVisualLink>(sharing)->part3 = sheet_of(stacks.front());
  (void)world.despawn(own_sheet);
  stacks.push_back(sharing);
  const auto items = prepare(stacks);
  ASSERT_EQ(items.size(), 65u);
  ASSERT_EQ(sheets.instance_map().size(), 64u);
  // The precondition of this test: prepare sizes the buffer by map entries, so it is still one
  // place short of the 65 items about to be drawn.
  ASSERT_EQ(sheets.instance_capacity(), 64u);
  sheets.begin_frame();
  device->clear();
  EXPECT_EQ(draw(items), 1u);
  // Here the growth has to happen inside draw, before the write: 65 × 64 = 4160 bytes would run
  // past the old 4096.
  EXPECT_EQ(sheets.instance_capacity(), 128u);
  EXPECT_EQ(device->count_calls("create_buffer sticker_sheet_instance_buffer size=8192"), 1u);
  EXPECT_EQ(device->count_calls("write_buffer sticker_sheet_instance_buffer offset=0 size=4160"), 1u);
  EXPECT_EQ(device->count_calls("draw 6 65 0 0"), 1u);
}

}  // namespace
}  // namespace quillmere::plugins::sticker
