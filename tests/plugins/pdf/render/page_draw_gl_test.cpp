// PDF pages drawn by the pdf renderer on headless GL (Mesa's llvmpipe): the test PDF's first page as the
// local service serves it, beside Poppler's own raster of the same page; a hand-written page with a turned
// clip and a hairline against its golden; and the thin-quad rule of the image pass.

#include <glib-object.h>
#include <poppler.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"
#include "pdf_board.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "support/eventually.hpp"
#include "support/gpu_context.hpp"
#include "support/test_pdf.hpp"

namespace quillmere::plugins::pdf {
namespace {

using kavelo::test::pixel_at;
using kavelo::test::Rgba8;
using kavelo::testing::TestPdfPage;

// Poppler's raster of one page at one pixel per point, over white, as straight RGBA rows.
kavelo::test::RgbaImage poppler_raster(const std::string& pdf, int index, std::uint32_t width, std::uint32_t height) {
  kavelo::test::RgbaImage image;
  GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
  g_bytes_unref(bytes);
  if (!document) return image;
  PopplerPage* page = poppler_document_get_page(document, index);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  if (page) poppler_page_render(page, context);
  cairo_destroy(context);
  cairo_surface_flush(surface);
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t{width} * height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      // Opaque over white, so premultiplied and straight agree.
      const std::uint32_t argb = row[x];
      std::uint8_t* out = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      out[0] = std::uint8_t(argb >> 16);
      out[1] = std::uint8_t(argb >> 8);
      out[2] = std::uint8_t(argb);
      out[3] = std::uint8_t(argb >> 24);
    }
  }
  cairo_surface_destroy(surface);
  if (page) g_object_unref(page);
  g_object_unref(document);
  return image;
}

bool close_to(Rgba8 pixel, Rgba8 expected, int tolerance) {
  return std::abs(pixel.r - expected.r) <= tolerance && std::abs(pixel.g - expected.g) <= tolerance &&
         std::abs(pixel.b - expected.b) <= tolerance;
}

