// What the text renderer records into the board pass, as the null back end logs it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/parent.hpp"
#include "text_frame.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using kavelo::testing::TextFrame;
using text::FontStyle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records one draw call of `renderer` into a pass over a small target; the set_ and draw lines it logged,
// and in `phases` the phase counter's advance.
std::vector<std::string> record_draw(gpu::null::NullDevice& device, const renderer::GpuState& state,
                                     TextElementRenderer& text_renderer,
                                     const std::vector<renderer::DrawItem>& items, std::uint32_t* phases,
                                     std::shared_ptr<gpu::BindGroup> shared_camera) {
  renderer::HeadlessRenderContext context;
  context.attach_gpu(state);
  auto target = device.create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                       gpu::TextureFormat::rgba8unorm_srgb, gpu::TextureUsage::render_attachment});
  // The format has a stencil part because clipped texts are drawn with stencil-test pipelines.
  auto depth = device.create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                      gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
  EXPECT_TRUE(target && depth);
  auto encoder = device.create_command_encoder("text_test_encoder");
  // Starts at zero, so the value handed back is exactly the number of phases this one call added.
  std::uint32_t counter = 0;
  {
    // The block limits the pass's lifetime: it is gone before the encoder is finished below.
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "board_pass";
    descriptor.color_attachments.push_back(
        {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *(*depth)->create_view();
    descriptor.depth_stencil_attachment = depth_attachment;
    auto pass = encoder->begin_render_pass(descriptor);
    renderer::DrawContext draw_context;
    // The context only points at the pass and the counter, so both must outlive the draw call.
    draw_context.pass = &pass;
    draw_context.draw_counter = &counter;
    // When this is null, the renderer has to fall back on its own camera group, if it has one.
    draw_context.camera_bind_group = std::move(shared_camera);
    renderer::DrawGroup group;
    group.items = items;
    group.renderer = "text-element";
    text_renderer.draw(context, group, draw_context);
  }
  if (phases) *phases = counter;
  auto commands = encoder->finish();
  EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
  // Clears what set-up and frames have logged. The pass's own lines still appear below because the
  // null device logs them on submission, not while they are recorded.
  device.clear();
  // The failed expectation above has already marked the test, so an empty result here cannot pass
  // for a call that drew nothing.
  if (!commands) return {};
  std::vector<gpu::CommandBuffer> submission;
  submission.push_back(std::move(*commands));
  EXPECT_TRUE(device.queue()->submit(std::move(submission)));
  std::vector<std::string> lines;
  for (const auto& call : device.calls()) {
    // Keeps draw_indexed along with draw, and drops lines such as buffer writes.
    if (call.starts_with("set_") || call.starts_with("draw")) lines.push_back(call);
  }
  return lines;
}

// Filters by prefix, so both draw and draw_indexed lines stay, in the order they were logged.
std::vector<std::string> draws_of(const std::vector<std::string>& lines) {
  std::vector<std::string> draws;
  for (const auto& line : lines) {
    if (line.starts_with("draw")) draws.push_back(line);
  }
  return draws;
}

// A board with two fonts loaded and one empty frame already run, so tests only add texts, run a
// frame and draw the items it returns.
struct DrawBoard : TextFrame {
  DrawBoard() {
    load("roboto");
    load("inter");
    frame({});
  }
  std::vector<std::string> draw(const std::vector<renderer::DrawItem>& items, std::uint32_t* phases = nullptr,
                                std::shared_ptr<gpu::BindGroup> shared_camera = nullptr) {
    // On its own, renderer is the inherited member here; before :: the lookup skips objects, so
    // renderer::DrawItem above still finds the namespace.
    return record_draw(*device, state, renderer, items, phases, std::move(shared_camera));
  }
};

TEST(TextDraw, NoItemsOrNoCameraRecordNothing) {
  DrawBoard b;
  // A start value other than zero shows that the count was really written back.
  std::uint32_t phases = 7;
  EXPECT_THAT(b.draw({}, &phases), IsEmpty());
  EXPECT_EQ(phases, 0u);

  // A renderer never set up has no camera group of its own; without the pass's shared one nothing is drawn.
  kavelo::testing::NullTextRenderer bare;
  renderer::DrawItem item;
  item.entity = core::Entity{1, 1};
  // Gives the item a render mode, so that it is not turned away merely for being unknown to the
  // renderer.
  bare.renderer.render_modes[item.entity] = false;
  phases = 7;
  EXPECT_THAT(record_draw(*bare.device, bare.state, bare.renderer, {item}, &phases, nullptr), IsEmpty());
  EXPECT_EQ(phases, 0u);
}

// A frame that only moves the view runs no prepare; the renderer's own camera group follows it anyway,
// or text would stay where the view was when it was last laid out.
TEST(TextDraw, OwnCameraFollowsAViewChangeWithoutAPrepare) {
  DrawBoard b;
  const auto camera_writes = [&] {
    std::size_t writes = 0;
    for (const auto& call : b.device->calls()) writes += call.starts_with("write_buffer text_camera_buffer") ? 1 : 0;
    return writes;
  };
  // Earlier steps may have written the camera already, so the checks count from here.
  const std::size_t before = camera_writes();
  renderer::Camera moved;
  moved.x = 240.0f;
  moved.zoom = 1.5f;
  b.renderer.on_camera_changed(moved, b.state);
  EXPECT_EQ(camera_writes(), before + 1);
  // The same camera a second time must cause no further write.
  b.renderer.on_camera_changed(moved, b.state);
  EXPECT_EQ(camera_writes(), before + 1) << "an unchanged camera is not written again";
}

TEST(TextDraw, UnpreparedItemsAreIgnored) {
  DrawBoard b;
  renderer::DrawItem stranger;
  // This entity was never added, so the renderer holds nothing for it. A phase counts only if it
  // finds something to draw, hence the zero below although the item list is not empty.
  stranger.entity = core::Entity{999, 1};
  std::uint32_t phases = 0;
  EXPECT_THAT(b.draw({stranger}, &phases), IsEmpty());
  EXPECT_EQ(phases, 0u);
}

// When a call covers all of a font's texts, their glyphs go out as one draw over the whole vertex
// array, and the pipeline, camera and transforms are bound before the first font.
TEST(TextDraw, AllSdfTextsInOneCallDrawOncePerFont) {
  DrawBoard b;
  const core::Entity one = b.add_text("AB", 20.0f);
  const core::Entity two = b.add_text("BA", 20.0f, 0.0f, 0.0f, "inter");
  const core::Entity three = b.add_text("A", 20.0f);
  const auto items = b.frame({one, two, three});
  ASSERT_EQ(items.size(), 3u);
  std::uint32_t phases = 0;
  const auto lines = b.draw(items, &phases);
  EXPECT_EQ(phases, 1u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "set_pipeline sdf-pipeline");
  EXPECT_EQ(lines[1], "set_bind_group 0 text_camera_bind_group");
  EXPECT_EQ(lines[2], "set_bind_group 2 sdf-transform-bind-group");
  // roboto holds "AB" and "A" (18 vertices), inter "BA" (12); one draw each.
  auto draws = draws_of(lines);
  // The order of the fonts is left open, so the lines are sorted as text before they are compared.
  std::sort(draws.begin(), draws.end());
  EXPECT_THAT(draws, ElementsAre("draw 12 1 0 0", "draw 18 1 0 0"));
}

TEST(TextDraw, OneTextOfSeveralDrawsItsGlyphRange) {
  DrawBoard b;
  const core::Entity one = b.add_text("AB", 20.0f);
  const core::Entity two = b.add_text("A", 20.0f);
  const auto items = b.frame({one, two});
  // The start is read from the range and not written out, because it depends on where the layout
  // placed this text: 12 if "AB" comes first, 0 if not.
  const GlyphRange range = b.renderer.sdf()->ranges.at(two);
  ASSERT_EQ(range.end - range.start, 6u);
  // Only the second item is drawn, so a draw over the font's whole array would wrongly bring in
  // "AB" too.
  const auto lines = b.draw({items[1]});
  EXPECT_THAT(draws_of(lines),
              ElementsAre("draw 6 1 " + std::to_string(range.start) + " 0"));
  EXPECT_THAT(lines, ::testing::Contains("set_bind_group 1 sdf-bind-group-roboto-Regular"));
}

// The clipped texts come first among the items but must be drawn last, so the order of phases
// decides and not the order of items. Size 80 goes to the vector half and size 20 to the SDF half;
// each half has an unclipped and a clipped phase, four in all.
TEST(TextDraw, PhasesRunVectorSdfThenClippedWithTheStencilReference) {
  DrawBoard b;
  const core::Entity parent = b.world.spawn();
  ASSERT_TRUE(b.world.insert_component(parent, core::Transform{}));
  ASSERT_TRUE(b.world.insert_component(parent, core::ClipChildren{}));
  const core::Entity clipped_large = b.add_text("AB", 80.0f);
  const core::Entity clipped_small = b.add_text("AB", 20.0f);
  const core::Entity plain_small = b.add_text("B", 20.0f);
  const core::Entity plain_large = b.add_text("B", 80.0f);
  ASSERT_TRUE(b.world.insert_component(clipped_large, core::Parent{parent}));
  ASSERT_TRUE(b.world.insert_component(clipped_small, core::Parent{parent}));
  const auto items = b.frame({clipped_large, clipped_small, plain_small, plain_large});
  ASSERT_EQ(items.size(), 4u);
  std::uint32_t phases = 0;
  // The renderer's own camera group is passed as the shared one, which its pipelines accept.
  const auto lines = b.draw(items, &phases, b.renderer.camera_bind_group());
  EXPECT_EQ(phases, 4u);
  std::vector<std::string> order;
  for (const auto& line : lines) {
    if (line.starts_with("set_pipeline") || line.starts_with("set_stencil") || line.starts_with("draw")) {
      order.push_back(line);
    }
  }
  // The last number of draw_indexed is the first instance: the unclipped "B" is instance 2, after
  // the two glyphs of the clipped "AB". In the SDF array it starts at vertex 12 for the same
  // reason, after two glyphs of six vertices. The stencil reference is set again in each clipped
  // phase, after its pipeline.
  EXPECT_THAT(order, ElementsAre("set_pipeline vector-text-pipeline", "draw_indexed 6 1 0 0 2",
                                 "set_pipeline sdf-pipeline", "draw 6 1 12 0",
                                 "set_pipeline vector-text-pipeline-stencil-test", "set_stencil_reference 1",
                                 "draw_indexed 6 2 0 0 0", "set_pipeline sdf-pipeline-stencil-test",
                                 "set_stencil_reference 1", "draw 12 1 0 0"));
}

TEST(TextDraw, ASharedCameraGroupOfAnotherLayoutGivesWayToTheRenderersOwn) {
  DrawBoard b;
  const auto items = b.frame({b.add_text("AB", 20.0f)});
  // Built apart from the renderer's layout, so a group made from it does not fit the text
  // pipelines even though it is a valid camera group in itself.
  auto layout = b.device->create_bind_group_layout(
      {"shared_camera_bind_group_layout",
       {{.binding = 0, .visibility = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment,
         .type = gpu::BindingType::uniform_buffer}}});
  auto buffer = b.device->create_buffer({"shared_camera_buffer", 160, gpu::BufferUsage::uniform});
  ASSERT_TRUE(layout && buffer);
  auto shared = b.device->create_bind_group(
      {"shared_camera_bind_group", *layout, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  ASSERT_TRUE(shared);
  // The pass would fail as a whole with a group the pipelines were not built for.
  const auto lines = b.draw(items, nullptr, *shared);
  // Group 0 must be the renderer's own, and the text must still be drawn in full.
  EXPECT_THAT(lines, ::testing::Contains("set_bind_group 0 text_camera_bind_group"));
  EXPECT_THAT(draws_of(lines), ElementsAre("draw 12 1 0 0"));
}

// The phase counter follows the records found for the items, not the draws issued.
TEST(TextDraw, AHalfWithRecordsButNoFontsStillCountsItsPhase) {
  DrawBoard b;
  const core::Entity e{5, 1};
  // In this map false stands for the SDF half, which is where the record is placed.
  b.renderer.render_modes[e] = false;
  // The record is put in by hand without a frame, so its entity has to be filled in as well as the
  // key.
  b.renderer.sdf()->records[e].entity = e;
  b.renderer.sdf()->fonts.clear();
  renderer::DrawItem item;
  item.entity = e;
  std::uint32_t phases = 0;
  EXPECT_THAT(draws_of(b.draw({item}, &phases)), IsEmpty());
  EXPECT_EQ(phases, 1u);
}

}  // namespace
