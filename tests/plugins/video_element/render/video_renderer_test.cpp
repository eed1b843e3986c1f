// The video renderer on the null back end: when poster loads start and cards appear, the poster cache by
// address, mip levels, failures and their clean-up, the settled query, the uniform and what a draw records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/parent.hpp"
#include "support/log_capture.hpp"
#include "video_board.hpp"

namespace quillmere::plugins::video_element {
namespace {

using testing::VideoBoard;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string poster_url = "https://media.example/posters/a.png?X-Amz-Signature=secret";

// The view bound at binding 1 of the card's bind group.
const gpu::TextureView* bound_view(const VideoCard& card) {
  const gpu::BindGroupEntry* entry = card.bind_group->entry(1);
  if (entry == nullptr) return nullptr;
  const auto* view = std::get_if<std::shared_ptr<gpu::TextureView>>(&entry->resource);
  return view ? view->get() : nullptr;
}

TEST(VideoPrepare, APosterLoadsOnceAndItsCardIsDrawnFromTheFrameThatCollectsIt) {
  VideoBoard board;
  const core::Entity card = board.add_poster_card(poster_url);
  EXPECT_TRUE(board.frame().empty());
  ASSERT_NE(board.poster(poster_url), nullptr);
  EXPECT_TRUE(std::holds_alternative<LoadingPoster>(*board.poster(poster_url)));
  EXPECT_EQ(board.loading, std::vector<core::Entity>{card}) << "a loading card asks to be prepared again";
  EXPECT_TRUE(board.renderer->keep_animating());
  EXPECT_FALSE(board.renderer->media_ready());
  EXPECT_TRUE(board.frame().empty());
  EXPECT_EQ(board.loading, std::vector<core::Entity>{card});
  EXPECT_EQ(board.fetches_of("/posters/a.png?X-Amz-Signature=secret"), 1u);

  board.decoded(poster_url);
  EXPECT_TRUE(board.renderer->keep_animating()) << "an upload waits";
  EXPECT_FALSE(board.renderer->media_ready());
  const auto items = board.frame();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].entity, card);
  EXPECT_EQ(items[0].renderer, "video-element");
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{-160.0f, -90.0f, 160.0f, 90.0f}));
  EXPECT_EQ(items[0].layer, 1);
  EXPECT_TRUE(board.loading.empty());
  EXPECT_NE(board.renderer->card(card), nullptr);
  EXPECT_TRUE(board.renderer->media_ready());
  EXPECT_FALSE(board.renderer->keep_animating());
  EXPECT_EQ(board.renderer->counters(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  EXPECT_EQ(board.fetch_count(), 1u);
}

TEST(VideoPrepare, ABlankPosterMakesNoCardAndStartsNoLoad) {
  VideoBoard board;
  const core::Entity card = board.add_poster_card(" \t");
  board.update();
  EXPECT_TRUE(board.frame().empty());
  EXPECT_TRUE(board.requests->empty());
  EXPECT_TRUE(board.renderer->posters().empty());
  EXPECT_EQ(board.renderer->card(card), nullptr);
  EXPECT_TRUE(board.renderer->media_ready()) << "nothing to wait for";
  EXPECT_TRUE(board.world.world.has<core::ClickAction>(card)) << "labels and action as for any card";
}

TEST(VideoPrepare, TwoCardsOfOnePosterShareOneLoadAndOneTexture) {
  VideoBoard board;
  const core::Entity first = board.add_poster_card(poster_url, {0, 0});
  const core::Entity second = board.add_poster_card(poster_url, {400, 0});
  board.frame();
  board.frame();
  EXPECT_EQ(board.fetch_count(), 1u);
  board.decoded(poster_url);
  EXPECT_EQ(board.frame().size(), 2u);
  EXPECT_EQ(board.device->count_calls("create_texture video_texture"), 1u);
  EXPECT_EQ(board.device->count_calls("create_buffer video_uniform_buffer"), 2u);
  ASSERT_NE(board.renderer->card(first), nullptr);
  ASSERT_NE(board.renderer->card(second), nullptr);
  EXPECT_EQ(bound_view(*board.renderer->card(first)), bound_view(*board.renderer->card(second)));
  EXPECT_NE(board.renderer->card(first)->bind_group, board.renderer->card(second)->bind_group);
}

TEST(VideoPrepare, AFailureLogsOnceDrawsNoCardAndIsNotRetriedUntilACleanUpWithoutUsers) {
  kavelo::testing::LogCapture log;
  VideoBoard board;
  const core::Entity card = board.add_poster_card(poster_url);
  board.frame();
  board.failed(poster_url, "HTTP error: 404 Not Found");
  EXPECT_TRUE(board.frame().empty());
  ASSERT_NE(board.poster(poster_url), nullptr);
  EXPECT_EQ(std::get<FailedPoster>(*board.poster(poster_url)).message, "HTTP error: 404 Not Found");
  const auto lines = log.lines();
  const auto failures = std::ranges::count_if(lines, [](const std::string& line) {
    return line.find("Video poster load failed:") != std::string::npos;
  });
  EXPECT_EQ(failures, 1);
  for (const std::string& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr("secret"))) << "the signature stays out of the log";
  }
  EXPECT_TRUE(board.renderer->media_ready()) << "a failed poster is settled";

  board.frame(true);  // a clean-up while the card still uses the address keeps the failure
  board.frame();
  EXPECT_EQ(board.fetch_count(), 1u);
  EXPECT_TRUE(board.loading.empty());

  // Once no card uses it, a clean-up drops the entry, and a card showing it later loads it again.
  (void)board.world.despawn(card);
  board.entities.clear();
  board.frame_of({card});
  EXPECT_EQ(board.poster(poster_url), nullptr);
  board.add_poster_card(poster_url);
  board.frame();
  EXPECT_EQ(board.fetch_count(), 2u);
}

