// Text drawn by the renderer's own frame step on Mesa's software rasteriser: fonts fetched from a loopback
// asset server by the start-up load, small text from SDF atlases, large text from outlines, and clipped
// text kept inside the stencil its parent wrote.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "quillmere/core/components/clip_children.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/gpu_context.hpp"
#include "support/fonts/fixture_font_server.hpp"
#include "support/png_image.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Runs the text renderer as a board does, from font loading to pixels. The fixture serves fonts
// from a local server, lets the start-up load finish, and then tests spawn texts in a world, call
// `prepare` to get draw items and hand these to `draw`, which records one pass and reads the
// picture back. Items describe the renderer's buffers as the latest `prepare` left them, so they
// are drawn before the next one. Most checks look for dark pixels in bands of rows, and others
// compare whole pictures or count pixels around a stencil rectangle.
constexpr std::uint32_t width = 512;
constexpr std::uint32_t height = 160;
// Thirteen characters in two scripts with a comma and a space, so one line needs glyphs from more
// than one alphabet.
const std::string mixed = "Привет, World";

// Holds the world, the font server and the renderer for one test; each test starts with an empty
// board.
class TextPixelsGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be asked
    // for here before the device is used.
    if (HasFatalFailure()) return;
    // The server runs before the renderer exists, so the load driven by `tasks_.run()` below finds
    // it.
    fonts_.start("text-pixels");
    state_ = renderer::headless_gpu_state(device_);
    // Set before the state is handed to the render context and to set_up, so both work with the
    // format of the target in `draw`.
    state_.config.format = gpu::TextureFormat::rgba8unorm;
    render_context_.attach_gpu(state_);
    renderer_.emplace(text::TaskSpawner(tasks_));
    auto made = renderer_->set_up(state_);
    ASSERT_TRUE(made) << made.error().message;
    tasks_.run();  // the start-up load: configuration, then both styles of the default font
    // The view is 512 by 160 around (256, 80) at zoom 1, so board units are pixels with the origin
    // in the top left corner.
    const auto camera = renderer::CameraUniform::from_camera(camera_);
    ASSERT_TRUE(device_->queue()->write_buffer(*renderer_->camera_buffer(), 0, camera.to_bytes()));
  }
  void TearDown() override {
    // The renderer goes first, while the device it holds resources of is still up.
    renderer_.reset();
    fonts_.stop();
    GlDeviceTest::TearDown();
  }

  // The position is the left end of the baseline: size 16 at y = 30 inks rows above 30 and, for
  // descenders and the comma, a few below. Must be followed by `prepare` before the text can be
  // drawn.
  core::Entity add_text(const std::string& characters, float size, float x, float y, bool bold = false,
                        std::string font = "roboto") {
    const core::Entity entity = world_.spawn();
    core::text::TextContent content(characters, size);
    content.bold = bold;
    content.font_id = std::move(font);
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{{x, y}, {1.0f, 1.0f}, 0.0f, 0.0f}));
    EXPECT_TRUE(world_.insert_component(entity, std::move(content)));
    // The list keeps the order of the calls, and tests index into it.
    texts_.push_back(entity);
    visible_.insert(entity);
    return entity;
  }

  // Passes every text as changed, whatever `rebuild_all` says. With true the glyphs are laid out
  // whole; with false texts may be added behind those already in the buffers.
  std::vector<renderer::DrawItem> prepare(bool rebuild_all) {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.interaction = &interaction_;
    frame.visible = &visible_;
    frame.camera = camera_;
    frame.rebuild_all = rebuild_all;
    std::vector<renderer::DrawItem> items;
    renderer_->prepare(world_, texts_, frame, items);
    // Ends the frame: without this the next call would see the changes of this one again.
    world_.changes.clear();
    return items;
  }

  // A white target with its depth-stencil attachment; `before` records first (into the stencil, say).
  template <typename Before>
  gpu::TextureReadback draw(const std::vector<renderer::DrawItem>& items, Before before) {
    // `before` records into the same pass as the text, so a stencil it writes is in place when the
    // text is tested against it.
    auto target = make_target(width, height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, width, height, 1);
    EXPECT_TRUE(depth);
    auto view = target->create_view();
    auto encoder = device_->create_command_encoder("text_pixels");
    {
      gpu::RenderPassDescriptor descriptor{
          "board_pass", {{*view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {1.0, 1.0, 1.0, 1.0}}}, {}};
      descriptor.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{depth->view};
      auto pass = encoder->begin_render_pass(descriptor);
      before(pass);
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera_bind_group = renderer_->camera_bind_group();
      renderer::DrawGroup group;
      // The items go in as one group, the way the renderer receives neighbouring texts, so it is
      // free to draw them together.
      group.items = items;
      group.renderer = "text-element";
      renderer_->draw(render_context_, group, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  // Rows [y0, y1) hold a pixel darker than the background.
  static bool inked(const gpu::TextureReadback& image, std::uint32_t y0, std::uint32_t y1, std::uint32_t x0 = 0,
                    std::uint32_t x1 = width) {
    // The background has red 255. Black at half coverage gives about 127 and counts as ink, while
    // a faint edge at a fifth gives about 204 and does not.
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        if (pixel_at(image, x, y).r < 160) return true;
      }
    }
    return false;
  }

  kavelo::test::FixtureFontServer fonts_;
  // Declared before the renderer, whose task spawner refers to it, so it outlives the renderer.
  boost::asio::io_context tasks_;
  renderer::GpuState state_;
  renderer::HeadlessRenderContext render_context_;
  std::optional<TextElementRenderer> renderer_;
  core::WorldContext world_;
  core::InteractionState interaction_;
  core::EntitySet visible_;
  std::vector<core::Entity> texts_;
  // Used twice, for the uniform written in SetUp and for each frame's context, so layout and
  // drawing agree on the zoom.
  renderer::Camera camera_{.width = float(width), .height = float(height), .x = width / 2.0f, .y = height / 2.0f,
                           .zoom = 1.0f};
};

