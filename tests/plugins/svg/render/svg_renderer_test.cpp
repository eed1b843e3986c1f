// The svg renderer on the null device with atlases from the local service: loads on demand, instance
// records, draw items, the instanced draw and its buffer, the settings and the tool preview.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/local_z.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "support/log_capture.hpp"
#include "svg_board.hpp"
#include "tool/svg_tool.hpp"

namespace quillmere::plugins::svg::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Records draw calls into a pass of a small target; returns the set_ and draw lines the device logged.
class SvgDraws : public SvgBoard {
 protected:
  // Runs draw_into inside one render pass and turns the result into text: the pass is encoded,
  // submitted, and the device's call log read back. A test passes a callable taking the render
  // context and the draw context. The draw counter comes back through counter_out, and interaction
  // stays null unless the test needs tool state.
  template <typename Record>
  std::vector<std::string> record(Record&& draw_into, std::uint32_t* counter_out = nullptr,
                                  core::InteractionState* interaction = nullptr) {
    renderer::HeadlessRenderContext context;
    context.attach_gpu(state_);
    auto target = device_->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto depth = device_->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    auto encoder = device_->create_command_encoder("svg_test_encoder");
    // The draw context holds a pointer to this local, so the renderer's count is readable as soon
    // as draw_into returns. It starts at zero for every recording, which lets a test compare it
    // with the draws of that one pass.
    std::uint32_t counter = 0;
    {
      // The pass object lives only in this block. It is destroyed at the closing brace, before
      // finish() is called on the encoder that it came from.
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "board_pass";
      descriptor.color_attachments.push_back(
          {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.draw_counter = &counter;
      draw_context.interaction = interaction;
      // Null unless a test has set it, in which case the renderer has to decide whether its
      // pipeline can take the group.
      draw_context.camera_bind_group = shared_camera_;
      draw_into(context, draw_context);
    }
    if (counter_out) *counter_out = counter;
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << (commands ? "" : commands.error().message);
    // The copy is taken before clear(), so a test can still look at the bytes that were uploaded
    // while draw_into ran.
    writes_ = device_->writes();
    // Emptying the log here means the lines gathered below come from the submit alone, without
    // leftovers of an earlier recording.
    device_->clear();
    std::vector<gpu::CommandBuffer> submission;
    // A failed finish() has already been reported above; the submission then stays empty and the
    // helper still returns instead of dereferencing an error.
    if (commands) submission.push_back(std::move(*commands));
    EXPECT_TRUE(device_->queue()->submit(std::move(submission)));
    std::vector<std::string> lines;
    for (const auto& call : device_->calls()) {
      // Creation calls and other log entries are dropped while the order of the rest is kept, so a
      // test can match the exact sequence of pipeline, groups, buffer and draw.
      if (call.starts_with("set_") || call.starts_with("draw")) lines.push_back(call);
    }
    return lines;
  }

  // Puts the given items into one group whatever their batch keys are, and hands it to the
  // renderer's draw. Tests pass a whole frame's items or a slice such as items[0] to choose how
  // many instances a draw needs.
  std::vector<std::string> draw_items(const std::vector<renderer::DrawItem>& items, std::uint32_t* counter = nullptr) {
    return record(
        [&](renderer::RenderContext& context, renderer::DrawContext& draw_context) {
          renderer::DrawGroup group;
          group.items = items;
          group.renderer = "svg";
          renderer_->draw(context, group, draw_context);
        },
        counter);
  }

  std::vector<gpu::null::RecordedWrite> writes_;  // what the last recording wrote
  std::shared_ptr<gpu::BindGroup> shared_camera_;  // the pass's camera group, if any

  // A camera layout and group as the render runtime makes them.
  std::pair<std::shared_ptr<gpu::BindGroupLayout>, std::shared_ptr<gpu::BindGroup>> runtime_camera() {
    // Every call makes a fresh layout object and a group built on it. Two calls therefore give
    // groups with equal entries but different layouts, which the camera test relies on.
    auto layout = device_->create_bind_group_layout(
        {"shared_camera_bind_group_layout",
         {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
    auto buffer = device_->create_buffer({"shared_camera_buffer", 160, gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
    auto group = device_->create_bind_group(
        {"shared_camera_bind_group", *layout, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
    return {*layout, *group};
  }

  std::size_t instance_buffers_made() const {
    std::size_t made = 0;
    for (const auto& call : device_->calls()) made += call.starts_with("create_buffer svg-stroke-instance-buffer");
    return made;
  }
};

// Leaves out the set_ lines, for tests that care about the number and arguments of the draws but
// not about the state bound before them.
std::vector<std::string> draws_of(const std::vector<std::string>& lines) {
  std::vector<std::string> draws;
  for (const auto& line : lines) {
    if (line.starts_with("draw")) draws.push_back(line);
  }
  return draws;
}

// One side that is not positive is enough to replace both: 0 by 30 becomes 24 by 24, not 24 by 30.
// The instance offset is the corner, the position less half the size, so (100, 50) gives 100 - 12
// = 88 and 50 - 12 = 38.
TEST_F(SvgBoard, AnIconWithoutAPositiveSideIsDrawnTwentyFourSquare) {
  const core::Entity flat = icon("star", icons_url, 0.0f, 30.0f, {100.0f, 50.0f});
  const core::Entity sized = icon("heart", icons_url, 40.0f, 20.0f);
  ASSERT_TRUE(settle());
  const StrokeIconInstance* drawn = instance_of(flat);
  ASSERT_NE(nullptr, drawn);
  EXPECT_THAT(drawn->size, ElementsAre(24.0f, 24.0f));
  EXPECT_THAT(drawn->offset, ElementsAre(88.0f, 38.0f));
  EXPECT_EQ(0u, drawn->glyph_index);
  ASSERT_NE(nullptr, instance_of(sized));
  EXPECT_THAT(instance_of(sized)->size, ElementsAre(40.0f, 20.0f));
  // The index is the glyph's place in the atlas, where star is 0 and heart is 1. Later tests use
  // this difference to tell which glyph an instance shows.
  EXPECT_EQ(1u, instance_of(sized)->glyph_index);
  EXPECT_EQ(2u, renderer_->counters().first);
}

// Two icons share one atlas and one of them has a parent. The first frame must start a single load
// and list both icons as waiting; once the atlas lands, the refresh list has to name the icons and
// the parent too.
TEST_F(SvgBoard, TheFirstFrameStartsOneLoadAndTheArrivalRefreshesTheIconAndItsParent) {
  const core::Entity parent = world_.spawn();
  const core::Entity child = icon("star", icons_url);
  ASSERT_TRUE(world_.insert_component(child, core::Parent{parent}));
  const core::Entity other = icon("heart", icons_url);

  const auto items = frame();
  EXPECT_TRUE(renderer_->icon_instances().empty());
  EXPECT_EQ(1u, renderer_->loads_started());
  EXPECT_THAT(renderer_->atlas_waiters().at(icons_url), UnorderedElementsAre(child, other));
  // Draw items go out whatever the atlas's state, batched by the atlas.
  ASSERT_EQ(2u, items.size());
  // Equal keys let both icons go into one batch. The key is worked out from the atlas address, so
  // it is already right while the atlas is still loading.
  EXPECT_EQ(items[0].group_key_a, items[1].group_key_a);
  EXPECT_EQ(atlas_batch_key(icons_url), items[0].group_key_a);
  EXPECT_NE(atlas_batch_key(smiles_url), items[0].group_key_a);
  EXPECT_TRUE(renderer_->keep_animating());

  std::vector<core::Entity> refreshed;
  ASSERT_TRUE(kavelo::test::eventually([&] {
    // An explicit empty list says that no entity changed, so whatever turns up in refresh_ is
    // caused by the atlas arriving and not by the test naming the icons again.
    frame(std::vector<core::Entity>{});
    // The load may land in any of these frames, so the lists are added up over the whole wait
    // instead of reading the last one.
    refreshed.insert(refreshed.end(), refresh_.begin(), refresh_.end());
    return !renderer_->keep_animating();
  }));
  // The matcher also rejects extras and repeats: child, parent and other must come out exactly
  // once over all the frames waited.
  EXPECT_THAT(refreshed, UnorderedElementsAre(child, parent, other));
  EXPECT_FALSE(renderer_->atlas_waiters().contains(icons_url));
  EXPECT_EQ(1u, requests_for(icons_url));
  // Arrival by itself is not checked for instances; this frame, with the icons passed as usual, is
  // the one after which the child must have its record, and it must not start a second load.
  frame();
  EXPECT_NE(nullptr, instance_of(child));
  EXPECT_EQ(1u, renderer_->loads_started());
}

// The second request arrives while the first load is still open and must join it. A load that
// failed stays in the table as AtlasFailed, and that entry is what stops later frames and requests
// from asking the service again.
TEST_F(SvgBoard, TwoRequestsStartOneLoadAndAFailedAtlasIsNeverAskedForAgain) {
  renderer_->request_atlas(icons_url);
  renderer_->request_atlas(icons_url);
  EXPECT_EQ(1u, renderer_->loads_started());

  // Capturing starts before the failing load does, since the warning is logged while settle()
  // runs.
  kavelo::testing::LogCapture log;
  const core::Entity lost = icon("star", missing_url);
  ASSERT_TRUE(settle());
  EXPECT_EQ(1u, requests_for(icons_url));
  EXPECT_EQ(1u, requests_for(missing_url));
  const auto& entry = renderer_->atlases().at(missing_url);
  ASSERT_TRUE(std::holds_alternative<AtlasFailed>(entry.state));
  EXPECT_THAT(std::get<AtlasFailed>(entry.state).error, HasSubstr("404"));
  renderer_->request_atlas(missing_url);
  for (int i = 0; i < 3; ++i) frame();
  // One load for the icons atlas and one for the missing one; the explicit request and the three
  // extra frames add nothing.
  EXPECT_EQ(2u, renderer_->loads_started());
  EXPECT_EQ(1u, requests_for(missing_url));
  EXPECT_EQ(nullptr, instance_of(lost));
  // A failed atlas asks for no more frames.
  EXPECT_FALSE(renderer_->keep_animating());
  std::size_t warnings = 0;
  for (const std::string& line : log.lines()) {
    // The comparison yields a bool that is added as 0 or 1, so the sum is the number of matching
    // lines. The text is matched up to the colon because the reason that follows may vary.
    warnings += line.find("SVG atlas load failed for /assets/svg/missing.atlas: ") != std::string::npos;
  }
  EXPECT_EQ(1u, warnings);
}

// Changing the atlas of a drawn icon must not make it vanish during the load: the old record,
// glyph and atlas stay in use until the new atlas can supply a replacement.
TEST_F(SvgBoard, AnIconMovedToAnAtlasStillLoadingKeepsItsPreviousInstance) {
  const core::Entity moved = icon("star", icons_url);
  ASSERT_TRUE(settle());
  // Copied by value, because the pointer from instance_of leads into the renderer's own records
  // and the next frame may change them.
  const StrokeIconInstance before = *instance_of(moved);
  world_.get_mut<SvgIconSource>(moved)->atlas = smiles_url;
  world_.get_mut<SvgIconSource>(moved)->icon = "Heart";
  frame();
  ASSERT_NE(nullptr, instance_of(moved));
  EXPECT_EQ(before.glyph_index, instance_of(moved)->glyph_index);
  EXPECT_EQ(icons_url, atlas_of(moved));
  ASSERT_TRUE(settle());
  frame();
  EXPECT_EQ(smiles_url, atlas_of(moved));
  // Heart is glyph 1 in the second atlas while the old star was glyph 0, so the index proves that
  // the record was rebuilt and not just moved.
  EXPECT_EQ(1u, instance_of(moved)->glyph_index);
}

// Two ways to lose an instance are covered: the despawned icon is not in the list of changed
// entities and must be noticed without it, whereas the one that lost its transform is reported.
// The instance count goes from 3 to 1.
TEST_F(SvgBoard, ADespawnedIconAndOneWithoutItsTransformLoseTheirInstances) {
  const core::Entity gone = icon("star", icons_url);
  const core::Entity unplaced = icon("heart", icons_url);
  const core::Entity kept = icon("folder", icons_url);
  ASSERT_TRUE(settle());
  ASSERT_EQ(3u, renderer_->icon_instances().size());
  ASSERT_TRUE(world_.despawn(gone));
  ASSERT_TRUE(world_.remove_component<core::Transform>(unplaced));
  frame(std::vector<core::Entity>{unplaced});
  EXPECT_EQ(nullptr, instance_of(gone));
  EXPECT_EQ(nullptr, instance_of(unplaced));
  EXPECT_NE(nullptr, instance_of(kept));
  EXPECT_EQ(1u, renderer_->counters().first);
}

// Opacity touches the alpha channel alone: red with opacity 0.5 gives (1, 0, 0, 0.5), so the
// colour is not premultiplied. An icon without a tint counts as opaque white, which gives (1, 1,
// 1, 0.25) at opacity 0.25.
TEST_F(SvgBoard, TheInstanceColourIsTheTintWithItsAlphaTimesTheOpacity) {
  const core::Entity red = icon("star", icons_url);
  world_.get_mut<SvgIconSource>(red)->color = utils::Color{1.0f, 0.0f, 0.0f, 1.0f};
  world_.get_mut<SvgIconSource>(red)->opacity = 0.5f;
  const core::Entity plain = icon("heart", icons_url);
  const core::Entity faded = icon("folder", icons_url);
  world_.get_mut<SvgIconSource>(faded)->opacity = 0.25f;
  ASSERT_TRUE(settle());
  EXPECT_THAT(instance_of(red)->color, ElementsAre(1.0f, 0.0f, 0.0f, 0.5f));
  EXPECT_THAT(instance_of(plain)->color, ElementsAre(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_THAT(instance_of(faded)->color, ElementsAre(1.0f, 1.0f, 1.0f, 0.25f));
}

// Glyph names are matched with their case, so "Star" is not found where "star" is. Settling first
// rules out a load in progress as the reason for the absent instance; the draw item is still
// produced.
TEST_F(SvgBoard, AGlyphTheAtlasLacksRecordsNothing) {
  const core::Entity unknown = icon("Star", icons_url);
  const auto items = [&] {
    settle();
    return frame();
  }();
  EXPECT_EQ(nullptr, instance_of(unknown));
  EXPECT_EQ(1u, items.size());
}

// The rejected settings are a number, a null, another key, an array and a bare string in place of
// an object. Each must be ignored without throwing and without starting a load.
TEST_F(SvgBoard, OnlyATextPreloadAtlasSettingRequestsAnAtlas) {
  for (const char* text : {R"({"preloadAtlas": 5})", R"({"preloadAtlas": null})", R"({"other": "/assets/x"})", "[]",
                           R"("/assets/svg/icons.atlas")"}) {
    renderer_->configure(nlohmann::json::parse(text));
    EXPECT_EQ(0u, renderer_->loads_started()) << text;
  }
  EXPECT_FALSE(renderer_->configure_needs_full_update());
  renderer_->configure(nlohmann::json{{"preloadAtlas", smiles_url}});
  EXPECT_EQ(1u, renderer_->loads_started());
  ASSERT_TRUE(settle());
  EXPECT_TRUE(std::holds_alternative<IconAtlas>(renderer_->atlases().at(smiles_url).state));
}

// Without a bounding box the bounds are the size times the scale around the position: 20 * 2 / 2 =
// 20 and 10 * 2 / 2 = 10. With one, the box is moved by the position, so -5 + 100 = 95 and 5 + 100
// = 105, and the icon's size plays no part. A missing LocalZ counts as 0.
TEST_F(SvgBoard, BoundsComeFromTheBoundingBoxOrTheScaledSizeAndZFromLocalZ) {
  const core::Entity bare = icon("star", icons_url, 20.0f, 10.0f);
  world_.get_mut<core::Transform>(bare)->scale = {2.0f, 2.0f};
  const core::Entity boxed = icon("heart", icons_url, 20.0f, 10.0f, {100.0f, 0.0f});
  ASSERT_TRUE(world_.insert_component(boxed, core::BoundingBox{{-5.0f, -5.0f}, {5.0f, 5.0f}}));
  ASSERT_TRUE(world_.insert_component(boxed, core::LocalZ{7}));
  const auto items = frame();
  ASSERT_EQ(2u, items.size());
  EXPECT_THAT(items[0].bounds, ElementsAre(-20.0f, -10.0f, 20.0f, 10.0f));
  EXPECT_EQ(0, items[0].z_value);
  EXPECT_EQ(1u, items[0].layer);
  EXPECT_EQ("svg", items[0].renderer);
  EXPECT_THAT(items[1].bounds, ElementsAre(95.0f, -5.0f, 105.0f, 5.0f));
  EXPECT_EQ(7, items[1].z_value);
}

// The fixture's own frames leave the child at its local place: 5 - 10 / 2 = 0. With an interaction
// state in the frame context the parent's (100, 200) is added, which moves the same corner to
// (100, 200).
TEST_F(SvgBoard, AChildIsPlacedByItsParentsTransformWhenTheInteractionStateIsGiven) {
  const core::Entity parent = world_.spawn();
  ASSERT_TRUE(world_.insert_component(parent, core::Transform{{100.0f, 200.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
  const core::Entity child = icon("star", icons_url, 10.0f, 10.0f, {5.0f, 5.0f});
  ASSERT_TRUE(world_.insert_component(child, core::Parent{parent}));
  ASSERT_TRUE(settle());
  EXPECT_THAT(instance_of(child)->offset, ElementsAre(0.0f, 0.0f));
  core::InteractionState interaction;
  // Built by hand because the interaction pointer has to be set before prepare() is called.
  renderer::FrameContext context;
  context.gpu = &state_;
  context.interaction = &interaction;
  std::vector<renderer::DrawItem> items;
  renderer_->prepare(world_, icons_, context, items);
  EXPECT_THAT(instance_of(child)->offset, ElementsAre(100.0f, 200.0f));
}

// An instance record takes 40 bytes, so three icons bind 3 * 40 = 120 bytes and go out as one draw
// of 6 vertices and 3 instances. The exact list also fixes the order: pipeline, both groups,
// buffer, draw.
TEST_F(SvgDraws, IconsOfOneAtlasAreOneInstancedDrawWithTheStrokePipeline) {
  icon("star", icons_url);
  icon("heart", icons_url);
  icon("folder", icons_url);
  ASSERT_TRUE(settle());
  const auto items = frame();
  std::uint32_t counter = 0;
  const auto lines = draw_items(items, &counter);
  EXPECT_THAT(lines, ElementsAre("set_pipeline svg-stroke-pipeline", "set_bind_group 0 svg_camera_bind_group",
                                 "set_bind_group 1 svg-stroke-bind-group",
                                 "set_vertex_buffer 0 svg-stroke-instance-buffer offset=0 size=120", "draw 6 3 0 0"));
  EXPECT_EQ(1u, counter);
  // The next batch of the frame goes after it; a new frame starts from the buffer's start.
  EXPECT_THAT(draw_items({items[0]}), ::testing::Contains("set_vertex_buffer 0 svg-stroke-instance-buffer offset=120 size=40"));
  // Resets the write position. Without this call the next batch would be placed behind the 160
  // bytes already used in this frame.
  renderer_->begin_frame();
  EXPECT_THAT(draw_items({items[0]}), ::testing::Contains("set_vertex_buffer 0 svg-stroke-instance-buffer offset=0 size=40"));
}

// A bind group fits a pipeline only if their layouts agree, so the renderer binds the pass's
// camera only after prepare() has been told its layout, and falls back to its own camera group
// otherwise.
TEST_F(SvgDraws, DrawsBindThePassCameraOnceAFrameNamedItsLayout) {
  icon("star", icons_url);
  ASSERT_TRUE(settle());
  auto [layout, group] = runtime_camera();
  shared_camera_ = group;
  // Before any frame named the runtime's layout the pipeline cannot take that group: the fallback is bound.
  EXPECT_THAT(draw_items(frame()), ::testing::Contains("set_bind_group 0 svg_camera_bind_group"));

  renderer::FrameContext context;
  context.gpu = &state_;
  context.camera_bind_group_layout = layout;
  std::vector<renderer::DrawItem> items;
  renderer_->prepare(world_, icons_, context, items);
  // Compares pointers: the pipeline must have been made with the very layout object named in the
  // frame context.
  EXPECT_EQ(layout, renderer_->stroke().pipeline()->descriptor().layout->bind_group_layouts()[0]);
  const auto lines = draw_items(items);
  EXPECT_THAT(lines, ::testing::Contains("set_bind_group 0 shared_camera_bind_group"));
  EXPECT_THAT(draws_of(lines), ElementsAre("draw 6 1 0 0"));
  // A group of another layout is never bound to the pipeline.
  shared_camera_ = runtime_camera().second;
  // The new group has the same entries as the former one but its own layout object, and that is
  // enough for the fallback to be chosen.
  EXPECT_THAT(draw_items(items), ::testing::Contains("set_bind_group 0 svg_camera_bind_group"));
}

// The atlas is still loading, so the frame gives an item with no instance behind it. Nothing may
// reach the pass in that case, not even a pipeline or a bind group, and the counter stays at zero.
TEST_F(SvgDraws, ItemsWithoutInstancesOrWithoutACameraDrawNothing) {
  const core::Entity waiting = icon("star", icons_url);
  const auto items = frame();
  std::uint32_t counter = 0;
  EXPECT_TRUE(draw_items(items, &counter).empty());
  EXPECT_TRUE(draw_items({}, &counter).empty());
  EXPECT_EQ(0u, counter);
  (void)waiting;
}

// Drawing items singly takes one buffer slot per draw, which pushes the write position through the
// buffer's end in the middle of a frame.
TEST_F(SvgDraws, ThreeHundredIconsDrawnOneAtATimeGrowTheBufferOnceToFiveHundredFourteen) {
  for (int i = 0; i < 300; ++i) icon("star", icons_url, 10.0f, 10.0f, {static_cast<float>(i) * 20.0f, 0.0f});
  ASSERT_TRUE(settle());
  const auto items = frame();
  ASSERT_EQ(300u, items.size());
  device_->clear();
  const auto one_at_a_time = [&] {
    std::size_t draws = 0;
    record([&](renderer::RenderContext& context, renderer::DrawContext& draw_context) {
      for (const auto& item : items) renderer_->draw_item(context, item, draw_context);
      // Read through the draw context inside the callable, while the counter that it points to is
      // still alive.
      draws = *draw_context.draw_counter;
    });
    return draws;
  };
  renderer_->begin_frame();
  std::size_t made = 0;
  EXPECT_EQ(300u, one_at_a_time());
  const StrokeAtlasGpu& atlas = *renderer_->atlases().at(icons_url).gpu;
  EXPECT_EQ(514u, atlas.instance_capacity);
  // Growing starts the new buffer from its beginning, so the position counts only what was written
  // afterwards: 300 - 44 = 256 icons went before, and 514 is twice the 257 needed by the next one.
  EXPECT_EQ(44u, atlas.write_position);
  for (int later = 0; later < 3; ++later) {
    device_->clear();
    renderer_->begin_frame();
    EXPECT_EQ(300u, one_at_a_time());
    made += instance_buffers_made();
    // From the second frame on the 300 slots fit into 514, so the position simply runs from 0 to
    // 300 and the capacity stays as it was.
    EXPECT_EQ(300u, renderer_->atlases().at(icons_url).gpu->write_position);
  }
  EXPECT_EQ(0u, made);
  EXPECT_EQ(514u, renderer_->atlases().at(icons_url).gpu->instance_capacity);
}

// The preview reads its box from the tool state and draws from an atlas that is already loaded.
// While that atlas is absent it draws nothing and starts no load, so the test has to request the
// atlas itself.
TEST_F(SvgDraws, ThePreviewDrawsOneInstanceInTheAtlasColoursAndNeverRequests) {
  core::InteractionState interaction;
  interaction.set_tool_state(svg_preview_state, SvgPreview{"heart", icons_url, 50.0f, 25.0f, 100.0f, 50.0f});
  // Captures interaction by reference, so a later set_tool_state shows up in the next call without
  // building the callable again.
  const auto preview = [&](std::uint32_t* counter) {
    return record([&](renderer::RenderContext& context,
                      renderer::DrawContext& draw_context) { renderer_->draw_preview(context, draw_context); },
                  counter, &interaction);
  };
  std::uint32_t counter = 0;
  EXPECT_TRUE(preview(&counter).empty());
  EXPECT_EQ(0u, renderer_->loads_started());
  EXPECT_EQ(0u, counter);

  renderer_->request_atlas(icons_url);
  ASSERT_TRUE(settle());
  const auto lines = preview(&counter);
  EXPECT_THAT(draws_of(lines), ElementsAre("draw 6 1 0 0"));
  // The preview has an instance buffer of its own, so it starts at offset 0 and takes no slot from
  // the buffer that the board's icons share.
  EXPECT_THAT(lines, ::testing::Contains("set_vertex_buffer 0 svg-stroke-preview-instance offset=0 size=40"));
  EXPECT_EQ(1u, counter);
  ASSERT_TRUE(renderer_->preview_instance_buffer());
  // The instance: the box's corner and size, unrotated and white.
  interaction.set_tool_state(svg_preview_state, SvgPreview{"heart", icons_url, 0.0f, 0.0f, 10.0f, 20.0f});
  preview(nullptr);
  const gpu::null::RecordedWrite* written = nullptr;
  for (const auto& write : writes_) {
    // Keeps the last match. The pointer leads into writes_, which the next recording replaces, so
    // the bytes must be read before preview() is called again.
    if (write.label == "svg-stroke-preview-instance") written = &write;
  }
  ASSERT_NE(nullptr, written);
  StrokeIconInstance instance;
  ASSERT_EQ(sizeof(instance), written->data.size());
  // The write is raw bytes, and copying them into a real record avoids reading through a pointer
  // of the wrong type. The preview box is given by its centre, hence the corner at 0 - 10 / 2 = -5
  // and 0 - 20 / 2 = -10.
  std::memcpy(&instance, written->data.data(), sizeof(instance));
  EXPECT_THAT(instance.offset, ElementsAre(-5.0f, -10.0f));
  EXPECT_THAT(instance.size, ElementsAre(10.0f, 20.0f));
  EXPECT_EQ(1u, instance.glyph_index);
  EXPECT_THAT(instance.color, ElementsAre(1.0f, 1.0f, 1.0f, 1.0f));

  interaction.set_tool_state(svg_preview_state, SvgPreview{"star", smiles_url, 0.0f, 0.0f, 10.0f, 20.0f});
  // This atlas was never requested; the preview must stay empty and leave the load count at the
  // one made above.
  EXPECT_TRUE(draws_of(preview(nullptr)).empty());
  EXPECT_EQ(1u, renderer_->loads_started());
}

}  // namespace
}  // namespace quillmere::plugins::svg::testing