// A pdf renderer on a GL device with a world of pages, a camera bind group of the test's own (offered
// as the board's shared one) and frames run until the pages are built.
class GlPages {
 public:
  explicit GlPages(std::shared_ptr<gpu::Device> device)
      : device_(std::move(device)), state_(renderer::headless_gpu_state(device_)),
        renderer_(std::make_unique<PageLoads>(), clock_) {
    utils::clear_base_url();
    utils::clear_cache_dir();
    auto layout = device_->create_bind_group_layout(
        {"test_shared_camera_layout",
         {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
    EXPECT_TRUE(layout);
    camera_layout_ = *layout;
    renderer_.init(state_);
    frame();  // the first prepare makes the pipelines on the offered camera layout
  }
  ~GlPages() {
    utils::clear_base_url();
    utils::clear_cache_dir();
  }

  core::Entity add_page(const std::string& url, float x, float y, float width, float height, float rotation = 0) {
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, y}, {1, 1}, rotation, 0}));
    PdfPageSource source;
    source.svg_url = url;
    source.width = width;
    source.height = height;
    EXPECT_TRUE(world_.insert_component(entity, source));
    pages_.push_back(entity);
    return entity;
  }

  std::vector<renderer::DrawItem> frame() {
    core::EntitySet visible;
    for (const core::Entity page : pages_) visible.insert(page);
    renderer_.begin_frame();
    renderer::FrameContext context;
    context.gpu = &state_;
    context.visible = &visible;
    context.camera_bind_group_layout = camera_layout_;
    std::vector<renderer::DrawItem> items;
    renderer_.prepare(world_, pages_, context, items);
    return items;
  }

  // Frames, 150 ms apart, until every page is built.
  bool build_all() {
    return kavelo::test::eventually([this] {
      clock_.advance(std::chrono::milliseconds(150));
      frame();
      return std::ranges::all_of(pages_, [this](core::Entity page) { return renderer_.pages().contains(page); });
    });
  }

  // One frame drawn into a target of the camera's size, cleared to `clear`.
  gpu::TextureReadback draw(const renderer::Camera& camera, gpu::Color clear) {
    const auto items = frame();
    const auto width = static_cast<std::uint32_t>(camera.width);
    const auto height = static_cast<std::uint32_t>(camera.height);
    auto target = device_->create_texture({"page_target", {width, height, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm,
                                           gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src});
    auto depth = device_->create_texture({"page_depth", {width, height, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    auto camera_buffer = device_->create_buffer_init("test_camera", gpu::BufferUsage::uniform,
                                                     renderer::CameraUniform::from_camera(camera).to_bytes());
    auto camera_group = device_->create_bind_group(
        {"test_shared_camera", camera_layout_, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
    EXPECT_TRUE(camera_group);
    auto encoder = device_->create_command_encoder("pages");
    {
      gpu::RenderPassDescriptor descriptor;
      descriptor.label = "merged_board_pass";
      descriptor.color_attachments.push_back(
          {*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, clear});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = PdfRenderer::renderer_name;
      renderer::DrawContext context;
      context.pass = &pass;
      context.camera = camera;
      context.camera_bind_group = *camera_group;
      renderer_.draw(render_context_, group, context);
    }
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << commands.error().message;
    if (!commands) return {};
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device_->queue()->submit(std::move(submission)));
    auto readback = gpu::read_texture(*device_, *target);
    EXPECT_TRUE(readback) << readback.error().message;
    return readback ? std::move(*readback) : gpu::TextureReadback{};
  }

  PdfRenderer& renderer() { return renderer_; }

 private:
  std::shared_ptr<gpu::Device> device_;
  renderer::GpuState state_;
  utils::ManualClock clock_;
  PdfRenderer renderer_;
  core::WorldContext world_;
  std::vector<core::Entity> pages_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  renderer::HeadlessRenderContext render_context_;
};

// The served page needs the local service and a GL context: gtest allows one fixture base, so the context
// is made here as the GL fixture makes it.
class ServedPageDrawGl : public kavelo::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (HasFatalFailure()) return;
    auto context = gpu::gl::HeadlessContext::create();
    ASSERT_TRUE(context) << context.error().message;
    context_ = std::move(*context);
    auto device = gpu::gl::create_device();
    ASSERT_TRUE(device) << device.error().message;
    device_ = std::move(*device);
  }
  void TearDown() override {
    device_.reset();  // GL objects go while their context is still current
    context_.reset();
  }

  std::unique_ptr<gpu::gl::HeadlessContext> context_;
  std::shared_ptr<gpu::Device> device_;
};

using PageDrawGl = kavelo::test::GlDeviceTest;

TEST_F(ServedPageDrawGl, TheFirstPageOfTheTestPdfMatchesPopplersRaster) {
  const std::string pdf = kavelo::testing::make_test_pdf();
  auto [content_type, body] = kavelo::testing::multipart_body("pdf", "test.pdf", "application/pdf", pdf);
  const auto uploaded =
      call("POST", "/boards/demo-welcome/pdf", owner_token, std::move(body), {{"Content-Type", content_type}});
  ASSERT_EQ(200, uploaded.status) << uploaded.body;
  std::string path = nlohmann::json::parse(uploaded.body)["pageSvgUrlTemplate"];
  path.replace(path.find("{n}"), 3, "0");
  const std::string url = "http://127.0.0.1:" + std::to_string(service->port()) + "/api/v1" + path;

  GlPages pages(device_);
  const float width = float(TestPdfPage::width);
  const float height = float(TestPdfPage::height);
  pages.add_page(url, width / 2, height / 2, width, height);
  ASSERT_TRUE(pages.build_all());
  // A grey clear shows whether the white page itself was drawn.
  const auto drawn = pages.draw({width, height, width / 2, height / 2, 1}, {0.5, 0.5, 0.5, 1});
  ASSERT_EQ(std::size_t(width * height * 4), drawn.bytes.size());
  const auto reference = poppler_raster(pdf, 0, std::uint32_t(width), std::uint32_t(height));
  ASSERT_EQ(drawn.bytes.size(), reference.pixels.size());

  double total[3] = {0, 0, 0};
  for (std::uint32_t y = 0; y < drawn.height; ++y) {
    for (std::uint32_t x = 0; x < drawn.width; ++x) {
      const Rgba8 ours = pixel_at(drawn, x, y);
      const std::uint8_t* theirs = reference.pixels.data() + (std::size_t{y} * reference.width + x) * 4;
      total[0] += std::abs(int(ours.r) - int(theirs[0]));
      total[1] += std::abs(int(ours.g) - int(theirs[1]));
      total[2] += std::abs(int(ours.b) - int(theirs[2]));
    }
  }
  const double pixels = double(drawn.width) * drawn.height;
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_LE(total[channel] / pixels, 6.0) << "mean absolute difference of channel " << channel;
  }

  EXPECT_EQ((Rgba8{255, 255, 255, 255}), pixel_at(drawn, 20, 20)) << "the white margin";
  EXPECT_TRUE(close_to(pixel_at(drawn, 172, 200), {255, 128, 128, 255}, 3)) << pixel_at(drawn, 172, 200) << " pink";
  EXPECT_TRUE(close_to(pixel_at(drawn, 300, 450), {128, 128, 128, 255}, 3)) << pixel_at(drawn, 300, 450) << " grey";
  EXPECT_TRUE(close_to(pixel_at(drawn, 92, 590), {0, 0, 255, 255}, 3)) << pixel_at(drawn, 92, 590) << " image blue";
  EXPECT_TRUE(close_to(pixel_at(drawn, 132, 590), {255, 255, 0, 255}, 3)) << pixel_at(drawn, 132, 590) << " image yellow";
  EXPECT_TRUE(close_to(pixel_at(drawn, 305, 590), {0, 160, 0, 255}, 6)) << pixel_at(drawn, 305, 590) << " masked green";
  EXPECT_EQ((Rgba8{255, 255, 255, 255}), pixel_at(drawn, 480, 590)) << "beside the masked image";
  EXPECT_TRUE(close_to(pixel_at(drawn, 200, 300), {0, 0, 0, 255}, 40)) << pixel_at(drawn, 200, 300) << " the line";
  // The text: somewhere on its line, a pixel of nearly its full blue.
  const Rgba8 text{26, 51, 178, 255};
  bool found_text = false;
  for (std::uint32_t y = 80; y < 102 && !found_text; ++y) {
    for (std::uint32_t x = 72; x < 300 && !found_text; ++x) found_text = close_to(pixel_at(drawn, x, y), text, 24);
  }
  EXPECT_TRUE(found_text) << "the text's blue";
}

// A 4 × 4 PNG: red, green / blue, white quarters.
constexpr const char* quarters_png_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+AAAAGUlEQVR4nGP4z8DwH4QZFkAxhgCUDwcYAgBRYiZdTaNTCwAAAABJRU5ErkJggg==";

std::string hand_written_page() {
  return std::string(R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 200 100">)~"
                     R"~(<defs><path id="tri" d="M0 0 L12 0 L6 -12 Z"/>)~"
                     R"~(<clipPath id="turned"><path transform="rotate(30 150 50)" d="M125 25 L175 25 L175 75 L125 75 Z"/></clipPath></defs>)~"
                     R"~(<path d="M10 10 L90 10 L90 60 L10 60 Z" fill="#3366cc"/>)~"
                     R"~(<path d="M10 80 L190 90" stroke="#000000" stroke-width="0.3" fill="none"/>)~"
                     R"~(<g clip-path="url(#turned)"><image x="120" y="20" width="60" height="60" xlink:href="data:image/png;base64,)~") +
         quarters_png_base64 +
         R"~("/></g>)~"
         R"~(<g fill="#cc3333"><use xlink:href="#tri" transform="translate(20 95)"/>)~"
         R"~(<use xlink:href="#tri" transform="translate(40 95) rotate(15)"/></g>)~"
         "</svg>";
}

TEST_F(PageDrawGl, AHandWrittenPageWithATurnedClipAndAHairlineMatchesTheGolden) {
  testing::PageServer server;
  server.script([](const std::string&, std::size_t) { return kavelo::testing::HttpReply::ok(hand_written_page()); });
  GlPages pages(device_);
  pages.add_page(server.url("/hand.svg"), 100, 50, 200, 100);
  ASSERT_TRUE(pages.build_all());
  const auto drawn = pages.draw({200, 100, 100, 50, 1}, {0.9, 0.9, 0.9, 1});
  ASSERT_EQ(200u * 100u * 4u, drawn.bytes.size());
  const auto matched = kavelo::test::match_golden(kavelo::test::to_image(drawn), "pdf/page.png", 6);
  EXPECT_TRUE(matched) << matched.error();
  // The hairline keeps its ink: 0.3 of a pixel of black down a column, on average over the columns it
  // crosses (each column's pixels are whole, so one column holds one or two quarter-alpha pixels).
  float ink = 0;
  for (std::uint32_t x = 60; x < 160; ++x) {
    for (std::uint32_t y = 78; y < 82 + x / 18; ++y) ink += (255.0f - pixel_at(drawn, x, y).r) / 255.0f;
  }
  EXPECT_NEAR(0.3f, ink / 100.0f, 0.05f);
  // Outside the turned clip the image is not drawn, inside it is.
  EXPECT_EQ((Rgba8{255, 255, 255, 255}), pixel_at(drawn, 122, 22)) << "the image's corner lies outside the clip";
}

TEST_F(PageDrawGl, AQuadHalfAPixelTallIsDrawnWiderAtLessInk) {
  GlPages pages(device_);
  const ImagePass& pass = *pages.renderer().passes().image;
  auto quad = pass.create_image_quad(device(), pass.placeholder_view(), {1, 0, 0, 1, 0, 0}, {100, 0.5f}, std::nullopt);
  ASSERT_TRUE(quad);
  quad->edge_aa = 1;
  // At (20, 40.25)–(120, 40.75) in a view of (0, 0)–(160, 80).
  ASSERT_TRUE(write_image_uniform(*device().queue(), *quad, {1, 0, 0, 1, 20, 40.25f}, std::nullopt));
  auto target = make_target(160, 80, gpu::TextureFormat::rgba8unorm);
  auto depth = device().create_texture({"thin_depth", {160, 80, 1}, 1, 1, gpu::TextureDimension::d2,
                                        gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
  ASSERT_TRUE(depth);
  auto buffer = device().create_buffer_init("thin_camera", gpu::BufferUsage::uniform,
                                            renderer::CameraUniform::from_camera({160, 80, 80, 40, 1}).to_bytes());
  auto group = device().create_bind_group({"thin_camera_group",
                                           pages.renderer().camera_bind_group_layout(),
                                           {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  ASSERT_TRUE(group);
  auto encoder = device().create_command_encoder("thin");
  {
    gpu::RenderPassDescriptor descriptor;
    descriptor.color_attachments.push_back({*target->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {0, 0, 0, 0}});
    gpu::RenderPassDepthStencilAttachment depth_attachment;
    depth_attachment.view = *(*depth)->create_view();
    descriptor.depth_stencil_attachment = depth_attachment;
    auto render_pass = encoder->begin_render_pass(descriptor);
    pass.draw_image_quad(render_pass, *group, *quad);
  }
  submit(*encoder);
  const auto drawn = read(target);
  ASSERT_FALSE(drawn.bytes.empty());
  // Drawn 1.25 pixels tall around row 40's centre at ink 0.4: that row takes 0.4 of the placeholder's
  // alpha, fully covered, and no other row is touched.
  const float expected = 0.4f * 209.0f / 255.0f;
  for (std::uint32_t x : {30u, 70u, 110u}) {
    float alpha = 0;
    for (std::uint32_t y = 36; y < 45; ++y) alpha += pixel_at(drawn, x, y).a / 255.0f;
    EXPECT_NEAR(expected, alpha, 0.01f) << x;
    EXPECT_NEAR(expected, pixel_at(drawn, x, 40).a / 255.0f, 0.01f) << x;
  }
}

// The hand-written page 30 pixels tall: its glyphs are one grey bar, its image the grey placeholder, and no
// pixel of the page shows the glyphs' or the image's red. At 300 pixels tall, once the camera rests, the
// glyphs are back.
TEST_F(PageDrawGl, ASmallPageDrawsGreyBarsAndPlaceholdersInsteadOfGlyphsAndImages) {
  testing::PageServer server;
  server.script([](const std::string&, std::size_t) { return kavelo::testing::HttpReply::ok(hand_written_page()); });
  GlPages pages(device_);
  pages.add_page(server.url("/hand.svg"), 100, 50, 200, 100);
  ASSERT_TRUE(pages.build_all());
  const auto reddish = [](Rgba8 pixel) { return pixel.r > pixel.g + 60 && pixel.r > pixel.b + 60; };

  const auto small = pages.draw({200, 100, 100, 50, 0.3f}, {0.9, 0.9, 0.9, 1});
  ASSERT_EQ(200u * 100u * 4u, small.bytes.size());
  // Page point p lands on (100, 50) + 0.3 (p − (100, 50)).
  for (std::uint32_t y = 0; y < 100; ++y) {
    for (std::uint32_t x = 0; x < 200; ++x) ASSERT_FALSE(reddish(pixel_at(small, x, y))) << x << ", " << y;
  }
  // The bar over both glyphs, (20, 83)–(51, 98) or so on the page: the bar grey over the white page.
  EXPECT_TRUE(close_to(pixel_at(small, 81, 62), {172, 176, 184, 255}, 8)) << pixel_at(small, 81, 62) << " the bar";
  // The image's centre under its turned clip: the placeholder grey over the white page.
  EXPECT_TRUE(close_to(pixel_at(small, 115, 50), {196, 200, 209, 255}, 8)) << pixel_at(small, 115, 50) << " the image";
  // Beside the bar the page stays white.
  EXPECT_TRUE(close_to(pixel_at(small, 100, 64), {255, 255, 255, 255}, 3)) << pixel_at(small, 100, 64);

  (void)pages.draw({600, 300, 100, 50, 3}, {0.9, 0.9, 0.9, 1});  // zooming in: the skeleton stays a frame
  const auto large = pages.draw({600, 300, 100, 50, 3}, {0.9, 0.9, 0.9, 1});
  ASSERT_EQ(600u * 300u * 4u, large.bytes.size());
  bool glyph = false;
  for (std::uint32_t y = 249; y < 286 && !glyph; ++y) {
    for (std::uint32_t x = 60; x < 97 && !glyph; ++x) glyph = reddish(pixel_at(large, x, y));
  }
  EXPECT_TRUE(glyph) << "the first triangle's red";
}

}  // namespace
}  // namespace quillmere::plugins::pdf
