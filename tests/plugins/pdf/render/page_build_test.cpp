// Pages built and drawn by the pdf renderer on the null device: what a build creates, what a frame
// uploads (nothing while nothing moves), how a page follows its element, and the scissors of its draws.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "pdf_board.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "render/vector_grid.hpp"
#include "support/log_capture.hpp"

namespace quillmere::plugins::pdf {
namespace {

using kavelo::testing::HttpReply;
using ::testing::Contains;

// A 4 × 2 PNG, every pixel (9, 9, 9, alpha 200).
constexpr const char* built_page_png_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR4nGPg5OQ8gYwZ0AUAb8YHGXnXfmwAAAAASUVORK5CYII=";

// The default 100 × 50 view box is half the default 200 × 100 element in each direction, so a
// built page gets scale 2, which the affines expected below rest on.
std::string built_svg_page(const std::string& body, const std::string& view_box = "0 0 100 50") {
  return R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox=")~" +
         view_box + "\">" + body + "</svg>";
}

// `uses` uses of one triangle glyph, and one filled square.
std::string built_glyph_page(int uses) {
  // Inside defs the triangle paints nothing by itself; only its uses put glyphs on the page. With
  // no uses the page still has its square.
  std::string body = R"~(<defs><path id="g" d="M0 0 L4 0 L4 4 Z"/></defs>)~";
  for (int i = 0; i < uses; ++i) {
    // Use 95, for example, is written with x 5 and y 1. The values stay within 0–89 and 0–39,
    // inside the view box whatever the count, and repeat from use 3600 on.
    body += "<use xlink:href=\"#g\" x=\"" + std::to_string(i % 90) + "\" y=\"" + std::to_string(i / 90 % 40) + "\"/>";
  }
  body += R"~(<path d="M10 10 L20 10 L20 20 L10 20 Z" fill="#ff0000"/>)~";
  return built_svg_page(body);
}

// The attributes are pasted in as they are, so a caller can add a position. Width and height match
// the PNG's 4 × 2 pixels.
std::string built_image_element(const std::string& attributes) {
  return "<image " + attributes + R"~( width="4" height="2" xlink:href="data:image/png;base64,)~" +
         built_page_png_base64 + "\"/>";
}

// Fixture for the cases below: a test serves its SVG under a target, has the page loaded and
// built, then compares the renderer's state and the null device's log of writes and calls. Those
// logs only grow, so a test notes their size first and looks at what was added after it.
class PageBuild : public testing::PdfBoard {
 protected:
  void SetUp() override {
    auto made = renderer.create_pipelines(gpu_state());
    ASSERT_TRUE(made) << made.error().message;
    // The table is read when a request arrives, not when the script is set, so a test can fill it
    // after SetUp as long as it does so before the page is loaded.
    server.script([this](const std::string& target, std::size_t) {
      const auto found = documents_.find(target);
      // A target nobody served answers with the one-glyph page. Tests that don't care about the
      // content rely on this and serve nothing.
      return found == documents_.end() ? HttpReply::ok(built_glyph_page(1)) : HttpReply::ok(found->second);
    });
  }

  // A second call for the same target replaces the first document.
  void serve(const std::string& target, std::string svg) { documents_[target] = std::move(svg); }

  // A page of the served document at `target`, loaded and built.
  core::Entity built_page(const std::string& target, float width = 200, float height = 100) {
    const core::Entity page = add_page(server.url(target), width, height);
    load_pages_in_view({page});
    // A fatal assertion can't be used in a function that returns a value, so a page that failed to
    // build is reported here and the test runs on.
    EXPECT_TRUE(renderer.pages().contains(page));
    return page;
  }

  // Gives the renderer's own record, not a copy. Tests that run further frames look it up again,
  // as a new address puts another page in its place.
  const PageGpu& page_gpu(core::Entity entity) const { return renderer.pages().at(entity); }

  // The position is the element's centre: at (0, 0) a 200 × 100 page starts at (-100, -50), at
  // (30, 40) it starts at (-70, -10).
  void move_page(core::Entity entity, float x, float y) {
    auto transform = world.get_mut<core::Transform>(entity);
    ASSERT_TRUE(transform);
    transform->position = {x, y};
  }

