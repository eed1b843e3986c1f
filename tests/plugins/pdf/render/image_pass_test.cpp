// The image pass's textures (premultiplied, CPU box mips, halved to fit the device), its quad uniforms and
// its pipeline, on the null device.

#include "render/image_pass.hpp"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/gpu/null.hpp"

namespace quillmere::plugins::pdf {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Checks how decoded pixels become texture levels and how a placed quad becomes its uniform
// record, first through plain functions and then through ImagePass on a device that records calls
// and writes. Most source images are one solid colour, which averaging leaves unchanged, so
// expected bytes can be worked out by hand. The recording tests clear the device first, because
// the fixture has already created the pass on it, and then read back what a single call produced.
DecodedImage solid_image(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  for (std::uint32_t i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
  return image;
}

// Each side is halved rounding down, but never below 1, until both are 1: 5 × 3 gives 2 × 1 and
// then 1 × 1, while a row of 8 keeps its height of 1 throughout.
TEST(ImageTextureLevels, ChainsRunDownToOneTexel) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  };
  const Case cases[] = {
      {"one texel", 1, 1, {{1, 1}}},
      {"odd sides", 5, 3, {{5, 3}, {2, 1}, {1, 1}}},
      {"a row", 8, 1, {{8, 1}, {4, 1}, {2, 1}, {1, 1}}},
      {"zero width is one", 0, 2, {{1, 2}, {1, 1}}},
  };
  for (const Case& c : cases) {
    // The pixels are built for a width of at least 1, while image_level_count below receives the
    // raw 0. Both must agree that a zero side counts as one texel, giving two levels for 0 × 2.
    const auto levels = image_texture_levels(solid_image(std::max(c.width, 1u), c.height, {1, 2, 3, 255}), 8192);
    ASSERT_TRUE(levels) << c.name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (const RgbaLevel& level : *levels) sizes.emplace_back(level.width, level.height);
    EXPECT_EQ(c.sizes, sizes) << c.name;
    EXPECT_EQ(c.sizes.size(), image_level_count(c.width, c.height)) << c.name;
  }
}

// Colour is multiplied by alpha over 255 and cut to a whole number: 200 × 128 / 255 is 100.39,
// stored as 100. Alpha itself is kept, so zero alpha clears the colour and 255 leaves it as it
// was.
TEST(ImageTextureLevels, PremultipliesWithTruncation) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> straight;
    std::array<std::uint8_t, 4> premultiplied;
  };
  const Case cases[] = {
      {"half alpha", {200, 100, 50, 128}, {100, 50, 25, 128}},
      {"transparent", {255, 40, 7, 0}, {0, 0, 0, 0}},
      {"opaque", {200, 100, 50, 255}, {200, 100, 50, 255}},
  };
  for (const Case& c : cases) {
    const auto levels = image_texture_levels(solid_image(1, 1, c.straight), 8192);
    ASSERT_TRUE(levels) << c.name;
    EXPECT_EQ((std::vector<std::uint8_t>(c.premultiplied.begin(), c.premultiplied.end())), levels->front().pixels)
        << c.name;
  }
}

TEST(ImageTextureLevels, OddSidesAverageTheirLastColumnWithItself) {
  // 5 × 3, each texel's red its column × 10 + row: column 4 and row 2 never reach level 1.
  DecodedImage image;
  image.width = 5;
  image.height = 3;
  for (std::uint8_t y = 0; y < 3; ++y) {
    // Alpha is 255, so premultiplying leaves red unchanged and the values below come from
    // averaging alone. The largest red, 4 × 10 + 2, fits easily in a byte.
    for (std::uint8_t x = 0; x < 5; ++x) image.pixels.insert(image.pixels.end(), {std::uint8_t(x * 10 + y), 0, 0, 255});
  }
  const auto levels = image_texture_levels(image, 8192);
  ASSERT_TRUE(levels);
  ASSERT_EQ(3u, levels->size());
  const RgbaLevel& half = (*levels)[1];
  // (0 + 10 + 1 + 11) / 4 = 5 and (20 + 30 + 21 + 31) / 4 = 25, both truncated.
  EXPECT_EQ(5, half.pixels[0]);
  // Four bytes per texel, so index 4 is the red of the second texel.
  EXPECT_EQ(25, half.pixels[4]);
  // Level 2 is one texel wide and tall: it averages the two texels of level 1 column with itself.
  EXPECT_EQ((5 + 25 + 5 + 25) >> 2, (*levels)[2].pixels[0]);
}

