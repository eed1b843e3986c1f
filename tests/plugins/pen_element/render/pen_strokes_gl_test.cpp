// Pen strokes drawn on headless GL: straight and curved strokes, thin and thick, at three zooms, against a
// golden picture, with probes of the stroke colour and of the anti-aliased fringe outside the cell grid;
// and the stroke program's uniform block laid out as the 64-byte record.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"
#include "quillmere/plugins/pen_element/render/pen_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "support/gpu_context.hpp"

namespace quillmere::plugins::pen_element {
namespace {

using core::StrokeHandle;
using core::Vec2;
using kavelo::test::pixel_at;
using kavelo::test::Rgba8;

// Draws pen strokes with real GL into 128 by 128 pictures and compares pixels with a golden sheet
// or with expected colours. The fixture sets up the device, then the GPU state, then the renderer,
// and its render step runs prepare, stroke draw, preview draw, submit and readback for one camera.
// Strokes added to the world are remembered, so one scene can be rendered under several cameras.
// The last test leaves the renderer aside and links the shader sources itself, to compare the
// uniform block's layout with the C++ record.
constexpr std::uint32_t tile = 128;

// The tolerance is inclusive and applies to each colour channel on its own: with 2, a red of 228
// matches 230 and 227 does not. Alpha is not compared.
bool close_to(Rgba8 a, Rgba8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// World, entity list and renderer are shared by the helpers: add fills the first two, and render
// hands the whole list to prepare on each call.
class PenStrokesGl : public kavelo::test::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so without this check
    // the lines below would go on without a usable device.
    if (HasFatalFailure()) return;
    state_ = renderer::headless_gpu_state(device_);
    context_gpu_.attach_gpu(state_);
    renderer_.emplace();
    renderer_->init(state_);
    ASSERT_TRUE(renderer_->initialised()) << "the programs compile and link";
  }
  void TearDown() override {
    // The renderer goes first, so that its GPU objects are released while the device still exists.
    renderer_.reset();
    GlDeviceTest::TearDown();
  }

  // The transform is the identity, so the points given here are world coordinates. The box is
  // computed from the finished geometry, which is why thickness and handles are set before it.
  // Without the entry in the list, render would not prepare the stroke.
  core::Entity add(std::vector<Vec2> points, float thickness, utils::Color color,
                   std::optional<std::vector<StrokeHandle>> handles = std::nullopt) {
    pen::PenGeometry geometry;
    geometry.points = std::move(points);
    geometry.handles = std::move(handles);
    geometry.thickness = thickness;
    geometry.color = color;
    const core::Entity entity = world_.spawn();
    EXPECT_TRUE(world_.insert_component(entity, core::stroke_local_bounds(geometry)));
    EXPECT_TRUE(world_.insert_component(entity, geometry));
    EXPECT_TRUE(world_.insert_component(entity, core::Transform{}));
    entities_.push_back(entity);
    return entity;
  }

  // The four strokes of the picture: straight and curved, 1 and 12 wide.
  void add_scene() {
    add({{-40, -22}, {40, -22}}, 1.0f, {0.1f, 0.2f, 0.8f, 1.0f});
    add({{-40, -10}, {40, -10}}, 12.0f, {0.9f, 0.1f, 0.1f, 1.0f});
    add({{-40, 10}, {0, 20}, {40, 10}}, 1.0f, {0.1f, 0.6f, 0.2f, 1.0f},
        std::vector<StrokeHandle>{{std::nullopt, Vec2{15, 10}}, {Vec2{-15, 0}, Vec2{15, 0}}, {Vec2{-15, 10}, std::nullopt}});
    // The only stroke of the scene that is not opaque, so the golden also covers blending with the
    // white background.
    add({{-40, 30}, {0, 48}, {40, 30}}, 12.0f, {0.0f, 0.0f, 0.0f, 0.8f},
        std::vector<StrokeHandle>{{std::nullopt, Vec2{12, 14}}, {Vec2{-18, 0}, Vec2{18, 0}}, {Vec2{-12, 14}, std::nullopt}});
  }

