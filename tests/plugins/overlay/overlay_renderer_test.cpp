/*
 * Drives the overlay renderer against a null GPU device that keeps a text log of its calls, so
 * buffer sizes, upload ranges and draw order can be compared as strings. The fixture initialises a
 * renderer and clears the log; a typical test then hands previews to prepare() and inspects the
 * draw items, the renderer's lists and the log. draw_group() records what the last prepare()
 * built, so it has to follow it. It also clears the log, so uploads and buffer creations must be
 * counted before it runs. The expected sizes follow from 64 bytes per instance and 24 bytes per
 * laser vertex.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/overlay/render/overlay_renderer.hpp"

namespace quillmere::plugins::overlay {
namespace {

namespace preview = core::preview;

class OverlayRendererNull : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_shared<gpu::null::NullDevice>();
    state_ = renderer::headless_gpu_state(device_);
    ASSERT_TRUE(renderer_.init_gpu(state_));
    // Drops what init_gpu() logged, so a later create_buffer count shows growth alone and not the
    // buffers made at start-up.
    device_->clear();
  }

  // The frame points at the state, the world and the caller's interaction, so the interaction must
  // stay alive until prepare() has returned. The camera keeps its default. The time is copied
  // here, so a test that moves now_ has to build a new frame for prepare() to see it.
  OverlayFrame frame(const OverlayInteraction* interaction) {
    OverlayFrame f;
    f.gpu = &state_;
    f.interaction = interaction;
    f.visible_entities = visible_;
    f.world = &world_;
    f.now_ms = now_;
    return f;
  }

  // The commands one draw group records, as the null back end logs them after "submit".
  std::vector<std::string> draw_group(std::uint64_t group_key_b, std::uint32_t* draws = nullptr) {
    auto target = device_->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
    auto depth = device_->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8,
                                          gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    auto encoder = device_->create_command_encoder("overlay_test_encoder");
    {
      // The inner scope destroys the pass before finish() is called on the encoder that recorded
      // it.
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear,
                                              gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      const std::uint32_t count = renderer_.draw(pass, group_key_b);
      if (draws) *draws = count;
    }
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    // Clearing between finish() and submit() removes the texture creations above and any earlier
    // uploads, leaving the log to what the submission adds.
    device_->clear();
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device_->queue()->submit(std::move(submission)));
    std::vector<std::string> lines;
    // Keeps state-setting and draw commands and drops the rest, such as the pass's own begin and
    // end, so expected lists hold just what the renderer recorded.
    for (const auto& call : device_->calls()) {
      if (call.starts_with("set_") || call.starts_with("draw")) lines.push_back(call);
    }
    return lines;
  }

  // Counts run from the last clear of the log, so repeated prepare() calls add up.
  std::size_t count_prefix(const std::string& prefix) const { return device_->count_calls(prefix); }

  std::shared_ptr<gpu::null::NullDevice> device_;
  renderer::GpuState state_;
  OverlayRenderer renderer_;
  core::WorldContext world_;
  // Empty by default: a test without a selection or an outlined entity must put an entity here, or
  // prepare() has nothing to attach its items to.
  std::vector<core::Entity> visible_;
  // A fixed time in milliseconds. Laser points are stamped relative to it, which keeps their ages
  // independent of the real clock.
  double now_ = 50'000.0;
};

// A 10 × 10 frame at x with the default handle mode: four edges and eight handles make 12 chrome
// instances, and the rotate handle adds one icon instance.
preview::SelectionFrame frame_with_icon(float x) {
  preview::SelectionFrame frame;
  frame.rotate_handle = true;
  frame.x0 = x, frame.y0 = 0, frame.x1 = x + 10, frame.y1 = 10;
  return frame;
}

// Uses a device of its own because the fixture has already cleared the log of its device. Matching
// by prefix leaves the rest of each logged line free. The starting capacities are 4096 / 64 = 64
// chrome instances and 1024 / 64 = 16 icons.
TEST_F(OverlayRendererNull, InitBuildsTheNamedObjects) {
  auto device = std::make_shared<gpu::null::NullDevice>();
  OverlayRenderer renderer;
  ASSERT_TRUE(renderer.init_gpu(renderer::headless_gpu_state(device)));
  const auto& calls = device->calls();
  for (const char* expected :
       {"create_render_pipeline overlay_pipeline", "create_render_pipeline laser_pipeline",
        "create_render_pipeline icon_pipeline", "create_buffer overlay_camera_buffer size=32",
        "create_buffer overlay_vertex_buffer size=96", "create_buffer overlay_instance_buffer size=4096",
        "create_buffer icon_instance_buffer size=1024", "create_texture rotate_icon_texture 24x24x1",
        "create_sampler icon_sampler", "create_bind_group icon_bind_group",
        "create_bind_group overlay_camera_bind_group"}) {
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(expected); }))
        << expected;
  }
  EXPECT_EQ(device->count_calls("create_buffer laser_vertex_buffer"), 0u);  // made when a beam first needs it
}

// The two items hold the highest unsigned 32-bit z orders, 2^32 - 2 for the lower part and 2^32 -
// 1 for the upper, so the lower part stays beneath the upper one.
TEST_F(OverlayRendererNull, DrawItemsCarriedByTheFirstSelectedEntity) {
  const core::Entity selected = world_.spawn();
  const core::Entity outlined = world_.spawn();
  // The outlined entity has neither bounds nor a transform, so its outline yields no instances,
  // yet it can still carry the items. The drop zone fills the lower part and the frame the upper.
  const std::vector<core::PreviewItem> previews = {preview::EntityOutline{outlined},
                                                   preview::DropZone{{0, 0}, {5, 5}}, frame_with_icon(0)};
  const std::vector<core::Entity> selection = {selected};
  OverlayInteraction interaction{previews, selection};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (OverlayDrawItem{selected, 1, 4294967294u, 1}));
  EXPECT_EQ(items[1], (OverlayDrawItem{selected, 2, 4294967295u, 2}));

  // Without a selection the first outlined entity carries them, then the first visible entity.
  interaction.selection = {};
  items.clear();
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].entity, outlined);

  const std::vector<core::PreviewItem> zone_only = {preview::DropZone{{0, 0}, {5, 5}}};
  interaction.previews = zone_only;
  items.clear();
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_TRUE(items.empty());  // nothing to carry them
  // The order of visible_ decides, not the order of spawning: the entity listed first was spawned
  // second.
  visible_ = {outlined, selected};
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, outlined);
  EXPECT_EQ(items[0].layer, 1);
}

TEST_F(OverlayRendererNull, NothingToDrawProducesNoItem) {
  // A visible entity is available as carrier, so the empty result comes from the reserved kinds
  // yielding no instances.
  visible_ = {world_.spawn()};
  const std::vector<core::PreviewItem> previews = {preview::Reserved8{}, preview::Reserved9{}};
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(renderer_.keep_animating());
}

TEST_F(OverlayRendererNull, NoInteractionStateEmptiesEverything) {
  visible_ = {world_.spawn()};
  const std::vector<core::PreviewItem> previews = {frame_with_icon(0)};
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_FALSE(renderer_.lists().empty());
  items.clear();
  // Restricts the final count to the prepare() without interaction, which must drop the old lists
  // and upload nothing.
  device_->clear();
  ASSERT_TRUE(renderer_.prepare(frame(nullptr), items));
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(renderer_.lists().empty());
  EXPECT_EQ(count_prefix("write_buffer"), 0u);
}

TEST_F(OverlayRendererNull, CameraIsWrittenOnlyWhenItChanges) {
  visible_ = {world_.spawn()};
  // With no previews there is nothing to draw, yet the first prepare() still uploads the camera.
  // The counts are cumulative: 1 after two equal frames, 2 once the zoom differs.
  OverlayInteraction interaction{{}, {}};
  std::vector<OverlayDrawItem> items;
  OverlayFrame f = frame(&interaction);
  ASSERT_TRUE(renderer_.prepare(f, items));
  ASSERT_TRUE(renderer_.prepare(f, items));
  EXPECT_EQ(count_prefix("write_buffer overlay_camera_buffer"), 1u);
  f.camera.zoom = 2.0f;
  ASSERT_TRUE(renderer_.prepare(f, items));
  EXPECT_EQ(count_prefix("write_buffer overlay_camera_buffer"), 2u);
}

TEST_F(OverlayRendererNull, LowerAndUpperPartsDrawTheirSlicesOfOneBuffer) {
  visible_ = {world_.spawn()};
  // The segment stands between the two lower items on purpose. Instances are regrouped by part:
  // insertion line and drop zone take 2 × 64 = 128 bytes at offset 0, and the segment's 64 bytes
  // follow at offset 128.
  const std::vector<core::PreviewItem> previews = {preview::InsertionLine{{0, 0}, {1, 0}},
                                                   preview::Segment{1, {0, 0}, {1, 1}, {1, 1, 1, 1}},
                                                   preview::DropZone{{0, 0}, {5, 5}}};
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_EQ(count_prefix("write_buffer overlay_instance_buffer offset=0 size=128"), 1u);
  EXPECT_EQ(count_prefix("write_buffer overlay_instance_buffer offset=128 size=64"), 1u);

  std::uint32_t draws = 0;
  EXPECT_EQ(draw_group(1, &draws),
            (std::vector<std::string>{"set_pipeline overlay_pipeline", "set_bind_group 0 overlay_camera_bind_group",
                                      "set_vertex_buffer 0 overlay_vertex_buffer offset=0 size=96",
                                      "set_vertex_buffer 1 overlay_instance_buffer offset=0 size=128",
                                      "draw 6 2 0 0"}));
  EXPECT_EQ(draws, 1u);
  // The upper slice is chosen by the offset of the buffer binding; the draw itself still starts at
  // instance 0.
  EXPECT_EQ(draw_group(2, &draws),
            (std::vector<std::string>{"set_pipeline overlay_pipeline", "set_bind_group 0 overlay_camera_bind_group",
                                      "set_vertex_buffer 0 overlay_vertex_buffer offset=0 size=96",
                                      "set_vertex_buffer 1 overlay_instance_buffer offset=128 size=64",
                                      "draw 6 1 0 0"}));
  EXPECT_EQ(draws, 1u);
}

// The beam lies under the chrome and the icons over it; head dots come after every preview item.
TEST_F(OverlayRendererNull, UpperPartDrawsBeamThenChromeThenIcons) {
  visible_ = {world_.spawn()};
  core::LaserTrails trails;
  // Two points aged 100 and 50 ms give 18 beam vertices, or 18 × 24 = 432 bytes. The buffer made
  // for them holds 256 vertices, hence 256 × 24 = 6144 bytes.
  trails.trails["local"] = core::LaserTrail{{1, 0, 0}, {{0, 0, now_ - 100}, {10, 0, now_ - 50}}};
  world_.insert_resource(std::move(trails));
  const std::vector<core::PreviewItem> previews = {frame_with_icon(0)};
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_TRUE(renderer_.keep_animating());
  EXPECT_EQ(renderer_.laser_vertices().size(), 18u);
  EXPECT_EQ(renderer_.laser_capacity(), 256u);
  EXPECT_EQ(count_prefix("create_buffer laser_vertex_buffer size=6144"), 1u);
  // Twelve instances of the selection frame plus one head dot, bound below as 13 × 64 = 832 bytes.
  ASSERT_EQ(renderer_.lists().upper.size(), 13u);
  EXPECT_EQ(renderer_.lists().upper.back().radius, 2.5f);  // the head dot is last

  std::uint32_t draws = 0;
  const auto lines = draw_group(2, &draws);
  EXPECT_EQ(draws, 3u);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"set_pipeline laser_pipeline", "set_bind_group 0 overlay_camera_bind_group",
                                      "set_vertex_buffer 0 laser_vertex_buffer offset=0 size=432", "draw 18 1 0 0",
                                      "set_pipeline overlay_pipeline", "set_bind_group 0 overlay_camera_bind_group",
                                      "set_vertex_buffer 0 overlay_vertex_buffer offset=0 size=96",
                                      "set_vertex_buffer 1 overlay_instance_buffer offset=0 size=832",
                                      "draw 6 13 0 0", "set_pipeline icon_pipeline",
                                      "set_bind_group 0 icon_bind_group",
                                      "set_vertex_buffer 0 overlay_vertex_buffer offset=0 size=96",
                                      "set_vertex_buffer 1 icon_instance_buffer offset=0 size=64", "draw 6 1 0 0"}));
  // Nothing here belongs to the lower part, so its group sets no pipeline either.
  EXPECT_TRUE(draw_group(1).empty());

  // Once every point has expired the overlay stops asking for frames.
  now_ += 2000.0;
  // The points are now 2100 and 2050 ms old. keep_animating() reports on the latest prepare(), so
  // it needs this call to notice.
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_FALSE(renderer_.keep_animating());
}

TEST_F(OverlayRendererNull, InstanceBufferGrowsByPowersOfTwo) {
  visible_ = {world_.spawn()};
  std::vector<core::PreviewItem> previews;
  // 17 × 12 = 204 instances exceed the initial 64, and the next sufficient power of two is 256, or
  // 16384 bytes.
  for (int k = 0; k < 17; ++k) previews.push_back(preview::SelectionFrame{});  // 12 instances each
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_EQ(renderer_.instance_capacity(), 256u);
  EXPECT_EQ(count_prefix("create_buffer overlay_instance_buffer size=16384"), 1u);
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_EQ(count_prefix("create_buffer overlay_instance_buffer"), 1u);  // reused
}

// More than sixteen rotate icons in one frame: the icon buffer grows instead of being overrun, and every
// icon is drawn.
TEST_F(OverlayRendererNull, IconBufferGrowsPastSixteenIcons) {
  visible_ = {world_.spawn()};
  std::vector<core::PreviewItem> previews;
  // Twenty icons pass the initial 16, so capacity becomes 32 (2048 bytes), while the upload and
  // the binding cover just the 20 × 64 = 1280 bytes in use.
  for (int k = 0; k < 20; ++k) previews.push_back(frame_with_icon(20.0f * k));
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(renderer_.prepare(frame(&interaction), items));
  EXPECT_EQ(renderer_.icon_capacity(), 32u);
  EXPECT_EQ(count_prefix("create_buffer icon_instance_buffer size=2048"), 1u);
  EXPECT_EQ(count_prefix("write_buffer icon_instance_buffer offset=0 size=1280"), 1u);
  const auto lines = draw_group(2);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "set_vertex_buffer 1 icon_instance_buffer offset=0 size=1280"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "draw 6 20 0 0"), lines.end());
}

// Both ways of lacking a GPU, a renderer without init_gpu() and a frame without a state, count as
// success with no items, not as errors.
TEST_F(OverlayRendererNull, UninitialisedRendererPreparesAndDrawsNothing) {
  OverlayRenderer fresh;
  visible_ = {world_.spawn()};
  const std::vector<core::PreviewItem> previews = {frame_with_icon(0)};
  OverlayInteraction interaction{previews, {}};
  std::vector<OverlayDrawItem> items;
  ASSERT_TRUE(fresh.prepare(frame(&interaction), items));
  EXPECT_TRUE(items.empty());
  OverlayFrame no_gpu = frame(&interaction);
  no_gpu.gpu = nullptr;
  ASSERT_TRUE(renderer_.prepare(no_gpu, items));
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace quillmere::plugins::overlay