TEST(VideoPrepare, AChangedPosterDropsTheCardAndLoadsTheNewAddress) {
  VideoBoard board;
  const core::Entity card = board.add_poster_card(poster_url);
  board.frame();
  board.decoded(poster_url);
  ASSERT_EQ(board.frame().size(), 1u);

  VideoSource source = *board.world.get<VideoSource>(card);
  source.poster_url = "posters/b.png";
  (void)board.world.insert_component(card, source);
  EXPECT_TRUE(board.frame().empty());
  EXPECT_EQ(board.renderer->card(card), nullptr);
  EXPECT_EQ(board.fetches_of("posters/b.png"), 1u);
  board.decoded("posters/b.png");
  ASSERT_EQ(board.frame().size(), 1u);
  EXPECT_EQ(board.renderer->card(card)->poster_url, "posters/b.png");
}

TEST(VideoPrepare, ACardNeverInViewStartsNoLoadYetKeepsThePostersUnsettled) {
  VideoBoard board;
  const core::Entity away = board.add_poster_card(poster_url, {5000, 0}, false);
  board.update();
  board.frame();
  EXPECT_TRUE(board.requests->empty());
  EXPECT_FALSE(board.renderer->media_ready()) << "its poster has no state yet";
  EXPECT_TRUE(board.world.world.has<core::ClickAction>(away));
}

