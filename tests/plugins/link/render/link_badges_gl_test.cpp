// The three badge kinds drawn by the link renderer on headless GL into a board-format target: the arrow to
// the right for a link that is not a web address, the arrow up and to the right for a web link without a
// favicon, and the card holding a favicon that came through the real loading and decoding path.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/favicon_loader.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_link.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/link_renderer.hpp"
#include "support/eventually.hpp"
#include "support/gpu_context.hpp"
#include "support/png_image.hpp"
#include "support/test_folder.hpp"

namespace quillmere::plugins::link {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

constexpr std::uint32_t view_width = 160;
constexpr std::uint32_t view_height = 80;

// Mid-tone colours: a texture sampled as sRGB into the board's plain target would come out visibly darker.
constexpr Rgba8 favicon_top{200, 120, 40, 255};
constexpr Rgba8 favicon_bottom{40, 150, 110, 255};

// A 16 × 16 PNG, its upper half `favicon_top` and its lower half `favicon_bottom`, so that a favicon drawn
// upside down shows.
std::vector<std::uint8_t> two_tone_favicon_png() {
  kavelo::test::RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
  for (std::uint32_t y = 0; y < 16; ++y) {
    const Rgba8 colour = y < 8 ? favicon_top : favicon_bottom;
    for (std::uint32_t x = 0; x < 16; ++x) {
      std::uint8_t* texel = image.pixels.data() + (std::size_t{y} * 16 + x) * 4;
      texel[0] = colour.r, texel[1] = colour.g, texel[2] = colour.b, texel[3] = colour.a;
    }
  }
  const auto folder = kavelo::testing::temp_folder_for_test("link-gl-favicon-");
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(kavelo::test::write_png(folder / "favicon.png", image));
  std::ifstream in(folder / "favicon.png", std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(folder);
  return bytes;
}

// Within `tolerance` on each colour channel (software GL rounds its own way).
::testing::AssertionResult near_colour(Rgba8 actual, Rgba8 expected, int tolerance) {
  const auto off = [&](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
  }
  return ::testing::AssertionSuccess();
}

class LinkBadgesGl : public kavelo::test::GlDeviceTest {};

// A 160 × 80 view whose world units are screen pixels (centre (80, 40), zoom 1), cleared to white. Three
// 40 × 40 elements centred at x = 30, 80 and 130 on y = 40 have their top-right corners at (50, 20),
// (100, 20) and (150, 20), so the 24-pixel badges span x 22..46, 72..96 and 122..146, y 24..48 (centres at
// (34, 36), (84, 36), (134, 36)); the third badge's favicon fills x 127..141, y 29..43.
TEST_F(LinkBadgesGl, ThreeBadgeKindsMatchGolden) {
  auto target = make_target(view_width, view_height, gpu::TextureFormat::rgba8unorm);
  auto depth = renderer::create_depth_stencil_texture(device(), view_width, view_height, 1);
  ASSERT_TRUE(target && depth);
  renderer::GpuState state = renderer::headless_gpu_state(device_);
  ASSERT_EQ(state.config.format, gpu::TextureFormat::rgba8unorm) << "the board's own target format";
  state.config.width = view_width;
  state.config.height = view_height;

  const std::vector<std::uint8_t> favicon_bytes = two_tone_favicon_png();
  ASSERT_TRUE(decode_favicon(favicon_bytes)) << "the fixture is a picture the loader takes";
  LinkElementRenderer links(std::make_unique<FaviconLoads>(
      [favicon_bytes](const std::string&, bool, std::stop_token) { return utils::FetchResult(favicon_bytes); }));
  ASSERT_TRUE(links.set_up(state));

  core::WorldContext world;
  std::vector<core::Entity> entities;
  core::EntitySet visible;
  const auto linked = [&](std::string url, std::optional<std::string> favicon, float centre_x) {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, core::EntityLink{std::move(url), std::move(favicon)}));
    EXPECT_TRUE(world.insert_component(entity, core::Transform{{centre_x, 40.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world.insert_component(entity, core::BoundingBox{{-20.0f, -20.0f}, {20.0f, 20.0f}}));
    entities.push_back(entity);
    visible.insert(entity);
  };
  linked("/board/b1?entity_id=9", std::nullopt, 30.0f);
  linked("https://site.example/", std::nullopt, 80.0f);
  linked("https://site.example/page", "https://kavelo.local/api/v1/link/favicon?url=site", 130.0f);

  renderer::FrameContext frame;
  frame.gpu = &state;
  frame.visible = &visible;
  frame.camera = renderer::Camera{static_cast<float>(view_width), static_cast<float>(view_height), 80.0f, 40.0f, 1.0f};
  std::vector<renderer::DrawItem> items;
  // The favicon is fetched and decoded in the background; frames follow until its texture is drawn.
  ASSERT_TRUE(kavelo::test::eventually([&] {
    items.clear();
    links.prepare(world, entities, frame, items);
    return links.icons().size() == 1;
  }));
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(links.badges().size(), 3u);
  EXPECT_EQ(links.badges()[0].badge_type, 0.0f);
  EXPECT_EQ(links.badges()[1].badge_type, 1.0f);
  EXPECT_EQ(links.badges()[2].badge_type, 2.0f);
  EXPECT_EQ(links.badges()[0].rect_min, (std::array<float, 2>{22.0f, 24.0f}));
  EXPECT_EQ(links.badges()[2].rect_max, (std::array<float, 2>{146.0f, 48.0f}));

  auto encoder = device().create_command_encoder("link_badges_pixels");
  std::uint32_t draws = 0;
  {
    gpu::RenderPassDescriptor pass_descriptor;
    pass_descriptor.label = "board_pass";
    pass_descriptor.color_attachments.push_back(
        {*target->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1, 1, 1, 1}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = depth->view;
    pass_descriptor.depth_stencil_attachment = depth_attachment;
    auto pass = encoder->begin_render_pass(pass_descriptor);
    renderer::DrawGroup group;
    group.items = items;
    group.renderer = "link";
    renderer::DrawContext context;
    context.pass = &pass;
    context.draw_counter = &draws;
    renderer::HeadlessRenderContext render_context;
    links.draw(render_context, group, context);
    pass.end();
  }
  submit(*encoder);
  EXPECT_EQ(draws, 2u) << "one instanced draw for the badges, one for the favicon";
  const auto readback = read(target);
  const auto image = kavelo::test::to_image(readback);
  const auto artefact = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "link_badges.png";
  std::filesystem::create_directories(artefact.parent_path());
  ASSERT_TRUE(kavelo::test::write_png(artefact, image));

  constexpr Rgba8 white{255, 255, 255, 255};
  constexpr Rgba8 arrow_blue{0x3C, 0x78, 0xF4, 255};
  // The rim: the card's outermost pixel column, white mixed 40 % towards grey 0.85.
  constexpr Rgba8 rim_grey{240, 240, 240, 255};
  struct Probe {
    const char* what;
    std::uint32_t x, y;
    Rgba8 expected;
    int tolerance;
  };
  const std::vector<Probe> probes = {
      {"right arrow: card corner", 26, 44, white, 3},
      {"right arrow: rim on the left edge", 22, 30, rim_grey, 5},
      {"right arrow: rim on the right edge", 45, 30, rim_grey, 5},
      {"right arrow: head", 36, 35, arrow_blue, 6},
      // The shaft's centre line lies on a pixel boundary: the rows beside it are covered some 93 %.
      {"right arrow: shaft", 28, 36, arrow_blue, 16},
      {"right arrow: nothing where the up-right head would be", 37, 32, white, 3},
      {"up-right arrow: head", 87, 32, arrow_blue, 6},
      {"up-right arrow: shaft through the centre", 83, 36, arrow_blue, 6},
      {"up-right arrow: nothing where the right head would be", 86, 35, white, 3},
      {"up-right arrow: rim on the left edge", 72, 30, rim_grey, 5},
      {"favicon: upper half", 130, 32, favicon_top, 4},
      {"favicon: lower half", 130, 40, favicon_bottom, 4},
      {"favicon card: white between the favicon and the rim", 125, 36, white, 3},
      {"favicon card: rim", 122, 30, rim_grey, 5},
      {"between the badges: untouched", 60, 36, white, 0},
      {"far from any badge: untouched", 10, 70, white, 0},
  };
  for (const Probe& probe : probes) {
    EXPECT_TRUE(near_colour(pixel_at(readback, probe.x, probe.y), probe.expected, probe.tolerance))
        << probe.what << " at (" << probe.x << ", " << probe.y << ")";
  }
  // The shadow is the card moved one pixel down: a grey band under the card, far fainter above it.
  for (const std::uint32_t centre_x : {34u, 84u, 134u}) {
    const Rgba8 below = pixel_at(readback, centre_x, 49);
    const Rgba8 above = pixel_at(readback, centre_x, 22);
    EXPECT_TRUE(near_colour(below, {219, 219, 219, 255}, 8)) << "shadow below the badge at x " << centre_x;
    EXPECT_LT(below.r + 15, above.r) << "the shadow falls below the card, not above it, at x " << centre_x;
    EXPECT_EQ(pixel_at(readback, centre_x, 56), white) << "the shadow ends within its margin";
  }

  const auto matched = kavelo::test::match_golden(image, "link/link_badges.png", 8);
  EXPECT_TRUE(matched) << matched.error();
}

}  // namespace
}  // namespace quillmere::plugins::link
