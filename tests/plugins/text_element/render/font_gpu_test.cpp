/*
 * Checks what the renderer creates on the GPU when a font's atlas arrives. An SDF atlas becomes a
 * texture with its sampler, vertex buffer and bind group; a vector atlas becomes a grid texture
 * plus glyph, curve and grid data, held in textures or, in storage mode, in buffers. The two kinds
 * meet in the SDF font's size ratio, which stays at 1 until usable metrics from both are there.
 * Each atlas goes into the font store before its GPU objects are made, and the null device's
 * record shows the result.
 */
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "null_renderer.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using kavelo::testing::NullTextRenderer;
using text::FontStyle;

const FontKey regular{"roboto", FontStyle::Regular};

// One byte per texel. Ascent and descent add up to 50, which keeps the ratio sums below simple.
text::SdfAtlas sdf_atlas(std::uint32_t width, std::uint32_t height) {
  text::SdfAtlas atlas;
  atlas.width = width;
  atlas.height = height;
  atlas.texture.assign(std::size_t{width} * height, 7);
  atlas.cap_height = 30.0f;
  atlas.ascent = 40.0f;
  atlas.descent = 10.0f;
  return atlas;
}

// The 12 curve floats make 48 bytes, and each grid cell takes 4 bytes. The grid always matches its
// metadata here; a test that wants a mismatch changes it afterwards.
text::VectorAtlas vector_atlas(std::uint32_t glyphs, std::uint32_t grid_width, std::uint32_t grid_height = 2) {
  text::VectorAtlas atlas;
  atlas.meta.units_per_em = 2048;
  atlas.meta.line_metrics.ascender = 1900.0f;
  atlas.meta.grid_width = grid_width;
  atlas.meta.grid_height = grid_height;
  atlas.glyphs.resize(glyphs);
  atlas.grid_infos.resize(glyphs);
  atlas.curves.assign(12, 0.5f);
  atlas.grid.assign(std::size_t{grid_width} * grid_height * 4, 1);
  return atlas;
}

struct Fonts : NullTextRenderer {
  explicit Fonts(bool storage = false) : NullTextRenderer(storage) {
    EXPECT_TRUE(renderer.set_up(state));
    // Drops what set-up recorded, so the counts in the tests concern the font alone.
    device->clear();
  }
  // Finds the first write with the label, or null. The pointer leads into the device's own record,
  // so use it before that record changes.
  const gpu::null::RecordedWrite* write_of(std::string_view label) const {
    for (const auto& write : device->writes()) {
      if (write.label == label) return &write;
    }
    return nullptr;
  }
  // The mutable borrow of the store ends with its own statement, so it is released before the
  // renderer runs.
  gpu::Result<void> add_sdf(const text::SdfAtlas& atlas) {
    renderer.font_store().borrow_mut()->store_sdf_atlas(regular.font_id, regular.style, atlas);
    return renderer.create_sdf_font_gpu(regular, atlas, *device, *device->queue());
  }
  gpu::Result<void> add_vector(const text::VectorAtlas& atlas) {
    renderer.font_store().borrow_mut()->store_vector_atlas(regular.font_id, regular.style, atlas);
    return renderer.create_vector_font_gpu(regular, atlas, *device, *device->queue());
  }
  // Throws if the SDF font has not been made, so add_sdf comes first.
  float ratio() const { return renderer.sdf()->fonts.at(regular).size_ratio; }
};