TEST_F(TextPixelsGl, SmallTextFromSdfBoldAndLargeTextFromOutlines) {
  {
    // The borrow ends with this block, so the store is free again when `prepare` runs.
    const auto store = renderer_->font_store().borrow();
    ASSERT_TRUE(store->style_ready("roboto", text::FontStyle::Regular));
    ASSERT_TRUE(store->style_ready("roboto", text::FontStyle::Bold));
  }
  const core::Entity small = add_text(mixed, 16.0f, 12.0f, 30.0f);
  const core::Entity bold = add_text(mixed, 16.0f, 12.0f, 62.0f, true);
  const core::Entity large = add_text(mixed, 64.0f, 12.0f, 140.0f);
  const auto items = prepare(true);
  ASSERT_EQ(items.size(), 3u);
  // False means the SDF atlas and true means outlines: size 16 falls on one side at this zoom and
  // size 64 on the other.
  EXPECT_FALSE(renderer_->render_modes.at(small));
  EXPECT_FALSE(renderer_->render_modes.at(bold));
  EXPECT_TRUE(renderer_->render_modes.at(large));

  const auto image = draw(items, [](gpu::RenderPass&) {});
  EXPECT_TRUE(inked(image, 15, 34)) << "the SDF line";
  EXPECT_TRUE(inked(image, 47, 66)) << "the bold line";
  EXPECT_TRUE(inked(image, 90, 145)) << "the outlined line";
  EXPECT_FALSE(inked(image, 0, 10)) << "nothing above the first line";
  const auto picture = kavelo::test::to_image(image);
  // The bands only show that something was drawn; the stored picture also checks the letters,
  // their weight and their places.
  const auto matched = kavelo::test::match_golden(picture, "text/mixed_script.png", 24);
  EXPECT_TRUE(matched) << matched.error();
}

