// What badges show: the three badge
// kinds, the 256 cap, the draw item and the draws recorded on the null back end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/link_renderer.hpp"
#include "loader/favicon_loader.hpp"
#include "support/eventually.hpp"

namespace quillmere::plugins::link {
namespace {

// A renderer on the null device whose favicon loads answer with a 1 × 1 picture when released.
struct BadgeBoard {
  // The state is built from the device, so the device must exist first. Clearing after set_up
  // drops what setting up recorded, and the tests start from an empty record.
  BadgeBoard() : device(std::make_shared<gpu::null::NullDevice>()), state(renderer::headless_gpu_state(device)) {
    // The fetch ignores the address, the flag and the stop token, so every favicon address gets
    // the same picture.
    renderer = std::make_unique<LinkElementRenderer>(std::make_unique<FaviconLoads>(
        [](const std::string&, bool, std::stop_token) {
          return utils::FetchResult(std::vector<std::uint8_t>{
              0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
              0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b});
        }));
    EXPECT_TRUE(renderer->set_up(state));
    device->clear();
  }
  // Favicon loads may still be under way when a test ends. Polling goes on until the renderer
  // stops asking for frames, or until uploads, failures and favicons are all empty.
  ~BadgeBoard() {
    kavelo::test::eventually([&] {
      renderer->loads().poll();
      return !renderer->keep_animating() || (renderer->loads().pending_uploads().borrow()->empty() &&
                                             renderer->loads().failures().borrow()->empty() &&
                                             renderer->favicons().empty());
    });
  }