TEST(SdfFontGpu, AtlasBecomesAnR8TextureWrittenRowByRow) {
  kavelo::testing::LogCapture log("info");
  Fonts f;
  ASSERT_TRUE(f.add_sdf(sdf_atlas(1024, 512)));
  const auto& font = f.renderer.sdf()->fonts.at(regular);
  EXPECT_EQ(font.texture->label(), "sdf-font-texture-roboto-Regular");
  EXPECT_EQ(font.texture->format(), gpu::TextureFormat::r8unorm);
  EXPECT_EQ(font.texture->width(), 1024u);
  EXPECT_EQ(font.texture->height(), 512u);
  const auto* write = f.write_of("sdf-font-texture-roboto-Regular");
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(write->layout.bytes_per_row, 1024u);
  EXPECT_EQ(write->data.size(), 1024u * 512u);
  // 1024 vertices of 56 bytes each.
  EXPECT_EQ(font.vertex_buffer->size(), 57344u);
  EXPECT_EQ(font.vertex_capacity, 1024u);
  EXPECT_EQ(font.sampler->descriptor().mag_filter, gpu::FilterMode::linear);
  EXPECT_EQ(font.bind_group->label(), "sdf-bind-group-roboto-Regular");
  EXPECT_TRUE(f.renderer.sdf()->dirty);
  EXPECT_THAT(log.lines(), ::testing::Contains(
                               "info quillmere_plugin_text_element::sdf_renderer: SdfTextRenderer - font loaded: "
                               "roboto Regular"));
  EXPECT_EQ(f.device->count_calls("create_texture sdf-font-texture-roboto-Regular"), 1u);
  // The texture count below stays at 1 because a key that is already loaded is left as it is.
  ASSERT_TRUE(f.add_sdf(sdf_atlas(1024, 512)));  // a second load of the key changes nothing
  EXPECT_EQ(f.device->count_calls("create_texture sdf-font-texture-roboto-Regular"), 1u);
}

TEST(SdfFontGpu, SizeRatioWaitsForTheVectorAtlas) {
  Fonts f;
  ASSERT_TRUE(f.add_sdf(sdf_atlas(64, 64)));
  // With no vector glyphs to match in height, 1 leaves the SDF glyphs at their own size.
  EXPECT_EQ(f.ratio(), 1.0f);
  // Loading the vector atlas updates the SDF font that already exists, to about 0.696.
  ASSERT_TRUE(f.add_vector(vector_atlas(4, 64)));
  // (30 / 50) · ((1900 / 2048) / (40 / 50))
  EXPECT_NEAR(f.ratio(), 0.6f * (1900.0f / 2048.0f) / 0.8f, 1e-6f);
}

TEST(SdfFontGpu, UnusableMetricsLeaveTheRatioAtOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float ascent, descent, ascender;
    std::uint16_t units_per_em;
  };
  // Each case breaks one step of the formula: a zero line height or zero units per em would divide
  // by zero, a zero ascender would shrink glyphs to nothing, and an ascent of -40 would make the
  // ratio negative. NaN and infinity would spread into the result.
  for (const Case c : {Case{0, 0, 1900, 2048}, Case{40, 10, 0, 2048}, Case{40, 10, 1900, 0}, Case{-40, 10, 1900, 2048},
                       Case{nan, 10, 1900, 2048}, Case{40, 10, std::numeric_limits<float>::infinity(), 2048}}) {
    // A fresh renderer for each case, since a second load of the same key would be ignored and
    // keep the first metrics.
    Fonts f;
    auto sdf = sdf_atlas(16, 16);
    sdf.ascent = c.ascent;
    sdf.descent = c.descent;
    auto vector = vector_atlas(1, 64);
    vector.meta.line_metrics.ascender = c.ascender;
    vector.meta.units_per_em = c.units_per_em;
    ASSERT_TRUE(f.add_sdf(sdf));
    ASSERT_TRUE(f.add_vector(vector));
    EXPECT_EQ(f.ratio(), 1.0f) << c.ascent << " " << c.ascender << " " << c.units_per_em;
  }
}

// The rows expected are the glyphs divided by 2048, rounded up, and at least 1.
struct GlyphRows {
  std::uint32_t glyphs;
  std::uint32_t rows;
};

class VectorGlyphTexture : public ::testing::TestWithParam<GlyphRows> {};

TEST_P(VectorGlyphTexture, OneGlyphPerTexelInWholeRows) {
  Fonts f;
  ASSERT_TRUE(f.add_vector(vector_atlas(GetParam().glyphs, 64)));
  const auto& geometry = f.renderer.vector()->fonts.at(regular).geometry;
  EXPECT_EQ(geometry.textures[0]->label(), "vector-text-glyph-tex");
  EXPECT_EQ(geometry.textures[0]->format(), gpu::TextureFormat::rgba32sint);
  EXPECT_EQ(geometry.textures[0]->width(), 2048u);
  EXPECT_EQ(geometry.textures[0]->height(), GetParam().rows);
  EXPECT_EQ(geometry.textures[2]->format(), gpu::TextureFormat::rgba32uint);
  EXPECT_EQ(geometry.textures[1]->label(), "vector-text-curve-tex");
  // Four 32-bit integers make a texel of 16 bytes.
  EXPECT_EQ(f.write_of("vector-text-glyph-tex")->layout.bytes_per_row, 2048u * 16u);
}