TEST(ImageTextureLevels, AnImageLargerThanTheDeviceIsHalvedUntilItFits) {
  // With a limit of 16, a width of 40 needs two halvings, as 20 is still too wide. The height is
  // halved along with it, 9 to 4 to 2, even though it already fitted.
  const auto levels = image_texture_levels(solid_image(40, 9, {10, 20, 30, 255}), 16);
  ASSERT_TRUE(levels);
  EXPECT_EQ(10u, levels->front().width) << "40 → 20 → 10";
  EXPECT_EQ(2u, levels->front().height);
  // The chain is counted from the reduced size, not the original: 10 × 2, 5 × 1, 2 × 1 and 1 × 1
  // make four levels.
  EXPECT_EQ(image_level_count(10, 2), levels->size());
  EXPECT_EQ(10, levels->front().pixels[0]) << "a solid colour stays that colour";
}

TEST(ImageTextureLevels, BytesShortOfThePixelsGiveNoTexture) {
  DecodedImage image = solid_image(4, 4, {1, 1, 1, 255});
  // 4 × 4 texels need 64 bytes and 63 are left. One missing byte is enough to refuse the texture,
  // where building it would read past the end.
  image.pixels.resize(image.pixels.size() - 1);
  EXPECT_FALSE(image_texture_levels(image, 8192));
  EXPECT_FALSE(image_texture_levels(DecodedImage{{}, 0, 0}, 8192)) << "a 0 × 0 image still reads one texel";
}

TEST(ImageUniformRecord, CarriesTheWorldAffineTheClipAndTheEdgeFlag) {
  ImageQuad quad;
  quad.quad_size = {8, 4};
  quad.edge_aa = 1;
  // Maps (x, y) to (2x + 10, 3y + 20); the record stores the two columns and the translation as
  // separate pairs.
  const Affine2x3 world{2, 0, 0, 3, 10, 20};
  const ImageUniform plain = image_uniform(quad, world, std::nullopt);
  EXPECT_EQ((std::array<float, 2>{2, 0}), plain.affine_ab);
  EXPECT_EQ((std::array<float, 2>{0, 3}), plain.affine_cd);
  EXPECT_EQ((std::array<float, 2>{10, 20}), plain.affine_t);
  EXPECT_EQ((std::array<float, 2>{8, 4}), plain.quad_size);
  EXPECT_EQ(0.0f, plain.clip_on);
  EXPECT_EQ(1.0f, plain.aa_edges);

  // Corner (1, 1) lands on (12, 23), which becomes the origin. (5, 1) lands on (20, 23), giving
  // the first edge (8, 0), and (1, 3) lands on (12, 29), giving the second edge (0, 6).
  ClipQuad clip{{Point2f{1, 1}, Point2f{5, 1}, Point2f{5, 3}, Point2f{1, 3}}};
  // Filled by placed_clip with the box around the placed corners, minimum first and then maximum.
  std::array<float, 4> bounds{};
  const ClipParallelogram placed = placed_clip(clip, world, bounds);
  EXPECT_EQ((std::array<float, 2>{12, 23}), placed.origin);
  EXPECT_EQ((std::array<float, 2>{8, 0}), placed.edge1);
  EXPECT_EQ((std::array<float, 2>{0, 6}), placed.edge2);
  EXPECT_EQ((std::array<float, 4>{12, 23, 20, 29}), bounds);
  const ImageUniform clipped = image_uniform(quad, world, placed);
  EXPECT_EQ(1.0f, clipped.clip_on);
  EXPECT_EQ(placed.edge2, clipped.clip_e2);
}

class ImagePassNull : public ::testing::Test {
 protected:
  // The caller supplies the camera layout, so the fixture makes one. A failed assertion here keeps
  // the test body from running, which is why the tests use pass_ without checking it.
  void SetUp() override {
    auto layout = device_.create_bind_group_layout(
        {"camera_layout", {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BindingType::uniform_buffer}}});
    ASSERT_TRUE(layout);
    auto pass = ImagePass::create(device_, *device_.queue(), gpu::TextureFormat::rgba8unorm, 4, *layout);
    ASSERT_TRUE(pass) << pass.error().message;
    pass_ = std::move(*pass);
  }

  // Declared before pass_, so it is destroyed after it and outlives the objects the pass created
  // on it.
  gpu::null::NullDevice device_;
  std::optional<ImagePass> pass_;
};