TEST(VideoPrepare, MipLevelsHalveDownToAtMostThree) {
  struct Case {
    std::uint32_t width, height, levels;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  };
  const Case cases[] = {
      {1, 1, 1, {{1, 1}}},
      {3, 1, 2, {{3, 1}, {1, 1}}},
      {1920, 1080, 3, {{1920, 1080}, {960, 540}, {480, 270}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    VideoBoard board;
    board.add_poster_card(poster_url);
    board.frame();
    board.decoded(poster_url, c.width, c.height);
    board.frame();
    const auto* ready = std::get_if<ReadyPoster>(board.poster(poster_url));
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->view->texture()->mip_level_count(), c.levels);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> written;
    for (const auto& write : board.device->writes()) {
      if (write.label == "video_texture") written.emplace_back(write.size.width, write.size.height);
    }
    EXPECT_EQ(written, c.sizes);
  }
}

// A device whose textures are at most 64 texels on a side.
class SmallTextureDevice : public gpu::null::NullDevice {
 public:
  std::uint32_t max_texture_dimension_2d() const override { return 64; }
};

TEST(VideoPrepare, APosterBeyondTheDeviceLimitIsHalvedUntilItFits) {
  VideoBoard board(true, std::make_shared<SmallTextureDevice>());
  board.add_poster_card(poster_url);
  board.frame();
  board.decoded(poster_url, 300, 100);
  EXPECT_EQ(board.frame().size(), 1u);
  const auto* ready = std::get_if<ReadyPoster>(board.poster(poster_url));
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->view->texture()->width(), 37u);  // 300 → 150 → 75 → 37
  EXPECT_EQ(ready->view->texture()->height(), 12u);
}

TEST(VideoPrepare, APosterWithoutPixelsFails) {
  VideoBoard board;
  board.add_poster_card(poster_url);
  board.frame();
  board.renderer->loads().pending_uploads().borrow_mut()->push_back(PendingTextureUpload{poster_url, {}, 0, 10});
  EXPECT_TRUE(board.frame().empty());
  const auto* failed = std::get_if<FailedPoster>(board.poster(poster_url));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message, "Decode error: empty image");
  EXPECT_EQ(board.device->count_calls("create_texture video_texture"), 0u);
}

TEST(VideoPrepare, MediaReadyWaitsForEveryCardsPosterInViewOrNot) {
  VideoBoard board;
  board.add_poster_card(poster_url);
  board.add_poster_card("posters/b.png", {5000, 0}, false);
  board.frame();
  board.decoded(poster_url);
  board.frame();
  EXPECT_FALSE(board.renderer->media_ready()) << "the card out of view has never loaded";
  board.visible.insert(board.entities[1]);
  board.frame();
  EXPECT_FALSE(board.renderer->media_ready()) << "loading";
  board.failed("posters/b.png", "HTTP error: 500 Internal Server Error");
  board.frame();
  EXPECT_TRUE(board.renderer->media_ready());
}

TEST(VideoPrepare, TheUniformPlacesTheCardAndAMirroredCardHasANegativeWidth) {
  VideoBoard board;
  VideoSource source;
  source.url = "v";
  source.poster_url = poster_url;
  source.width = 200;
  source.height = 100;
  const core::Entity card = board.add_card(source, {50, 60}, {-1.0f, 2.0f});
  board.frame();
  board.decoded(poster_url);
  const auto items = board.frame();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].bounds, (std::array<float, 4>{-50.0f, -40.0f, 150.0f, 160.0f}));
  board.world.get_mut<core::Transform>(card)->position.x = 70.0f;
  board.device->clear();
  board.frame_of({card});
  const auto uniform = board.last_uniform();
  ASSERT_TRUE(uniform);
  EXPECT_EQ(uniform->world_pos, (std::array<float, 2>{170.0f, -40.0f}));
  EXPECT_EQ(uniform->world_size, (std::array<float, 2>{-200.0f, 200.0f}));
  EXPECT_EQ(uniform->is_playing, 0.0f);

  board.device->clear();
  board.frame_of({card});
  EXPECT_EQ(board.device->count_calls("write_buffer video_uniform_buffer"), 0u) << "unchanged: not written again";
}

TEST(VideoPrepare, ACardLosingItsSourceOrItsEntityLosesItsCard) {
  VideoBoard board;
  const core::Entity kept = board.add_poster_card(poster_url);
  const core::Entity stripped = board.add_poster_card(poster_url, {400, 0});
  const core::Entity gone = board.add_poster_card(poster_url, {800, 0});
  board.frame();
  board.decoded(poster_url);
  ASSERT_EQ(board.frame().size(), 3u);
  (void)board.world.remove_component<VideoSource>(stripped);
  (void)board.world.despawn(gone);
  board.frame_of({stripped});
  EXPECT_EQ(board.renderer->card(stripped), nullptr);
  EXPECT_EQ(board.renderer->card(gone), nullptr);
  EXPECT_NE(board.renderer->card(kept), nullptr);
  EXPECT_EQ(board.renderer->counters().second, 1u);
}