// Texts that came later, and a text edited to another length (its old glyphs zeroed in place, its new
// ones after the rest), draw exactly what the same texts laid out whole in one go draw: all of them in one
// call, and the edited one alone from its range.
TEST_F(TextPixelsGl, GlyphsAppendedAfterTheOthersDrawWhatAWholeLayOutDraws) {
  // These two make up the first whole layout; what follows is added to it.
  add_text("World", 16.0f, 12.0f, 30.0f);
  const core::Entity edited = add_text("World", 16.0f, 12.0f, 62.0f);
  ASSERT_EQ(prepare(true).size(), 2u);
  add_text("World", 64.0f, 12.0f, 140.0f);
  add_text(mixed, 16.0f, 200.0f, 30.0f);
  // From 5 characters to 26, so the new glyphs cannot take the place of the old ones.
  world_.get_mut<core::text::TextContent>(edited)->text = mixed + mixed;
  world_.changes.mark_changed<core::text::TextContent>(edited);
  // No rebuild is asked for, so the two new texts and the edit go through the appending path.
  const auto appended_items = prepare(false);
  ASSERT_EQ(appended_items.size(), 4u);
  ASSERT_GT(renderer_->sdf()->stale, 0u) << "the edit left its old glyphs behind, zeroed";
  // The list must hold an item for the edited text, since the result of the search is
  // dereferenced.
  const auto item_of = [&](const std::vector<renderer::DrawItem>& items) {
    return *std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.entity == edited; });
  };
  // Both pictures are taken now, because the rebuild further down rewrites the buffers these items
  // point into.
  const auto appended = draw(appended_items, [](gpu::RenderPass&) {});
  const auto appended_alone = draw({item_of(appended_items)}, [](gpu::RenderPass&) {});
  // The old word began at 12 and its 5 letters at size 16 end before 12 + 5 * 16 = 92, so ink from
  // column 120 on can only come from the new text.
  EXPECT_TRUE(inked(appended_alone, 47, 66, 120, 220)) << "the edited line reaches past where it ended";


  // Lays the same four texts out afresh, which also drops the zeroed glyphs.
  const auto whole_items = prepare(true);
  ASSERT_EQ(renderer_->sdf()->stale, 0u);
  const auto whole = draw(whole_items, [](gpu::RenderPass&) {});
  const auto whole_alone = draw({item_of(whole_items)}, [](gpu::RenderPass&) {});
  // Compares exactly, with no tolerance: the same quads on the same rasteriser have to give the
  // same bytes, wherever they sit in the buffer.
  const auto same = [](const gpu::TextureReadback& a, const gpu::TextureReadback& b) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const Rgba8 p = pixel_at(a, x, y), q = pixel_at(b, x, y);
        if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(same(appended, whole));
  // Drawing the text alone checks its own range; a wrong range could go unnoticed when the whole
  // buffer is drawn in one call.
  EXPECT_TRUE(same(appended_alone, whole_alone));
  EXPECT_TRUE(inked(whole, 15, 34, 200, width)) << "the later SDF line";
  EXPECT_TRUE(inked(whole, 90, 145)) << "the outlined line";
}

// Writes 1 into the stencil inside [x0, x1) x [y0, y1) of the target (pixels, y down), colour untouched.
class StencilRect {
 public:
  // Builds the pipeline once for a fixed rectangle. If a step fails, the test records the failure
  // and `pipeline_` stays null.
  StencilRect(gpu::Device& device, float x0, float y0, float x1, float y1) {
    // Pixel 40 of 512 becomes 80 / 512 - 1 = -0.84375, and pixel 200 becomes -0.21875.
    const auto ndc_x = [](float x) { return 2.0f * x / width - 1.0f; };
    // The sign turns over because clip space has y upwards: row 20 of 160 becomes 1 - 40 / 160 =
    // 0.75 and row 130 becomes -0.625.
    const auto ndc_y = [](float y) { return 1.0f - 2.0f * y / height; };
    // The corners are written into the shader as constants and picked by gl_VertexID, so the draw
    // needs no vertex buffer and no bind group. The two triangles share the diagonal from (x0, y0)
    // to (x1, y1).
    const std::string vertex = "#version 330 core\nconst vec2 corners[6] = vec2[6](vec2(" + std::to_string(ndc_x(x0)) +
                               ", " + std::to_string(ndc_y(y0)) + "), vec2(" + std::to_string(ndc_x(x1)) + ", " +
                               std::to_string(ndc_y(y0)) + "), vec2(" + std::to_string(ndc_x(x1)) + ", " +
                               std::to_string(ndc_y(y1)) + "), vec2(" + std::to_string(ndc_x(x0)) + ", " +
                               std::to_string(ndc_y(y0)) + "), vec2(" + std::to_string(ndc_x(x1)) + ", " +
                               std::to_string(ndc_y(y1)) + "), vec2(" + std::to_string(ndc_x(x0)) + ", " +
                               std::to_string(ndc_y(y1)) +
                               "));\nvoid main() { gl_Position = vec4(corners[gl_VertexID], 0.5, 1.0); }\n";
    const std::string fragment = "#version 330 core\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.0); }\n";
    auto module = device.create_shader_module(
        {"stencil_rect_shader",
         {{"vs_main", gpu::ShaderStage::vertex, vertex}, {"fs_main", gpu::ShaderStage::fragment, fragment}},
         {},
         {}});
    EXPECT_TRUE(module) << (module ? "" : module.error().message);
    auto layout = device.create_pipeline_layout({"stencil_rect_layout", {}});
    EXPECT_TRUE(layout);
    if (!module || !layout) return;
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = "stencil_rect_pipeline";
    descriptor.layout = *layout;
    descriptor.vertex = {*module, "vs_main", {}};
    // The colour target is still declared, as the pass has one, but its write mask is none, so the
    // shader's output never reaches the picture.
    descriptor.fragment =
        gpu::FragmentState{*module, "fs_main", {{gpu::TextureFormat::rgba8unorm, std::nullopt, gpu::ColorWrite::none}}};
    gpu::DepthStencilState depth;
    depth.format = gpu::TextureFormat::depth24plus_stencil8;
    // The depth test always passes and writes nothing, so the rectangle has no effect on the depth
    // the text meets.
    depth.depth_write_enabled = false;
    depth.depth_compare = gpu::CompareFunction::always;
    // The stencil test always passes too, and the last operation, taken when both tests pass,
    // replaces the stored value with the reference.
    const gpu::StencilFaceState face{gpu::CompareFunction::always, gpu::StencilOperation::keep,
                                     gpu::StencilOperation::keep, gpu::StencilOperation::replace};
    // The same state for both faces, so the winding of the triangles does not matter.
    depth.stencil_front = face;
    depth.stencil_back = face;
    depth.stencil_read_mask = 0xff;
    depth.stencil_write_mask = 0xff;
    descriptor.depth_stencil = depth;
    auto pipeline = device.create_render_pipeline(descriptor);
    EXPECT_TRUE(pipeline) << (pipeline ? "" : pipeline.error().message);
    if (pipeline) pipeline_ = *pipeline;
  }

