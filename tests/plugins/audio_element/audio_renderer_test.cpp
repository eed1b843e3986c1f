// The card renderer's GPU side on the null back end: what init makes, the per-card uniforms and draw items
// of prepare, the camera writes and the recorded draws.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio_board_fixture.hpp"
#include "quillmere/core/components/transform.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Entity;
using nlohmann::json;
using testing::AudioCardBoard;

// Runs the renderer's set-up, prepare, camera and draw steps on a device that logs its calls, and
// checks both that log and the renderer's own state. A frame turns the board's cards into draw
// items and keeps one entry per card, with a uniform buffer and a bind group. Later frames reuse
// the entry and write its uniform only when the values differ, and draw then looks the entry up
// for each item. Tests clear the log between steps, so a count covers only what came after the
// last clear.
constexpr std::array<float, 4> card_accent{0.42f, 0.36f, 0.91f, 1.0f};
// Both colours are compared exactly with the uniform, so a change of card colours in the renderer
// has to be made here too.
constexpr std::array<float, 4> card_white{1.0f, 1.0f, 1.0f, 1.0f};

TEST(AudioRendererInit, MakesTheNamedObjectsOnce) {
  // With false the board leaves set-up undone, so the call below is what makes the objects.
  AudioCardBoard board(false);
  ASSERT_TRUE(board.renderer.set_up(board.state));
  for (const char* name : {"audio_camera_bind_group_layout", "audio_bind_group_layout", "audio_shader",
                           "audio_pipeline_layout", "audio_pipeline", "audio_camera_buffer", "audio_vertex_buffer",
                           "audio_index_buffer", "audio_camera_bind_group"}) {
    std::size_t found = 0;
    for (const std::string& call : board.device->calls()) found += call.find(name) != std::string::npos ? 1 : 0;
    // At least one and not exactly one, because the search is by substring: "audio_pipeline" is
    // also found in the call that makes "audio_pipeline_layout".
    EXPECT_GE(found, 1u) << name;
  }
  EXPECT_EQ(board.device->count_calls("create_buffer audio_vertex_buffer size=64"), 1u);
  EXPECT_EQ(board.device->count_calls("create_buffer audio_index_buffer size=24"), 1u);
  EXPECT_EQ(board.device->count_calls("create_buffer audio_camera_buffer size=160"), 1u);
  EXPECT_TRUE(board.renderer.pipeline());
}

// A card on the board is not enough: before set-up a frame must give no items, keep no entries and
// write nothing to the device.
TEST(AudioRendererPrepare, WithoutInitNothingIsMadeOrListed) {
  AudioCardBoard board(false);
  board.add_card(json{{"url", "u"}});
  EXPECT_TRUE(board.frame().empty());
  EXPECT_TRUE(board.renderer.cards().empty());
  EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
  EXPECT_TRUE(board.device->writes().empty());
}