// No glyphs still give one row, 2048 fill one exactly, and 5000 lie between two rows (4096) and
// three (6144).
INSTANTIATE_TEST_SUITE_P(Counts, VectorGlyphTexture,
                         ::testing::Values(GlyphRows{0, 1}, GlyphRows{2048, 1}, GlyphRows{5000, 3}));

TEST(VectorFontGpu, GridRowsArePaddedToMultiplesOf256Bytes) {
  {
    Fonts f;
    auto atlas = vector_atlas(1, 64, 3);
    for (std::size_t i = 0; i < atlas.grid.size(); ++i) atlas.grid[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(f.add_vector(atlas));
    const auto* write = f.write_of("vector-text-grid-texture-roboto-Regular");
    ASSERT_NE(write, nullptr);
    // 64 cells x 4 bytes are already 256, so no padding is needed and the data keeps its size.
    EXPECT_EQ(write->layout.bytes_per_row, 256u);
    EXPECT_EQ(write->data.size(), atlas.grid.size());  // the atlas bytes as they are
    EXPECT_EQ(f.renderer.vector()->fonts.at(regular).grid_texture->format(), gpu::TextureFormat::rgba8uint);
  }
  Fonts f;
  auto atlas = vector_atlas(1, 100, 2);
  // The values run from 1 to 251 and are never 0, so a zero byte in the upload can only be
  // padding.
  for (std::size_t i = 0; i < atlas.grid.size(); ++i) atlas.grid[i] = static_cast<std::uint8_t>(i % 251 + 1);
  ASSERT_TRUE(f.add_vector(atlas));
  const auto* write = f.write_of("vector-text-grid-texture-roboto-Regular");
  ASSERT_NE(write, nullptr);
  // 100 cells x 4 bytes = 400, rounded up to 512; two such rows make 1024 bytes.
  EXPECT_EQ(write->layout.bytes_per_row, 512u);
  ASSERT_EQ(write->data.size(), 1024u);
  // Row 1 starts at byte 512 with the atlas's byte 400; the padding between is zero.
  EXPECT_EQ(std::to_integer<int>(write->data[512]), atlas.grid[400]);
  // Byte 450 lies between the end of row 0's data at 400 and the start of row 1 at 512.
  EXPECT_EQ(std::to_integer<int>(write->data[450]), 0);
}

TEST(VectorFontGpu, StorageModeMakesLabelledBuffersAndAnInstanceBuffer) {
  Fonts f(/*storage=*/true);
  ASSERT_TRUE(f.add_vector(vector_atlas(3, 64)));
  // 3 glyphs x 16 bytes. The curves come to the same 48 bytes by another route, 12 floats x 4, and
  // the grid infos are again 3 x 16.
  EXPECT_EQ(f.device->count_calls("create_buffer vector-text-glyph-buffer-roboto-Regular size=48"), 1u);
  EXPECT_EQ(f.device->count_calls("create_buffer vector-text-curve-buffer-roboto-Regular size=48"), 1u);
  EXPECT_EQ(f.device->count_calls("create_buffer vector-text-grid-info-buffer-roboto-Regular size=48"), 1u);
  EXPECT_EQ(f.device->count_calls("create_buffer vector-text-instance-buffer-roboto-Regular size=12288"), 1u);
  EXPECT_EQ(f.device->count_calls("create_texture"), 1u);  // the grid only
  EXPECT_EQ(f.device->count_calls("create_bind_group vector-text-bind-group-roboto-Regular"), 1u);
  EXPECT_TRUE(f.renderer.vector()->dirty);
}

TEST(VectorFontGpu, AGridShorterThanItsMetadataIsRefused) {
  Fonts f;
  auto atlas = vector_atlas(1, 64, 4);
  // The metadata asks for 64 x 4 cells x 4 bytes = 1024 bytes, and 256 are left, one row's worth.
  atlas.grid.resize(64 * 4);
  EXPECT_FALSE(f.add_vector(atlas));
  // A refused atlas leaves no entry behind, so no half-made font can be found under the key.
  EXPECT_TRUE(f.renderer.vector()->fonts.empty());
}

}  // namespace