TEST_F(ImagePassNull, PipelineDrawsWithoutVertexBuffersUnderTheBoardPassState) {
  const auto& descriptor = pass_->pipeline()->descriptor();
  EXPECT_EQ("pdf-image-pipeline", descriptor.label);
  EXPECT_EQ("pdf-image-pipeline-layout", descriptor.layout->label());
  // With no vertex buffers the shader has to produce the quad's corners itself.
  EXPECT_TRUE(descriptor.vertex.buffers.empty());
  EXPECT_EQ("pdf-image-shader", descriptor.vertex.module->label());
  EXPECT_EQ(4u, descriptor.multisample.count);
  ASSERT_TRUE(descriptor.depth_stencil);
  // Images are neither rejected by depth nor allowed to write stencil, so drawing one leaves the
  // stencil contents as they were.
  EXPECT_EQ(gpu::CompareFunction::always, descriptor.depth_stencil->depth_compare);
  EXPECT_EQ(0u, descriptor.depth_stencil->stencil_write_mask);
  ASSERT_TRUE(descriptor.fragment && descriptor.fragment->targets[0].blend);
  // A source factor of one matches the premultiplied texels; using source alpha instead would
  // apply alpha twice and darken translucent images.
  EXPECT_EQ(gpu::BlendFactor::one, descriptor.fragment->targets[0].blend->color.src_factor);
  EXPECT_EQ(gpu::BlendFactor::one_minus_src_alpha, descriptor.fragment->targets[0].blend->color.dst_factor);
  // The sampler filters linearly, which WebGPU allows only on a binding declared filterable.
  EXPECT_EQ(gpu::TextureSampleType::float_filterable, pass_->bind_group_layout()->entry(1)->sample_type);
  const auto& sampler = pass_->sampler()->descriptor();
  EXPECT_EQ("pdf-image-sampler", sampler.label);
  EXPECT_EQ(gpu::FilterMode::linear, sampler.mipmap_filter);
  // Clamping keeps texels from the opposite side from bleeding into the border.
  EXPECT_EQ(gpu::AddressMode::clamp_to_edge, sampler.address_mode_u);
}

TEST_F(ImagePassNull, TextureUploadsEveryLevel) {
  // Drops what SetUp recorded, so that the first write below belongs to this texture.
  device_.clear();
  auto view = ImagePass::create_image_texture(device_, *device_.queue(), solid_image(5, 3, {200, 100, 50, 128}));
  ASSERT_TRUE(view) << view.error().message;
  EXPECT_THAT(device_.calls(), Contains(HasSubstr("create_texture pdf-image-texture 5x3x1 rgba8unorm mips=3")));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> written;
  for (const auto& write : device_.writes()) written.emplace_back(write.size.width, write.size.height);
  EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{5, 3}, {2, 1}, {1, 1}}), written);
  // 100 instead of 200: the bytes are already premultiplied when they are uploaded.
  EXPECT_EQ(100, static_cast<int>(device_.writes().front().data[0]));
}

TEST_F(ImagePassNull, QuadStartsWithItsPageSpaceAffineAndNoClip) {
  device_.clear();
  const Affine2x3 affine{1, 0, 0, 1, 30, 40};
  auto quad = pass_->create_image_quad(device_, pass_->background_view(), affine, {100, 50}, std::nullopt);
  ASSERT_TRUE(quad) << quad.error().message;
  EXPECT_EQ("pdf-image-bind-group", quad->bind_group->label());
  EXPECT_EQ(64u, quad->uniform->size());
  // back() on an empty list is undefined, so this has to stop the test before the copy.
  ASSERT_FALSE(device_.writes().empty());
  ImageUniform initial;
  // The last write is the quad's uniform. Its recorded bytes are copied into a real ImageUniform,
  // which avoids reading a byte buffer through a struct pointer.
  std::memcpy(&initial, device_.writes().back().data.data(), sizeof(initial));
  EXPECT_EQ((std::array<float, 2>{30, 40}), initial.affine_t);
  EXPECT_EQ((std::array<float, 2>{100, 50}), initial.quad_size);
  EXPECT_EQ(0.0f, initial.clip_on);
  EXPECT_EQ(0.0f, initial.aa_edges);
  EXPECT_FALSE(quad->clip_bounds);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