  // Each call makes its own target and depth-stencil texture in the camera's size, so nothing
  // drawn for one camera shows in the next picture. With a null interaction there is no preview
  // state to draw, and only the strokes appear.
  gpu::TextureReadback render(const renderer::Camera& camera, core::InteractionState* interaction = nullptr) {
    renderer::FrameContext frame;
    frame.gpu = &state_;
    frame.camera = camera;
    frame.interaction = interaction;
    std::vector<renderer::DrawItem> items;
    renderer_->prepare(world_, entities_, frame, items);
    const auto width = static_cast<std::uint32_t>(camera.width);
    const auto height = static_cast<std::uint32_t>(camera.height);
    auto target = make_target(width, height, gpu::TextureFormat::rgba8unorm);
    auto depth = renderer::create_depth_stencil_texture(*device_, width, height, 1);
    EXPECT_TRUE(depth);
    auto encoder = device_->create_command_encoder("pen_strokes_gl");
    {
      // The inner block closes the pass and ends its lifetime before the encoder is submitted.
      auto pass = encoder->begin_render_pass(white_pass("board_pass", *target, *depth->texture));
      renderer::DrawContext draw_context;
      draw_context.pass = &pass;
      draw_context.camera = camera;
      draw_context.width = width;
      draw_context.height = height;
      draw_context.interaction = interaction;
      renderer::DrawGroup group;
      group.items = items;
      group.renderer = renderer_->name();
      renderer_->draw(context_gpu_, group, draw_context);
      // Comes after the strokes in the same pass, so the preview is recorded on top of them.
      renderer_->draw_preview(context_gpu_, draw_context);
      pass.end();
    }
    submit(*encoder);
    return read(target);
  }

  // The point (x, y) falls on the tile's centre, and y grows downwards: screen = 64 + (world −
  // centre) · zoom. With centre (38, −16) and zoom 8, world (30, −22) is at 64 − 64 = 0 and 64 −
  // 48 = 16.
  static renderer::Camera tile_camera(float x, float y, float zoom) {
    return renderer::Camera{static_cast<float>(tile), static_cast<float>(tile), x, y, zoom};
  }

  renderer::GpuState state_;
  renderer::HeadlessRenderContext context_gpu_;
  // Optional because it is built only once the device is ready and must be destroyed before the
  // device is torn down.
  std::optional<PenElementRenderer> renderer_;
  core::WorldContext world_;
  std::vector<core::Entity> entities_;
};

TEST_F(PenStrokesGl, StrokesAtThreeZoomsMatchTheGolden) {
  add_scene();
  // Tiles: zoom 1 over the whole scene, zoom 0.5, zoom 8 on the straight strokes' right ends, zoom 2 on
  // the curves.
  const renderer::Camera cameras[4] = {tile_camera(0, 0, 1.0f), tile_camera(0, 0, 0.5f), tile_camera(38, -16, 8.0f),
                                       tile_camera(0, 24, 2.0f)};
  kavelo::test::RgbaImage sheet;
  sheet.width = 2 * tile;
  sheet.height = 2 * tile;
  sheet.pixels.assign(std::size_t{sheet.width} * sheet.height * 4, 0);
  for (int t = 0; t < 4; ++t) {
    const auto picture = render(cameras[t]);
    // The copy below takes 128 pixels from each row, so a picture of another width must stop the
    // test first.
    ASSERT_EQ(picture.width, tile);
    // Tiles fill the sheet row by row: t = 1 starts at (128, 0), t = 2 at (0, 128) and t = 3 at
    // (128, 128).
    const std::uint32_t left = (t % 2) * tile;
    const std::uint32_t top = (t / 2) * tile;
    for (std::uint32_t row = 0; row < tile; ++row) {
      // Copied row by row because the two strides differ: a sheet row is 256 pixels long, and a
      // readback row takes bytes_per_row, which may exceed the 512 bytes of its pixels.
      std::memcpy(&sheet.pixels[(std::size_t{top + row} * sheet.width + left) * 4],
                  picture.bytes.data() + std::size_t{row} * picture.bytes_per_row, tile * 4);
    }
  }
  const auto matched = kavelo::test::match_golden(sheet, "pen/strokes.png", 6);
  // The error is read only when the match failed, since a successful result holds none.
  EXPECT_TRUE(matched) << (matched ? "" : matched.error());
}

// Expected bytes are the stroke colours times 255, rounded: 0.9 gives 230, 0.1 gives 26, 0.2 gives
// 51 and 0.8 gives 204. The tolerance of 2 leaves room for rounding on the GPU.
TEST_F(PenStrokesGl, AStrokesCentreHasItsColour) {
  add_scene();
  const auto picture = render(tile_camera(0, 0, 1.0f));
  // (0, −10) is on the centre line of the 12-wide red stroke: screen (64, 54).
  EXPECT_TRUE(close_to(pixel_at(picture, 64, 54), Rgba8{230, 26, 26, 255}, 2)) << pixel_at(picture, 64, 54);
  // The straight thin stroke at zoom 8 is 8 pixels wide: its centre row is solid blue.
  const auto near = render(tile_camera(38, -16, 8.0f));
  // World (30.06, −22) sits at screen column 0, row 64 − 48 = 16.
  EXPECT_TRUE(close_to(pixel_at(near, 0, 16), Rgba8{26, 51, 204, 255}, 2)) << pixel_at(near, 0, 16);
  // This pixel is near world (0, 0). The red stroke ends at y = −10 + 6 = −4 and the thin curve
  // starts at y = 10, so even the fringes stay away and the white must be exact.
  EXPECT_EQ(pixel_at(picture, 64, 64), (Rgba8{255, 255, 255, 255})) << "nothing drawn between the strokes";
}

TEST_F(PenStrokesGl, TheFringeOutsideTheGridIsShadedLikeTheFringeInside) {
  // At zoom 0.5 the thin line's fringe reaches 3.5 units from its centre, beyond the grid's single row
  // (0.9 above the line): the pixels above it read the border row, and match the pixels below.
  add({{-40, -22}, {40, -22}}, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f});
  const auto picture = render(tile_camera(0, 0, 0.5f));
  // Rows 52 and 53 have centres at world y −23 and −21, one unit on either side of the line.
  const Rgba8 above = pixel_at(picture, 64, 52);
  const Rgba8 below = pixel_at(picture, 64, 53);
  // Needed beside the comparison below: if the fringe were missing on both sides, two white pixels
  // would match each other and the test would pass.
  EXPECT_LT(above.r, 250) << above;
  EXPECT_TRUE(close_to(above, below, 2)) << above << " vs " << below;
}