  // `mark` is the size of the write log taken earlier; the labels come back in the order of the
  // writes, so a test can compare the sequence too.
  std::vector<std::string> write_labels_since(std::size_t mark) {
    std::vector<std::string> labels;
    for (std::size_t i = mark; i < device().writes().size(); ++i) labels.push_back(device().writes()[i].label);
    return labels;
  }

  // The commands one draw of these items records, as the null device logs them.
  std::vector<std::string> draw_calls(const std::vector<renderer::DrawItem>& items,
                                      renderer::Camera camera = {800, 600, 0, 0, 1}) {
    // The target has the default camera's 800 × 600 pixels. A camera passed in should keep that
    // size, as the scissors checked below are in these pixels.
    auto target = device().create_texture({"target", {800, 600, 1}, 1, 1, gpu::TextureDimension::d2,
                                           gpu::TextureFormat::rgba8unorm, gpu::TextureUsage::render_attachment});
    auto depth = device().create_texture({"depth", {800, 600, 1}, 1, 1, gpu::TextureDimension::d2,
                                          gpu::TextureFormat::depth24plus_stencil8, gpu::TextureUsage::render_attachment});
    EXPECT_TRUE(target && depth);
    auto encoder = device().create_command_encoder("pdf_pages");
    std::uint32_t counter = 0;
    {
      // The pass lives only in this block, so it has ended before the encoder is finished.
      gpu::RenderPassDescriptor descriptor;
      descriptor.color_attachments.push_back({*(*target)->create_view(), nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {}});
      gpu::RenderPassDepthStencilAttachment depth_attachment;
      depth_attachment.view = *(*depth)->create_view();
      descriptor.depth_stencil_attachment = depth_attachment;
      auto pass = encoder->begin_render_pass(descriptor);
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = PdfRenderer::renderer_name;
      // No camera bind group is set here, so the renderer has to fall back on its own.
      renderer::DrawContext context;
      context.pass = &pass;
      context.camera = camera;
      context.draw_counter = &counter;
      renderer.draw(render_context_, group, context);
    }
    auto commands = encoder->finish();
    EXPECT_TRUE(commands) << commands.error().message;
    // Taken after the textures and the encoder are made and just before the submit, so the
    // returned range holds the replayed commands and none of the setup.
    const std::size_t mark = device().calls().size();
    std::vector<gpu::CommandBuffer> submission;
    submission.push_back(std::move(*commands));
    EXPECT_TRUE(device().queue()->submit(std::move(submission)));
    return {device().calls().begin() + static_cast<std::ptrdiff_t>(mark), device().calls().end()};
  }

  // The numbers of a logged draw are vertex count, instance count, first vertex and first
  // instance: "draw 6 3 0 0" is one six-vertex quad drawn for three instances.
  static std::size_t count_prefix(const std::vector<std::string>& calls, std::string_view prefix) {
    return static_cast<std::size_t>(std::ranges::count_if(calls, [&](const std::string& call) { return call.starts_with(prefix); }));
  }