TEST(AudioRendererPrepare, TheUniformFollowsTheCardAndItsPlayback) {
  struct Case {
    const char* name;
    std::optional<AudioPlayback> playback;
    float duration;
    float is_playing;
    float progress;
  };
  // Progress is position over duration, held between 0 and 1: 2.5 of 10 gives 0.25, and 25 of 10
  // gives 1. A duration of 0.01 or less gives 0 and is not divided by, since 5 / 0.01 would
  // otherwise show as a full bar. Just above it, 0.0051 / 0.0102 gives 0.5. A position that is not
  // a number also gives 0.
  const Case cases[] = {
      {"no playback", std::nullopt, 10, 0, 0},
      {"paused half way", AudioPlayback{5, 0}, 10, 0, 0.5f},
      {"playing", AudioPlayback{2.5f, 1}, 10, 1, 0.25f},
      {"any non-zero flag plays", AudioPlayback{0, 7}, 10, 1, 0},
      {"past the end", AudioPlayback{25, 1}, 10, 1, 1},
      {"negative position", AudioPlayback{-3, 1}, 10, 1, 0},
      {"no duration", AudioPlayback{5, 1}, 0, 1, 0},
      {"a duration of 0.01 s", AudioPlayback{5, 1}, 0.01f, 1, 0},
      {"just above 0.01 s", AudioPlayback{0.0051f, 1}, 0.0102f, 1, 0.5f},
      {"not a number", AudioPlayback{std::nanf(""), 1}, 10, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new board per row, so the last write to the device belongs to this row's card.
    AudioCardBoard board;
    const Entity card = board.add_card(json{{"url", "u"}, {"duration", c.duration}, {"x", 10}, {"y", 20}});
    // The first row adds no playback at all, which must look the same as paused at the start.
    if (c.playback) {
      ASSERT_TRUE(board.world.insert_component(card, *c.playback));
    }
    ASSERT_EQ(board.frame().size(), 1u);
    const auto uniform = board.last_written();
    ASSERT_TRUE(uniform);
    // What reached the device must equal the copy in the entry, because later frames compare
    // against that copy to decide on a write.
    EXPECT_EQ(*uniform, *board.uniform_of(card));
    EXPECT_EQ(uniform->is_playing, c.is_playing);
    EXPECT_NEAR(uniform->progress, c.progress, 1e-4f);
    EXPECT_EQ(uniform->world_size, (std::array<float, 2>{300, 102}));
    // The uniform holds the corner with the smallest coordinates, not the centre: 10 - 150 is -140
    // and 20 - 51 is -31.
    EXPECT_EQ(uniform->world_pos, (std::array<float, 2>{10 - 150, 20 - 51}));
    EXPECT_EQ(uniform->_pad0, 0.0f);
    EXPECT_EQ(uniform->accent, card_accent);
    EXPECT_EQ(uniform->bg, card_white);
  }
}

TEST(AudioRendererPrepare, ScaleTurnAndOverridePlaceTheQuad) {
  AudioCardBoard board;
  const Entity scaled = board.add_card(json{{"url", "u"}, {"x", 100}, {"y", 50}, {"scale", {2, 3}}, {"rotation", 0.3}});
  const Entity dragged = board.add_card(json{{"url", "v"}, {"x", 0}, {"y", 0}});
  // The interaction state is optional on the board and has to exist before an override can be
  // stored in it.
  board.interaction.emplace();
  board.interaction->set_transform_override(dragged, core::Transform{{500, 400}, {1, 1}, 0, 0});
  const auto items = board.frame();
  // Stops the test on a wrong count, since the items are indexed below.
  ASSERT_EQ(items.size(), 2u);

  const AudioUniform big = *board.uniform_of(scaled);
  // Scale multiplies the card's size: 300 * 2 is 600 and 102 * 3 is 306. The corner then lies half
  // of that from the centre, at (-200, -103).
  EXPECT_EQ(big.world_size, (std::array<float, 2>{600, 306}));
  EXPECT_EQ(big.world_pos, (std::array<float, 2>{100 - 300, 50 - 153}));
  EXPECT_EQ(big.rotation, 0.3f);
  // The override at (500, 400) wins over the stored (0, 0): 500 - 150 is 350 and 400 - 51 is 349.
  EXPECT_EQ(board.uniform_of(dragged)->world_pos, (std::array<float, 2>{350, 349}));

  for (const renderer::DrawItem& item : items) {
    EXPECT_EQ(item.renderer, "audio-element");
    EXPECT_EQ(item.layer, 1);
    EXPECT_EQ(item.sub_order, 0u);
  }
  EXPECT_EQ(items[1].bounds, (std::array<float, 4>{350, 349, 650, 451}));
  // The turned card's box holds its turned corners.
  EXPECT_LT(items[0].bounds[0], 100 - 300);
  // With half sizes 300 and 153 turned by 0.3, the box reaches about 332 sideways and 235 up and
  // down, so it runs from about -232 in x and to about 285 in y.
  EXPECT_GT(items[0].bounds[3], 50 + 153);
}

TEST(AudioRendererPrepare, EntriesAreMadeOnceRewrittenOnChangeAndDroppedWithTheirCard) {
  AudioCardBoard board;
  const Entity first = board.add_card(json{{"url", "u"}});
  const Entity second = board.add_card(json{{"url", "v"}, {"x", 400}});
  const Entity elsewhere = board.add_card(json{{"url", "w"}, {"x", -400}});
  // Taking a card out of the visible set lowers only the first counter. It still gets an entry and
  // a draw item, hence 3 items below and the counters {2, 3}.
  board.visible.erase(elsewhere);
  EXPECT_EQ(board.frame().size(), 3u);
  EXPECT_EQ(board.device->count_calls("create_buffer audio_uniform_buffer"), 3u);
  EXPECT_EQ(board.device->count_calls("create_bind_group audio_bind_group"), 3u);
  EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{2, 3}));

  board.device->clear();
  board.frame();
  EXPECT_EQ(board.device->count_calls("create_"), 0u);
  EXPECT_EQ(board.device->count_calls("write_buffer audio_uniform_buffer"), 0u) << "nothing moved";
  // The card has no duration, so progress stays 0 and only the playing flag differs. That is
  // enough for one write, and the other two cards get none.
  ASSERT_TRUE(board.world.insert_component(second, AudioPlayback{1, 1}));
  board.frame();
  EXPECT_EQ(board.device->count_calls("write_buffer audio_uniform_buffer"), 1u);

  ASSERT_TRUE(board.world.despawn(first));
  (void)board.world.remove_component<core::Transform>(second);
  // Only the second card is listed. The first loses its entry because it was deleted, not because
  // it is unlisted: the third is unlisted too and keeps its own.
  board.frame_of({second});
  EXPECT_FALSE(board.uniform_of(first)) << "a deleted card's entry goes";
  EXPECT_FALSE(board.uniform_of(second)) << "a listed card without a Transform loses its entry";
  EXPECT_TRUE(board.uniform_of(elsewhere)) << "an unlisted card keeps its entry";
  // No visible card was prepared, and one entry is left.
  EXPECT_EQ(board.renderer.counters(), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
}