TEST(VideoPrepare, BeforeSetUpPostersLoadAndUploadButNoCardIsMade) {
  VideoBoard board(false);
  const core::Entity card = board.add_poster_card(poster_url);
  board.frame();
  EXPECT_EQ(board.fetch_count(), 1u);
  board.decoded(poster_url);
  EXPECT_TRUE(board.frame().empty());
  EXPECT_NE(std::get_if<ReadyPoster>(board.poster(poster_url)), nullptr);
  EXPECT_EQ(board.renderer->card(card), nullptr);
}

TEST(VideoDraw, OneIndexedDrawPerCardAndTheCounterCountsThem) {
  VideoBoard board;
  board.add_poster_card(poster_url);
  board.add_poster_card(poster_url, {400, 0});
  board.frame();
  board.decoded(poster_url);
  renderer::DrawGroup group;
  group.items = board.frame();
  group.renderer = "video-element";
  ASSERT_EQ(group.items.size(), 2u);
  renderer::DrawItem stray;
  stray.entity = board.world.spawn();
  group.items.push_back(stray);  // no card: skipped

  auto target = *board.device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                               gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
  auto depth = renderer::create_depth_stencil_texture(*board.device, 64, 64, 1);
  ASSERT_TRUE(depth);
  auto encoder = board.device->create_command_encoder("video_draw");
  std::uint32_t counter = 3;
  {
    gpu::RenderPassDescriptor descriptor;
    descriptor.label = "board_pass";
    descriptor.color_attachments.push_back(
        {*target->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1, 1, 1, 1}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth->view;
    descriptor.depth_stencil_attachment = depth_attachment;
    auto pass = encoder->begin_render_pass(descriptor);
    renderer::DrawContext context;
    context.pass = &pass;
    context.draw_counter = &counter;
    renderer::HeadlessRenderContext render_context;
    board.renderer->draw(render_context, group, context);
    pass.end();
  }
  board.device->clear();
  auto finished = encoder->finish();
  ASSERT_TRUE(finished);
  std::vector<gpu::CommandBuffer> buffers;
  buffers.push_back(std::move(*finished));
  ASSERT_TRUE(board.device->queue()->submit(std::move(buffers)));
  EXPECT_EQ(counter, 5u);
  EXPECT_EQ(board.device->count_calls("draw_indexed 6 1 0 0 0"), 2u);
  EXPECT_EQ(board.device->count_calls("set_pipeline video_pipeline"), 1u);
  EXPECT_EQ(board.device->count_calls("set_bind_group 1 video_bind_group"), 2u);
}

// The cards in view are counted the same whichever side is smaller: the view's set (a board of cards only)
// or the cards (a view of many other entities, as on a large board).
TEST(VideoPrepare, CountsTheCardsInViewWhicheverSideIsSmaller) {
  for (const std::size_t others_in_view : {std::size_t{0}, std::size_t{8}}) {
    SCOPED_TRACE(others_in_view);
    VideoBoard board;
    board.add_poster_card(poster_url);
    board.add_poster_card(poster_url, {400, 0});
    board.add_poster_card(poster_url, {800, 0}, false);
    for (std::size_t i = 0; i < others_in_view; ++i) board.visible.insert(board.world.spawn());
    board.frame();
    board.decoded(poster_url);
    board.frame_of(board.entities);
    EXPECT_EQ(board.renderer->counters(), (std::pair<std::uint32_t, std::uint32_t>{2, 3}));
  }
}

}  // namespace
}  // namespace quillmere::plugins::video_element