  renderer::HeadlessRenderContext render_context_;
  std::map<std::string, std::string> documents_;
};

TEST_F(PageBuild, APageIsBuiltOnceItsDocumentIsLoadedAndDrawsItsPasses) {
  serve("/text.svg", built_glyph_page(3));
  const core::Entity page = built_page("/text.svg");
  const PageGpu& gpu = page_gpu(page);
  EXPECT_EQ(server.url("/text.svg"), gpu.url);
  // One instance for each use, though all three share one outline.
  EXPECT_EQ(3u, gpu.vector.instance_count);
  ASSERT_TRUE(gpu.page_affine);
  // The last two numbers are the translation: page point (0, 0) lands on (-100, -50) and (100, 50)
  // on (2 · 100 - 100, 2 · 50 - 50) = (100, 50), the element's two corners.
  EXPECT_EQ((Affine2x3{2, 0, 0, 2, -100, -50}), *gpu.page_affine) << "a 100 × 50 page on a 200 × 100 element at 0";
  ASSERT_TRUE(gpu.mesh);
  // The filled square is two triangles of three vertices.
  EXPECT_EQ(6u, gpu.mesh->vertex_count);
  EXPECT_EQ((std::array<float, 4>{0, 0, 100, 50}), gpu.page_box);

  const auto items = frame({page}).items;
  const auto calls = draw_calls(items);
  // Background, then the square's mesh range, then the three glyphs in one instanced draw.
  const std::vector<std::string> draws = [&] {
    // Bind groups and scissors are left out, so the comparison fixes the order of pipelines and
    // draws and nothing else.
    std::vector<std::string> only;
    for (const auto& call : calls) {
      if (call.starts_with("draw ") || call.starts_with("set_pipeline")) only.push_back(call);
    }
    return only;
  }();
  // The background is a quad of the image pass, hence the image pipeline first. Its draw reads the
  // same as the square's because both have six vertices.
  EXPECT_EQ((std::vector<std::string>{"set_pipeline pdf-image-pipeline", "draw 6 1 0 0", "set_pipeline pdf-mesh-pipeline",
                                      "draw 6 1 0 0", "set_pipeline pdf-vector-pipeline", "draw 6 3 0 0"}),
            draws);
  EXPECT_THAT(calls, Contains("set_bind_group 0 pdf_camera_bind_group")) << "no shared camera offered";
  // The camera's centre (0, 0) is pixel (400, 300), so a 200 × 100 page around it starts at (300,
  // 250).
  EXPECT_THAT(calls, Contains("set_scissor_rect 300 250 200 100")) << "the page's own box";
}

TEST_F(PageBuild, PipelinesAreMadeInTheFirstFrameOnTheBoardsSharedCamera) {
  auto layout = device().create_bind_group_layout(
      {"shared_camera_bind_group_layout",
       {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
  ASSERT_TRUE(layout);
  // SetUp has already made pipelines on the renderer's own camera layout; init drops them, which
  // lets the next frame make them again on the offered one.
  renderer.init(gpu_state());
  EXPECT_FALSE(renderer.passes().vector) << "nothing before a frame";
  // Counted after init, so the pipelines SetUp made are part of the baseline.
  const std::size_t pipelines = count_prefix(device().calls(), "create_render_pipeline");
  const auto shared_frame = [&] {
    renderer::FrameContext context;
    context.gpu = &gpu_state();
    context.visible = &visible;
    context.camera_bind_group_layout = *layout;
    std::vector<renderer::DrawItem> items;
    // The list of pages is empty: the pipelines don't wait for a page to need them.
    renderer.prepare(world, {}, context, items);
  };
  shared_frame();
  shared_frame();
  // Three for the vector, mesh and image passes. The second frame adds none.
  EXPECT_EQ(pipelines + 3, count_prefix(device().calls(), "create_render_pipeline")) << "made once";
  ASSERT_TRUE(renderer.passes().complete());
  // The camera is bind group 0 of each pass. A pipeline laid out differently there couldn't take
  // the board's shared camera group.
  EXPECT_EQ(*layout, renderer.passes().vector->pipeline()->descriptor().layout->bind_group_layouts()[0]);
  EXPECT_EQ(*layout, renderer.passes().image->pipeline()->descriptor().layout->bind_group_layouts()[0]);
  EXPECT_EQ(*layout, renderer.camera_bind_group()->layout()) << "the fallback camera fits the same pipelines";
}

TEST_F(PageBuild, IdleFramesAndCameraMovesUploadNothing) {
  const core::Entity page = built_page("/idle.svg");
  // Run once before the baseline, so anything the first frame after the build still uploads isn't
  // held against the idle ones.
  frame({page});
  const std::size_t writes = device().writes().size();
  const auto creations = [this] {
    // Only textures labelled with pdf count, because draw_calls makes a colour and a depth texture
    // of its own every time.
    return count_prefix(device().calls(), "create_buffer") + count_prefix(device().calls(), "create_texture pdf");
  };
  const std::size_t created = creations();
  frame({page});
  draw_calls(frame({page}).items, {800, 600, 0, 0, 1});
  // Pans and zooms in. The view reaches the pages through the camera alone, so their instances and
  // uniforms stay valid.
  draw_calls(frame({page}).items, {800, 600, 120, -40, 2.5f});
  EXPECT_EQ(writes, device().writes().size());
  EXPECT_EQ(created, creations());
}

TEST_F(PageBuild, MovingOnePageRewritesOnlyItsInstancesAndUniforms) {
  serve("/a.svg", built_glyph_page(2));
  const core::Entity first = add_page(server.url("/a.svg"));
  const core::Entity second = add_page(server.url("/a.svg"));
  load_pages_in_view({first, second});
  ASSERT_EQ(2u, renderer.pages().size());
  // Keeps the buffer itself to compare later, which shows it was not replaced. That its contents
  // were left alone follows from the write list, which has room for one page's writes only.
  const auto before_other = page_gpu(second).vector.instances;
  const std::size_t mark = device().writes().size();
  move_page(first, 30, 40);
  // Both pages are in the frame, so the second had its chance to be rewritten.
  frame({first, second});
  // The background's uniform, then its one skeleton bar's.
  EXPECT_EQ((std::vector<std::string>{"pdf-vector-instances", "pdf-vector-uniforms", "pdf-image-uniform",
                                      "pdf-image-uniform", "pdf-mesh-uniform"}),
            write_labels_since(mark));
  // Moved by (30, 40): -100 + 30 = -70 and -50 + 40 = -10, the scale unchanged.
  EXPECT_EQ((Affine2x3{2, 0, 0, 2, -70, -10}), *page_gpu(first).page_affine);
  EXPECT_EQ((Affine2x3{2, 0, 0, 2, -100, -50}), *page_gpu(second).page_affine);
  EXPECT_EQ(before_other, page_gpu(second).vector.instances);
}

TEST_F(PageBuild, FiveThousandGlyphUsesGetTenThousandInstances) {
  serve("/many.svg", built_glyph_page(5000));
  const core::Entity page = built_page("/many.svg");
  EXPECT_EQ(5000u, page_gpu(page).vector.instance_count);
  // Room for twice the instances in use, at 48 bytes each: 480,000 bytes for this page.
  EXPECT_EQ(10000u, page_gpu(page).vector.instance_capacity);
  EXPECT_EQ(10000u * 48u, page_gpu(page).vector.instances->size());
}

TEST_F(PageBuild, APageWithoutOutlinesHasOneEmptyGridAndDrawsNoGlyphs) {
  serve("/plain.svg", built_svg_page(R"~(<path d="M10 10 L20 10 L20 20 Z" fill="#00ff00"/>)~"));
  const std::size_t mark = device().writes().size();
  const core::Entity page = built_page("/plain.svg");
  const PageGpu& gpu = page_gpu(page);
  // The one entry stands for the empty grid, so the page still has a grid texture of real size to
  // bind although it has no instances.
  EXPECT_EQ(1u, gpu.vector.quad_affines.size());
  EXPECT_EQ(0u, gpu.vector.instance_count);
  EXPECT_EQ(256u, gpu.vector.grid_texture->width());
  EXPECT_EQ(32u, gpu.vector.grid_texture->height());
  for (std::size_t i = mark; i < device().writes().size(); ++i) {
    const auto& write = device().writes()[i];
    if (write.label != "pdf-vector-curves-tex") continue;
    ASSERT_GE(write.data.size(), 24u);
    EXPECT_TRUE(std::ranges::all_of(write.data, [](std::byte b) { return b == std::byte{0}; })) << "one zero curve";
  }
  const auto calls = draw_calls(frame({page}).items);
  EXPECT_EQ(0u, count_prefix(calls, "set_pipeline pdf-vector-pipeline"));
}

TEST_F(PageBuild, TwoEntitiesOfOneAddressShareTheDocumentButNotTheirPages) {
  // Nothing is served under this target, so both pages show the fallback document.
  const core::Entity first = add_page(server.url("/shared.svg"));
  const core::Entity second = add_page(server.url("/shared.svg"));
  load_pages_in_view({first, second});
  EXPECT_EQ(2u, renderer.pages().size());
  EXPECT_EQ(1u, renderer.documents().size());
  EXPECT_EQ(renderer.shown_document(first), renderer.shown_document(second));
  // Instances carry the page's placement, so each entity needs its own buffer even when the
  // document is the same.
  EXPECT_NE(page_gpu(first).vector.instances, page_gpu(second).vector.instances);
  EXPECT_EQ(1u, server.request_count());
}

TEST_F(PageBuild, ANewAddressKeepsTheOldPageUntilItsDocumentIsLoaded) {
  serve("/old.svg", built_glyph_page(1));
  serve("/new.svg", built_glyph_page(7));
  const core::Entity page = built_page("/old.svg");
  set_url(page, server.url("/new.svg"));
  frame({page});
  // The request for the new address is under way after a frame run 150 ms later on the test's
  // clock.
  advance_ms(150);
  frame({page});
  ASSERT_TRUE(renderer.in_flight_url());
  EXPECT_EQ(server.url("/old.svg"), page_gpu(page).url) << "still drawn while the new one loads";
  EXPECT_EQ(1u, count_prefix(draw_calls(frame({page}).items), "set_pipeline pdf-vector-pipeline"));
  // The arrived result changes nothing by itself; the frame after it builds the new page and puts
  // it in the old one's place.
  ASSERT_TRUE(wait_for_result());
  frame({page});
  EXPECT_EQ(server.url("/new.svg"), page_gpu(page).url);
  EXPECT_EQ(7u, page_gpu(page).vector.instance_count);
}

TEST_F(PageBuild, ScissorsCutPagesToTheViewAndClipsToThePage) {
  // Image 0's clip lies far off screen; image 1's on screen but beyond the page's right edge.
  serve("/clips.svg",
        built_svg_page(R"~(<defs><clipPath id="far"><rect x="-1000" y="0" width="10" height="10"/></clipPath>)~"
                 R"~(<clipPath id="beside"><rect x="200" y="0" width="10" height="10"/></clipPath></defs>)~"
                 R"~(<g clip-path="url(#far)">)~" + built_image_element("") + R"~(</g><g clip-path="url(#beside)">)~" +
                 built_image_element("") + "</g>"));
  // With x going to 2x - 100 on the board and 400 more on screen, the far clip covers pixels -1700
  // to -1680 and the other 700 to 720, while the page ends at pixel 500.
  const core::Entity page = built_page("/clips.svg");
  ASSERT_EQ(2u, page_gpu(page).image_quads.size());
  ASSERT_TRUE(page_gpu(page).image_quads[0].clip_bounds);
  const auto items = frame({page}).items;

  const auto centred = draw_calls(items);
  // The background and the image whose clip is off screen (its shader clips it); not the other one.
  EXPECT_EQ(2u, count_prefix(centred, "draw 6 1 0 0"));
  EXPECT_THAT(centred, Contains("set_scissor_rect 300 250 200 100"));

  // Half off the left edge: the page's box is cut to the viewport.
  const auto shifted = draw_calls(items, {800, 600, 400, 0, 1});
  // With the camera at x = 400 the page spans pixels -100 to 100; the part left of 0 is cut off,
  // leaving a width of 100.
  EXPECT_THAT(shifted, Contains("set_scissor_rect 0 250 100 100"));
  // Without this reset, whatever is drawn next in the same pass would be cut to the page's box.
  EXPECT_THAT(shifted, Contains("set_scissor_rect 0 0 800 600")) << "the whole view again after the page";
}

TEST_F(PageBuild, ImageBytesShortOfTheirPixelsDrawThePlaceholder) {
  // The reader never produces such an image; a page built from one must still not read past its bytes.
  serve("/image.svg", built_svg_page(built_image_element("")));
  const core::Entity page = built_page("/image.svg");
  ASSERT_EQ(1u, page_gpu(page).image_quads.size());
  EXPECT_EQ(0.0f, page_gpu(page).image_quads[0].edge_aa) << "a whole image has its texture";

  // The shown document is shared and const, so the test damages a copy and leaves the renderer's
  // page alone.
  PageDocument broken = *renderer.shown_document(page);
  // The 4 × 2 image needs 32 bytes of RGBA; five don't even fill two pixels.
  broken.images[0].pixels.pixels.resize(5);
  GlyphGridCache cache;
  // Builds directly, past the loader and reader, with a glyph cache of its own.
  auto built = build_page_gpu(device(), *device().queue(), renderer.passes(),
                              std::make_shared<const PageDocument>(std::move(broken)), "broken", cache);
  ASSERT_TRUE(built) << built.error().message;
  const ImageQuad& quad = built->image_quads[0];
  // Entry 1 of an image's bind group is its texture view. The lookup gives null if the entry holds
  // another kind of resource.
  const auto* view = std::get_if<std::shared_ptr<gpu::TextureView>>(&quad.bind_group->entry(1)->resource);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(renderer.passes().image->placeholder_view(), *view);
  EXPECT_EQ(1.0f, quad.edge_aa);
}

TEST_F(PageBuild, EqualImagesShareOneTexture) {
  // Same bytes at two positions: two quads, but one upload.
  serve("/twins.svg", built_svg_page(built_image_element("") + built_image_element(R"~(x="10")~")));
  const std::size_t textures = device().count_calls("create_texture pdf-image-texture");
  const core::Entity page = built_page("/twins.svg");
  EXPECT_EQ(2u, page_gpu(page).image_quads.size());
  EXPECT_EQ(textures + 1, device().count_calls("create_texture pdf-image-texture"));
}

TEST_F(PageBuild, APageBeyondTheDeviceLimitsIsWarnedAboutOnceAndNotBuilt) {
  // 8225 outlines need an atlas 32 × 258 = 8256 texels tall, past the null device's 8192.
  std::string body = "<defs>";
  for (int i = 0; i < 8225; ++i) {
    // Each pair of i % 50 and i / 50 occurs once, so no two outlines are equal and none can share
    // a grid. Number 8224, for example, has its corners at (25, 0) and (1, 165).
    body += "<path id=\"g" + std::to_string(i) + "\" d=\"M0 0 L" + std::to_string(1 + i % 50) + " 0 L1 " +
            std::to_string(1 + i / 50) + " Z\"/>";
  }
  body += "</defs>";
  for (int i = 0; i < 8225; ++i) body += "<use xlink:href=\"#g" + std::to_string(i) + "\"/>";
  serve("/huge.svg", built_svg_page(body));
  // Listening has to start before the page is loaded, as the warning comes with the first attempt
  // to build it.
  kavelo::testing::LogCapture log;
  // Not built_page, which expects the page to exist afterwards.
  const core::Entity page = add_page(server.url("/huge.svg"));
  load_pages_in_view({page});
  // These extra frames would repeat the warning if the renderer forgot that the page had failed.
  frame({page});
  frame({page});
  EXPECT_FALSE(renderer.pages().contains(page));
  const std::string warning = "[pdf] page " + server.url("/huge.svg") + " exceeds the GPU limits: ";
  const auto messages = log.messages();
  EXPECT_EQ(1, std::ranges::count_if(messages, [&](const std::string& line) { return line.starts_with(warning); }));
  EXPECT_EQ(1u, frame({page}).items.size()) << "the page keeps its draw item";
}

TEST_F(PageBuild, TextBecomesOneGreyBarPerBlockBuiltWithThePage) {
  serve("/text.svg", built_glyph_page(3));
  const core::Entity page = built_page("/text.svg");
  const PageGpu& gpu = page_gpu(page);
  // Three uses of the 4-unit triangle at one place: one block, the glyph's quad (its box and a margin
  // of a tenth of its side).
  ASSERT_EQ(1u, gpu.skeleton_bars.size());
  const ImageQuad& bar = gpu.skeleton_bars[0];
  // A tenth of the 4-unit side is 0.4: the bar starts at -0.4 and measures 4 + 2 · 0.4 = 4.8.
  const Affine2x3 at{1, 0, 0, 1, -0.4f, -0.4f};
  for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], bar.affine[i], 1e-5f) << i;
  EXPECT_NEAR(4.8f, bar.quad_size[0], 1e-5f);
  EXPECT_NEAR(4.8f, bar.quad_size[1], 1e-5f);
  EXPECT_EQ(1.0f, bar.edge_aa);
  EXPECT_FALSE(bar.clip);
  // The level of detail is decided when a page is drawn, and this one has only been built.
  EXPECT_FALSE(gpu.low_detail);
}

TEST_F(PageBuild, APageWithoutGlyphsHasNoBars) {
  serve("/shapes.svg", built_svg_page(R"~(<path d="M10 10 L20 10 L20 20 Z" fill="#00ff00"/>)~"));
  EXPECT_TRUE(page_gpu(built_page("/shapes.svg")).skeleton_bars.empty());
}

// The page is 100 units tall on the board: at zoom z it is 100 z pixels tall on screen.
TEST_F(PageBuild, SmallPagesEnterTheirSkeletonAtOnceAndLeaveItOnlyOnceTheCameraStops) {
  serve("/text.svg", built_glyph_page(3));
  const core::Entity page = built_page("/text.svg");
  // Prepared once and drawn at every zoom, since the draw alone picks the level of detail from its
  // camera.
  const auto items = frame({page}).items;
  struct Step {
    float zoom;
    bool low;
    const char* why;
  };
  // The order matters: each step starts from the level the last one left, and the camera counts as
  // still only when its zoom repeats the step before. The low threshold thus lies below 45 px and
  // the high one between 45 and 55.
  const Step script[] = {
      {0.60f, false, "60 px: full detail"},
      {0.40f, true, "zoomed out to 40 px: low at once"},
      {0.45f, true, "45 px while moving: between the thresholds, kept"},
      {0.55f, true, "55 px while moving: kept until the camera stops"},
      {0.55f, false, "55 px, the camera still: full"},
      {0.45f, false, "45 px while moving: between the thresholds, kept"},
      {0.45f, false, "45 px, still: stays full"},
  };
  for (const Step& step : script) {
    const auto calls = draw_calls(items, {800, 600, 0, 0, step.zoom});
    EXPECT_EQ(step.low, page_gpu(page).low_detail) << step.why;
    const bool glyphs = std::ranges::find(calls, std::string("set_pipeline pdf-vector-pipeline")) != calls.end();
    EXPECT_EQ(!step.low, glyphs) << step.why;
    // Background and mesh range, then the glyphs in one instanced draw or the one bar in their place.
    EXPECT_EQ(step.low ? 3u : 2u, count_prefix(calls, "draw 6 1 0 0")) << step.why;
    EXPECT_EQ(step.low ? 0u : 1u, count_prefix(calls, "draw 6 3 0 0")) << step.why;
  }
}

TEST_F(PageBuild, EachPageJudgesStillnessByItsOwnLastDraw) {
  // The board draws its groups one call at a time: a second page drawn in the same frame must not take
  // the first page's call for a camera at rest.
  serve("/text.svg", built_glyph_page(3));
  const core::Entity first = add_page(server.url("/text.svg"));
  const core::Entity second = add_page(server.url("/text.svg"));
  load_pages_in_view({first, second});
  const auto items = frame({first, second}).items;
  ASSERT_EQ(2u, items.size());
  // Both pages are drawn at 0.4, then both at 0.55. The second page's draw at 0.55 directly
  // follows the first's at the same zoom, so one remembered camera for the whole renderer would
  // look at rest.
  for (const float zoom : {0.4f, 0.55f}) {
    for (const auto& item : items) draw_calls({item}, {800, 600, 0, 0, zoom});
  }
  EXPECT_TRUE(page_gpu(first).low_detail);
  EXPECT_TRUE(page_gpu(second).low_detail) << "zooming in: the camera moved since this page's last draw";
  // Now each page's own last draw was at 0.55 too, so both may leave the skeleton.
  for (const auto& item : items) draw_calls({item}, {800, 600, 0, 0, 0.55f});
  EXPECT_FALSE(page_gpu(first).low_detail);
  EXPECT_FALSE(page_gpu(second).low_detail);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