// No stroke is added, so prepare gets an empty list and the blue pixel can come only from the
// preview draw.
TEST_F(PenStrokesGl, ThePreviewShowsWhileDrawing) {
  core::InteractionState interaction;
  pen::StrokePreview preview;
  preview.points = {{-30, 0}, {0, 10}, {30, 0}};
  preview.thickness = 6.0f;
  preview.r = 0.0f;
  preview.g = 0.0f;
  preview.b = 1.0f;
  interaction.set_tool_state(pen::pen_stroke_preview_state, preview);
  const auto picture = render(tile_camera(0, 0, 1.0f), &interaction);
  // (0, 10) is a point of the preview: screen (64, 74).
  EXPECT_TRUE(close_to(pixel_at(picture, 64, 74), Rgba8{0, 0, 255, 255}, 2)) << pixel_at(picture, 64, 74);
}

// The GL offsets of the `StrokeInfo` block members, as the linker placed them.
TEST_F(PenStrokesGl, StrokeInfoBlockIsLaidOutAsTheRecord) {
  const std::string vertex = sdf_vertex_glsl();
  const std::string fragment = sdf_fragment_glsl(SdfShading::highlighter);
  // Uses a non-fatal check because fatal ones need a function returning void, and this one returns
  // the shader. A stage that fails to compile then stops the test at the link check.
  const auto compile = [](GLenum stage, const std::string& text) {
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
  };
  const GLuint program = glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);

  const GLuint block = glGetUniformBlockIndex(program, "StrokeInfo");
  ASSERT_NE(block, GL_INVALID_INDEX);
  GLint size = 0;
  glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  // The block and the record must agree in total size as well as in each offset, or a buffer
  // filled from the record would not match what the shader reads.
  EXPECT_EQ(size, static_cast<GLint>(sizeof(StrokeInfoUniform)));
  struct Member {
    const char* name;
    std::size_t offset;
  };
  // Pairs each GL name, written as block name and member, with the member's offset in the C++
  // record. A member added to the record needs a row here to be checked.
  const Member members[] = {{"StrokeInfo.bbox_min", offsetof(StrokeInfoUniform, bbox_min)},
                            {"StrokeInfo.bbox_max", offsetof(StrokeInfoUniform, bbox_max)},
                            {"StrokeInfo.color", offsetof(StrokeInfoUniform, color)},
                            {"StrokeInfo.thickness", offsetof(StrokeInfoUniform, thickness)},
                            {"StrokeInfo.segment_count", offsetof(StrokeInfoUniform, segment_count)},
                            {"StrokeInfo.grid_origin", offsetof(StrokeInfoUniform, grid_origin)},
                            {"StrokeInfo.cell_size", offsetof(StrokeInfoUniform, cell_size)},
                            {"StrokeInfo.grid_width", offsetof(StrokeInfoUniform, grid_width)},
                            {"StrokeInfo.grid_height", offsetof(StrokeInfoUniform, grid_height)}};
  for (const Member& member : members) {
    // GL reports an unknown or inactive name by this same value, so a misspelt or renamed member
    // fails with its name instead of yielding a meaningless offset.
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &member.name, &index);
    ASSERT_NE(index, GL_INVALID_INDEX) << member.name;
    // Starts at −1, which no member can have, as a failed query left at 0 could pass for a member
    // at the start of the block.
    GLint offset = -1;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    EXPECT_EQ(offset, static_cast<GLint>(member.offset)) << member.name;
  }
  // The shaders are still attached, so these calls only mark them; they are freed when the program
  // is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  glDeleteProgram(program);
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