TEST(AudioRendererCamera, WrittenWhenItDiffersAndOnAFullRedraw) {
  AudioCardBoard board;
  // Set-up has already written a default camera, so an equal one causes no write.
  board.renderer.on_camera_changed(renderer::Camera{}, board.state);
  EXPECT_EQ(board.device->count_calls("write_buffer audio_camera_buffer"), 0u) << "the default camera is there";
  board.renderer.on_camera_changed(renderer::Camera{800, 600, 10, 0, 2}, board.state);
  EXPECT_EQ(board.device->count_calls("write_buffer audio_camera_buffer"), 1u);
  board.renderer.on_camera_changed(renderer::Camera{800, 600, 10, 0, 2}, board.state);
  EXPECT_EQ(board.device->count_calls("write_buffer audio_camera_buffer"), 1u);

  board.device->clear();
  // The same camera as the last one written, now arriving through a frame. Both paths compare with
  // the same remembered value, so this frame writes nothing.
  board.camera = renderer::Camera{800, 600, 10, 0, 2};
  board.frame();
  EXPECT_EQ(board.device->count_calls("write_buffer audio_camera_buffer"), 0u) << "the frame's camera is written";
  board.camera.zoom = 3;
  board.frame();
  EXPECT_EQ(board.device->count_calls("write_buffer audio_camera_buffer"), 1u);
}

TEST(AudioRendererDraw, OneDrawOfSixIndicesPerCardWithAnEntry) {
  AudioCardBoard board;
  board.add_card(json{{"url", "u"}});
  board.add_card(json{{"url", "v"}, {"x", 400}});
  auto items = board.frame();
  // The stray item names this renderer but its entity never went through a frame. Draw must skip
  // it for want of an entry, which is why the counter ends at 2 and not 3.
  renderer::DrawItem stray;
  stray.entity = board.world.spawn();
  stray.renderer = "audio-element";
  items.push_back(stray);

  renderer::HeadlessRenderContext context;
  context.attach_gpu(board.state);
  auto target = board.device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                              gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
  auto depth = board.device->create_texture({"depth", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                             gpu::TextureFormat::depth24plus_stencil8,
                                             gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(target && depth);
  // Drops the calls of set-up, prepare and texture creation from the log.
  board.device->clear();
  auto encoder = board.device->create_command_encoder("audio_test_encoder");
  std::uint32_t counter = 0;
  {
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "board_pass";
    descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear,
                                            gpu::StoreOp::store, {}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *(*depth)->create_view();
    descriptor.depth_stencil_attachment = depth_attachment;
    auto pass = encoder->begin_render_pass(descriptor);
    renderer::DrawContext draw_context;
    draw_context.pass = &pass;
    draw_context.draw_counter = &counter;
    renderer::DrawGroup group;
    group.items = items;
    group.renderer = "audio-element";
    board.renderer.draw(context, group, draw_context);
    // The pass has to end before the encoder is finished below.
    pass.end();
  }
  auto commands = encoder->finish();
  ASSERT_TRUE(commands) << commands.error().message;
  std::vector<gpu::CommandBuffer> submission;
  submission.push_back(std::move(*commands));
  ASSERT_TRUE(board.device->queue()->submit(std::move(submission)));
  EXPECT_EQ(counter, 2u);
  std::vector<std::string> recorded;
  bool in_pass = false;
  for (const std::string& call : board.device->calls()) {
    if (call.starts_with("begin_render_pass")) {
      in_pass = true;
    } else if (call.starts_with("end_render_pass")) {
      in_pass = false;
    } else if (in_pass) {
      // Keeps the first two words of a call, up to its second space, so the comparison does not
      // depend on later arguments. A call with fewer spaces is kept whole.
      recorded.push_back(call.substr(0, call.find(' ', call.find(' ') + 1)));
    }
  }
  // Pipeline, group 0 and both buffers are set once for the whole group. Each card then adds only
  // its own group 1 and one draw.
  EXPECT_EQ(recorded, (std::vector<std::string>{"set_pipeline audio_pipeline", "set_bind_group 0",
                                                "set_vertex_buffer 0", "set_index_buffer audio_index_buffer",
                                                "set_bind_group 1", "draw_indexed 6", "set_bind_group 1",
                                                "draw_indexed 6"}));

  // The items still hold two drawable cards, so an empty log shows that the missing pass alone
  // stops the draw.
  renderer::DrawContext no_pass;
  board.device->clear();
  board.renderer.draw(context, renderer::DrawGroup{items, "audio-element"}, no_pass);
  EXPECT_TRUE(board.device->calls().empty());
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