  // The reference of 1 is what `replace` stores. Pixels outside the rectangle keep the value the
  // pass was cleared to.
  void record(gpu::RenderPass& pass) const {
    if (!pipeline_) return;
    pass.set_pipeline(pipeline_);
    pass.set_stencil_reference(1);
    pass.draw(6, 1, 0, 0);
  }

 private:
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

TEST_F(TextPixelsGl, ClippedTextLeavesNoPixelOutsideItsParentsStencil) {
  const core::Entity parent = world_.spawn();
  // The parent only marks its children as clipped. It is not in the list of texts, so it yields no
  // item, and its stencil is written by hand below.
  ASSERT_TRUE(world_.insert_component(parent, core::Transform{}));
  ASSERT_TRUE(world_.insert_component(parent, core::ClipChildren{}));
  // Both halves: a small line and a large one, each crossing the rectangle's edges.
  const core::Entity small = add_text(mixed, 16.0f, 12.0f, 30.0f);
  const core::Entity large = add_text(mixed, 64.0f, 12.0f, 140.0f);
  // The link is made before `prepare`, which is where the renderer works out which texts are
  // clipped.
  ASSERT_TRUE(world_.insert_component(small, core::Parent{parent}));
  ASSERT_TRUE(world_.insert_component(large, core::Parent{parent}));
  const auto items = prepare(true);
  ASSERT_EQ(items.size(), 2u);
  ASSERT_TRUE(renderer_->clipped.contains(small));
  ASSERT_TRUE(renderer_->clipped.contains(large));

  // The small line starts at x = 12 and the large one's baseline is at 140, so both have parts
  // that must be cut off.
  constexpr std::uint32_t x0 = 40, y0 = 20, x1 = 200, y1 = 130;
  const StencilRect rect(*device_, x0, y0, x1, y1);
  const auto image = draw(items, [&](gpu::RenderPass& pass) { rect.record(pass); });
  std::uint32_t outside = 0, inside = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Half-open like the rasteriser: column 40 has its centre at 40.5 and is in, column 200 has
      // it at 200.5 and is out.
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      // Any pixel that is not pure white counts, which is stricter than `inked` and also finds a
      // faint edge that leaks out.
      if (pixel_at(image, x, y) != Rgba8{255, 255, 255, 255}) ++(in ? inside : outside);
    }
  }
  EXPECT_EQ(outside, 0u);
  // Text that was cut away entirely would also leave nothing outside, so some of it has to be seen
  // inside.
  EXPECT_GT(inside, 50u) << "the text shows inside the rectangle";
}

}  // namespace

namespace {

// The generated assets of the build: every font of the font list and the fallback fonts.
class GeneratedFontsGl : public TextPixelsGl {
 protected:
  void SetUp() override {
    // The folder is chosen before the base SetUp, because that is what starts the server and loads
    // the default font.
    fonts_.serve_from(KAVELO_ASSET_BASE_DIR);
    TextPixelsGl::SetUp();
  }