  // The box reaches 50 units to each side of `at`, so at zoom 1 the badge hangs from the corner 50
  // right of and 50 above it. The element enters both lists: `entities` is what the frame hands
  // over, `visible` what is in view.
  core::Entity link(std::string url, std::optional<std::string> favicon = std::nullopt, core::Vec2 at = {}) {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::EntityLink{std::move(url), std::move(favicon)}));
    EXPECT_TRUE(world.insert_component(entity, core::Transform{at, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-50.0f, -50.0f}, {50.0f, 50.0f}}));
    entities.push_back(entity);
    visible.insert(entity);
    return entity;
  }
  // Runs prepare alone, without drawing. The change set is emptied afterwards, so the next frame
  // sees only marks made since this one.
  std::vector<renderer::DrawItem> frame() {
    renderer::FrameContext context;
    context.gpu = &state;
    context.visible = &visible;
    std::vector<renderer::DrawItem> items;
    renderer->prepare(world, entities, context, items);
    world.changes.clear();
    return items;
  }
  // Codes in badge order: 0 is the arrow to the right, 1 the arrow up and to the right, 2 the card
  // with a favicon.
  std::vector<float> badge_types() const {
    std::vector<float> types;
    for (const auto& badge : renderer->badges()) types.push_back(badge.badge_type);
    return types;
  }
  // Draws the frame's item into a board pass and returns the draw counter's increase.
  std::uint32_t draw(const std::vector<renderer::DrawItem>& items) {
    renderer::DrawGroup group;
    group.items = items;
    group.renderer = "link";
    auto target = *device->create_texture({"target", {64, 64, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    // Depth and colour targets share the size 64 × 64, since the attachments of one pass must
    // agree in size.
    auto depth = renderer::create_depth_stencil_texture(*device, 64, 64, 1);
    EXPECT_TRUE(depth);
    auto encoder = device->create_command_encoder("link_draw");
    std::uint32_t counter = 0;
    {
      // The inner scope ends the pass and destroys it before the encoder is finished below.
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
      // The counter is raised while draw records its commands, so the result does not depend on
      // the submit.
      context.draw_counter = &counter;
      renderer::HeadlessRenderContext render_context;
      renderer->draw(render_context, group, context);
      pass.end();
    }
    device->clear();
    auto finished = encoder->finish();
    EXPECT_TRUE(finished);
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(std::move(*finished));
    EXPECT_TRUE(device->queue()->submit(std::move(buffers)));
    return counter;
  }

  // The order of these members matters: state is initialised from device, and as destruction runs
  // backwards, the renderer goes before the state and the device it was set up with.
  std::shared_ptr<gpu::null::NullDevice> device;
  renderer::GpuState state;
  std::unique_ptr<LinkElementRenderer> renderer;
  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
};

TEST(LinkBadges, EachKindOfLinkShowsItsBadge) {
  BadgeBoard board;
  // These settings make the first link below a link to the open board; without them it would be an
  // ordinary web link and load its favicon.
  board.renderer->configure(nlohmann::json{{"currentOrigin", "https://kavelo.local"}, {"currentBoardId", "b1"}});
  const std::string favicon = "https://kavelo.local/api/v1/link/favicon?url=x";
  board.link("https://kavelo.local/board/b1?entity_id=9", favicon);  // a web link to the open board
  board.link("", std::nullopt, {200, 0});                             // an empty URL
  board.link("ftp://files.example/a", favicon, {-200, 0});            // not a web URL
  board.link("https://site.example/", std::nullopt, {0, 200});        // a web link without a favicon
  board.link("https://site.example/page", favicon, {0, -200});        // a web link whose favicon loads
  board.frame();
  // Only the two links that are not web addresses get 0, although the ftp one has a favicon
  // address. The last link stays at 1 until its picture is ready.
  EXPECT_EQ(board.badge_types(), (std::vector<float>{1, 0, 0, 1, 1})) << "loading: the up-right arrow";
  EXPECT_EQ(board.renderer->favicons().size(), 1u) << "the open board's link never asks for its favicon";
  // Each try runs a whole frame, because the icon list is filled by prepare and not by the load
  // itself.
  ASSERT_TRUE(kavelo::test::eventually([&] {
    board.frame();
    return board.renderer->icons().size() == 1;
  }));
  EXPECT_EQ(board.badge_types(), (std::vector<float>{1, 0, 0, 1, 2}));
  const LinkBadgeInstance& card = board.renderer->badges()[4];
  const LinkIconInstance& icon = board.renderer->icons()[0];
  // The icon sits 5 pixels inside the 24-pixel card on every side: from 5 to 19 leaves a 14-pixel
  // square.
  EXPECT_EQ(icon.rect_min, (std::array<float, 2>{card.rect_min[0] + 5, card.rect_min[1] + 5}));
  EXPECT_EQ(icon.rect_max, (std::array<float, 2>{card.rect_min[0] + 19, card.rect_min[1] + 19}));
  // The keys run alongside the icons and hold the favicon address, which is how a draw finds the
  // texture for its icon.
  EXPECT_EQ(board.renderer->icon_keys(), std::vector<std::string>{favicon});
}

TEST(LinkBadges, OneOverlayItemForAllBadgesAndOneInstancedDrawPlusOnePerFavicon) {
  BadgeBoard board;
  EXPECT_TRUE(board.frame().empty()) << "no link: no item";
  EXPECT_EQ(board.draw({}), 0u) << "and nothing recorded";

  const core::Entity first = board.link("https://a.example/", "https://kavelo.local/f?url=a");
  board.link("https://b.example/", std::nullopt, {300, 0});
  std::vector<renderer::DrawItem> items;
  ASSERT_TRUE(kavelo::test::eventually([&] {
    // Items are taken anew on each try, so the ones checked below belong to the frame in which the
    // favicon appeared.
    items = board.frame();
    return board.renderer->icons().size() == 1;
  }));
  ASSERT_EQ(items.size(), 1u);
  // One item stands for both badges and carries the first linked element as its entity.
  EXPECT_EQ(items[0].entity, first);
  EXPECT_EQ(items[0].renderer, "link");
  EXPECT_EQ(items[0].layer, 2);
  EXPECT_EQ(items[0].z_value, -2);
  EXPECT_EQ(items[0].z_order, 0u);
  // Two badges share one instanced draw and the single favicon adds another: 1 + 1 = 2.
  EXPECT_EQ(board.draw(items), 2u);
}

// The board hands over only the linked elements that changed; the one item still carries every badge in
// view, and an item left over from an earlier frame does not draw them a second time.
TEST(LinkBadges, AFrameListingOneChangedLinkKeepsEveryBadgeInViewAndDrawsThemOnce) {
  BadgeBoard board;
  board.link("https://a.example/");
  board.link("/board/b1?entity_id=1", std::nullopt, {300, 0});
  const core::Entity changed = board.link("https://c.example/", std::nullopt, {-300, 0});
  // Leaves only the visible set and stays in the handed-over list, so four links give three
  // badges.
  const core::Entity hidden = board.link("https://d.example/", std::nullopt, {0, 300});
  board.visible.erase(hidden);
  const std::vector<renderer::DrawItem> earlier = board.frame();
  ASSERT_EQ(board.renderer->badges().size(), 3u);

  // The visible set is left as it was; the other two badges must come from what the renderer kept
  // from the earlier frame.
  board.entities = {changed};
  const std::vector<renderer::DrawItem> items = board.frame();
  // The changed link was made third and stays third. Had it been moved to the front, the types
  // would read 1, 1, 0.
  EXPECT_EQ(board.badge_types(), (std::vector<float>{1, 0, 1})) << "all three in view, in entity order";
  ASSERT_EQ(items.size(), 1u);
  // begin_frame opens the way for one drawing of the badges; the first item drawn uses it up, and
  // later ones in the same frame record nothing.
  board.renderer->begin_frame();
  EXPECT_EQ(board.draw(items), 1u);
  EXPECT_EQ(board.draw(earlier), 0u) << "the badges go out once a frame";
  board.renderer->begin_frame();
  // The item from the earlier frame works as well as the new one here: what counts is whether the
  // badges have gone out since begin_frame. With no favicons there is just the one draw.
  EXPECT_EQ(board.draw(earlier), 1u) << "and again in the next";
}

TEST(LinkBadges, AtMost256BadgesAFrameInTheHandedOverOrder) {
  BadgeBoard board;
  // Boxes are 100 wide and 120 apart, so they do not overlap, and each badge has its own x by
  // which it can be told.
  for (int i = 0; i < 300; ++i) board.link("https://x.example/" + std::to_string(i), std::nullopt, {i * 120.0f, 0.0f});
  renderer::FrameContext context;
  context.gpu = &board.state;
  context.visible = &board.visible;
  // Prepared by hand because frame() sets no camera. At zoom 1 this one shows x from -32000 to
  // 68000, and the last element is centred at 299 · 120 = 35880. All 300 are in view, so only the
  // cap can cut the list to 256.
  context.camera = renderer::Camera{100000.0f, 600.0f, 18000.0f, 0.0f, 1.0f};
  std::vector<renderer::DrawItem> items;
  board.renderer->prepare(board.world, board.entities, context, items);
  ASSERT_EQ(board.renderer->badges().size(), 256u);
  // The 256th badge is the 256th element's: its corner x is 255 · 120 + 50.
  const float corner = 255 * 120.0f + 50.0f - 18000.0f + 50000.0f;
  // The corner comes to 30650 in the world and 62650 on screen, with 50000 being half the view
  // width. The card ends 4 pixels inside it, at 62646.
  EXPECT_EQ(board.renderer->badges().back().rect_max[0], corner - 4.0f);
}

}  // namespace
}  // namespace quillmere::plugins::link