  // Frames until every text has been laid out: the fonts they name are asked for by prepare and loaded on
  // the task runtime in between.
  std::vector<renderer::DrawItem> prepare_when_loaded(const std::vector<std::string>& fonts) {
    // Fifty rounds are a limit so that a font that never arrives cannot hang the test; the final
    // frame then runs without it and the caller's checks decide.
    for (int frame = 0; frame < 50; ++frame) {
      prepare(frame == 0);
      // An io_context that has run out of work is stopped, and `run` would return at once without
      // the restart.
      tasks_.restart();
      tasks_.run();
      const auto store = renderer_->font_store().borrow();
      // Only the Regular style is waited for, so texts used with this helper should not be bold.
      if (std::all_of(fonts.begin(), fonts.end(), [&](const std::string& id) {
            return store->style_ready(id, text::FontStyle::Regular);
          })) {
        break;
      }
    }
    // One more whole layout, since the fonts of the last round arrived after its `prepare` had
    // run.
    return prepare(true);
  }
};

// The runs layout gives the star, the heart and the grinning face (their fallback fonts) draw ink at an
// SDF size and at an outline size.
TEST_F(GeneratedFontsGl, SymbolsAndPictographsOfTheFallbackFontsDrawInBothSizes) {
  // The fallback fonts are named directly here. The texts are small symbols, small face, large
  // symbols and large face, in the order used for `texts_` below.
  add_text("\u2605\u2764", 16.0f, 12.0f, 30.0f, false, "noto-sans-symbols-2");
  add_text("\U0001F600", 16.0f, 300.0f, 30.0f, false, "symbola");
  add_text("\u2605\u2764", 64.0f, 12.0f, 130.0f, false, "noto-sans-symbols-2");
  add_text("\U0001F600", 64.0f, 300.0f, 130.0f, false, "symbola");
  const auto items = prepare_when_loaded({"noto-sans-symbols-2", "symbola"});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_FALSE(renderer_->render_modes.at(texts_[0]));
  EXPECT_TRUE(renderer_->render_modes.at(texts_[2]));
  const auto image = draw(items, [](gpu::RenderPass&) {});
  // Each box starts about two pixels left of its text, at 12 or 300, so ink in it belongs to that
  // text and not to its neighbour.
  EXPECT_TRUE(inked(image, 12, 36, 10, 60)) << "SDF star and heart";
  EXPECT_TRUE(inked(image, 12, 36, 298, 330)) << "SDF grinning face";
  EXPECT_TRUE(inked(image, 70, 150, 10, 150)) << "outlined star and heart";
  EXPECT_TRUE(inked(image, 70, 150, 298, 380)) << "outlined grinning face";
  // Rows 40 to 59 lie between the small line's box, which ends at 36, and the large one's, which
  // starts at 70.
  EXPECT_FALSE(inked(image, 40, 60)) << "nothing between the lines";
}

// Each font of the font list draws its own letters: the same word is inked over a different width than
// in Roboto.
TEST_F(GeneratedFontsGl, FontsOfTheFontListDrawWithTheirOwnGlyphs) {
  // Which columns of rows [y0, y1) hold ink.
  const auto ink_columns = [](const gpu::TextureReadback& image, std::uint32_t y0, std::uint32_t y1) {
    // Flattens a line of text to one flag per column, a profile that depends on letter shapes and
    // advances but not on the row the line stands in.
    std::vector<bool> columns(width, false);
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        if (pixel_at(image, x, y).r < 160) columns[x] = true;
      }
    }
    return columns;
  };
  const std::string word = "Mammoth Wall";
  add_text(word, 24.0f, 4.0f, 30.0f);
  const std::vector<std::string> others{"times", "source-code-pro", "comic-sans-ms"};
  // Baselines at 70, 110 and 150, below Roboto's at 30, with the same left edge so that the
  // columns can be compared.
  for (std::size_t i = 0; i < others.size(); ++i) add_text(word, 24.0f, 4.0f, 70.0f + 40.0f * float(i), false, others[i]);
  // Roboto is not in the list because the start-up load already brought it in.
  const auto items = prepare_when_loaded(others);
  ASSERT_EQ(items.size(), 4u);
  const auto image = draw(items, [](gpu::RenderPass&) {});
  const auto roboto = ink_columns(image, 8, 36);
  EXPECT_GT(std::count(roboto.begin(), roboto.end(), true), 100);
  for (std::size_t i = 0; i < others.size(); ++i) {
    // Each band starts 22 rows above its baseline, as Roboto's does (30 - 22 = 8): 48, 88 and 128.
    // The last one ends at 156, inside the 160 rows.
    const auto top = static_cast<std::uint32_t>(48 + 40 * i);
    const auto other = ink_columns(image, top, top + 28);
    EXPECT_GT(std::count(other.begin(), other.end(), true), 60) << others[i];
    // Counts the columns inked in one profile but not in the other. A font that fell back to
    // Roboto would give the same profile and a count near 0.
    std::size_t differing = 0;
    for (std::uint32_t x = 0; x < width; ++x) differing += roboto[x] != other[x] ? 1 : 0;
    EXPECT_GT(differing, 12u) << others[i] << " draws Roboto's letters";
  }
}

}  // namespace
