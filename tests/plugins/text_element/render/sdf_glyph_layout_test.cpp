// The SDF glyph loop against the plain per-corner formula, bit for bit, over random records: turned and
// unturned, with and without a pivot, at ordinary, tiny, negative, huge and NaN sizes, with a size ratio,
// synthesised bold and transform slots, over texts with line feeds, spaces, missing and far characters,
// three- and four-byte UTF-8 and malformed bytes.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/roboto_font.hpp"
#include "null_renderer.hpp"
#include "quillmere/plugins/text/fonts/font_scale.hpp"
#include "quillmere/plugins/text/layout/utf8_walk.hpp"
#include "random_text_records.hpp"
#include "render/glyph_quads.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using kavelo::testing::NullTextRenderer;
using kavelo::testing::random_text_record;
using kavelo::testing::same_float;
using text::FontStyle;

// Lays out text records with the renderer's SDF glyph loop and with a plain reference, then
// compares the vertices one by one. A test sets up a null renderer, makes the font under this key
// from an atlas, puts records into the SDF half and calls generate_sdf_vertices, which fills the
// font's vertex array and a glyph range for each text that draws something. plain_layout computes
// the same record on its own, and same_vertex does the comparing. The font must be created before
// its entry is touched, and transform slots assigned before the vertices are generated.
const FontKey layout_font{"roboto", FontStyle::Regular};

// Each glyph on its own, straight from the atlas: six corners placed one by one.
std::vector<SdfVertex> plain_layout(const TextDrawRecord& record, const text::SdfAtlas& atlas, float size_ratio,
                                    std::uint32_t slot, float weight) {
  std::vector<SdfVertex> out;
  // The ratio goes into n, so it also scales the line advance before that is rounded: where the
  // unscaled n is 1, the mini atlas gives 11.75 units, and a ratio of 0.8732 makes that 10.26,
  // rounded to 10 instead of 12.
  const float n = text::sdf_units_to_world(atlas, record.font_size) * size_ratio;
  // Zero, NaN and infinite scales give no vertices. Negative and tiny scales go on through the
  // formula, so a negative size yields mirrored boxes, not an empty result.
  if (!std::isfinite(n) || n == 0.0f) return out;
  // The extra line height is added before rounding. With the mini atlas, n = 1 and a line height
  // of 0.75, the sum is 12.5 and std::round takes it away from zero to 13.
  const float line_advance = std::round(n * (atlas.ascent + atlas.descent + atlas.line_gap) + record.line_height);
  // Atlas units to board units along a line: the aspect times the scale, multiplied first.
  const float unit = atlas.aspect * n;
  // Without a pivot the text turns about its own origin.
  const float px = record.has_pivot ? record.pivot[0] : record.origin[0];
  const float py = record.has_pivot ? record.pivot[1] : record.origin[1];
  const float c = std::cos(record.rotation);
  const float s = std::sin(record.rotation);
  // The turn is applied even at rotation zero, because px + (x - px) can round to other bits than
  // x. An infinite origin without a pivot gives infinity minus infinity here, which is NaN and why
  // the comparison lets NaN match NaN.
  const auto corner = [&](float x, float y, float u, float v) {
    SdfVertex vertex;
    vertex.position[0] = px + (x - px) * c - (y - py) * s;
    vertex.position[1] = py + (y - py) * c + (x - px) * s;
    vertex.tex_coord[0] = u;
    vertex.tex_coord[1] = v;
    vertex.scale = n;
    vertex.sdf_border = atlas.iy;
    std::copy(record.color.begin(), record.color.end(), vertex.color);
    vertex.element_id = slot;
    vertex.weight = weight;
    out.push_back(vertex);
  };
  float x = record.origin[0];
  float line_y = record.origin[1];
  for (std::size_t i = 0; i < record.text.size();) {
    // The loop ends only because decode_char consumes at least one byte, for malformed input too.
    const auto [ch, length] = text::decode_char(record.text, i);
    i += length;
    // Spaces are handled before the lookup, so an atlas entry for the space has no effect: at a
    // unit of 0.7 the mini atlas moves the pen by 6 * 0.7 = 4.2, not by 99 * 0.7 = 69.3.
    if (ch == U' ') {
      x += unit * atlas.space_advance;
      continue;
    }
    // Lines are stacked in unturned space; the turn comes later in corner, so the whole block
    // rotates together.
    if (ch == U'\n') {
      line_y += line_advance;
      x = record.origin[0];
      continue;
    }
    const auto found = atlas.chars.find(ch);
    // A character the atlas lacks leaves no box and no gap: the pen stays where it was.
    if (found == atlas.chars.end()) continue;
    const text::SdfGlyph& glyph = found->second;
    const auto& r = glyph.rect;
    // For 'A' in the mini atlas with n = 1 and the pen at 0, left is (1 - 1.3) * 0.7 = -0.21 and
    // right is -0.21 + 8 * 0.7 = 5.39.
    const float left = x + (glyph.bearing_x - atlas.ix) * unit;
    const float right = left + (r[2] - r[0]) * unit;
    const float top = line_y - (atlas.ascent + atlas.iy) * n;
    // The height comes from the atlas row, not from the glyph's rect: B's rect is 13 units tall,
    // yet its box is 14 * n.
    const float bottom = top + atlas.row_height * n;
    // Two triangles sharing the left-top to right-bottom diagonal. Vertices are compared by index,
    // so the order of these six calls is part of what is checked.
    corner(left, bottom, r[0], r[3]);
    corner(right, bottom, r[2], r[3]);
    corner(left, top, r[0], r[1]);
    corner(left, top, r[0], r[1]);
    corner(right, bottom, r[2], r[3]);
    corner(right, top, r[2], r[1]);
    x += unit * glyph.advance_x;
  }
  return out;
}

// Equal bits, or NaN in both.
::testing::AssertionResult same_vertex(const SdfVertex& a, const SdfVertex& b) {
  const float fa[] = {a.position[0], a.position[1], a.tex_coord[0], a.tex_coord[1], a.scale, a.sdf_border,
                      a.color[0],    a.color[1],    a.color[2],     a.color[3],     a.weight};
  const float fb[] = {b.position[0], b.position[1], b.tex_coord[0], b.tex_coord[1], b.scale, b.sdf_border,
                      b.color[0],    b.color[1],    b.color[2],     b.color[3],     b.weight};
  for (std::size_t i = 0; i < std::size(fa); ++i) {
    if (!same_float(fa[i], fb[i])) {
      return ::testing::AssertionFailure() << "float " << i << ": " << fa[i] << " ("
                                           << std::bit_cast<std::uint32_t>(fa[i]) << ") against " << fb[i] << " ("
                                           << std::bit_cast<std::uint32_t>(fb[i]) << ")";
    }
  }
  if (a.element_id != b.element_id) return ::testing::AssertionFailure() << "slot " << a.element_id;
  if (std::bit_cast<std::uint64_t>(a._padding) != 0) return ::testing::AssertionFailure() << "padding not zero";
  return ::testing::AssertionSuccess();
}

// Cap height 10; A and B differ in rect, bearing and advance, the space has an entry of its own that must
// not be used, "Ж", "ё" and "א" lie in the dense table and "中" and "😀" past it.
text::SdfAtlas layout_atlas() {
  text::SdfAtlas atlas;
  // The rects below reach past this 4 by 4 texture; the layout formula takes them as plain numbers
  // and reads no texels.
  atlas.width = atlas.height = 4;
  atlas.texture.assign(16, 0);
  // An aspect other than 1 makes horizontal and vertical scales differ, so using one for the other
  // changes the positions.
  atlas.aspect = 0.7f;
  atlas.cap_height = 10.0f;
  atlas.ascent = 8.5f;
  atlas.descent = 2.25f;
  atlas.line_gap = 1.0f;
  atlas.ix = 1.3f;
  atlas.iy = 2.0f;
  atlas.row_height = 14.0f;
  atlas.space_advance = 6.0f;
  atlas.chars[U'A'] = text::SdfGlyph{{0.0f, 0.0f, 8.0f, 14.0f}, U'A', 1.0f, 10.0f, 0};
  atlas.chars[U'B'] = text::SdfGlyph{{8.0f, 1.0f, 17.5f, 14.0f}, U'B', -2.1f, 12.3f, 0};
  atlas.chars[U'Ж'] = text::SdfGlyph{{3.0f, 7.0f, 9.0f, 21.0f}, U'Ж', 0.5f, 11.0f, 0};
  // No width and no advance: it still yields six vertices, with left equal to right, and the next
  // glyph starts at the same pen position.
  atlas.chars[U'ё'] = text::SdfGlyph{{30.0f, 0.0f, 30.0f, 14.0f}, U'ё', 0.0f, 0.0f, 0};
  atlas.chars[U' '] = text::SdfGlyph{{0.0f, 0.0f, 8.0f, 14.0f}, U' ', 0.0f, 99.0f, 0};
  atlas.chars[U'א'] = text::SdfGlyph{{5.0f, 1.0f, 12.0f, 15.0f}, U'א', 0.25f, 9.0f, 0};  // two bytes, past Cyrillic
  atlas.chars[U'中'] = text::SdfGlyph{{1.0f, 2.0f, 13.0f, 16.0f}, U'中', 1.0f, 14.0f, 0};
  atlas.chars[U'😀'] = text::SdfGlyph{{2.0f, 3.0f, 18.0f, 19.0f}, U'😀', 3.0f, 16.0f, 0};
  return atlas;
}

// One atlas and size ratio to run the comparison with. The name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
struct LayoutCase {
  const char* name;
  bool roboto;
  float size_ratio;
};

class SdfLayoutAgainstPlainFormula : public ::testing::TestWithParam<LayoutCase> {};

// Lays out 600 random texts in one call, then walks the records in the container's own order and
// expects their ranges to follow one another without gaps in that order.
TEST_P(SdfLayoutAgainstPlainFormula, EveryVertexHasTheSameBits) {
  text::SdfAtlas atlas;
  if (GetParam().roboto) {
    kavelo::testing::RobotoFont roboto(KAVELO_ASSET_BASE_DIR);
    ASSERT_TRUE(roboto.sdf.contains(FontStyle::Regular)) << roboto.error;
    // The atlas is copied, since the loaded font goes out of scope at the end of this block.
    atlas = roboto.sdf.at(FontStyle::Regular);
  } else {
    atlas = layout_atlas();
  }
  NullTextRenderer r;
  ASSERT_TRUE(r.renderer.set_up(r.state));
  ASSERT_TRUE(r.renderer.create_sdf_font_gpu(layout_font, atlas, *r.device, *r.device->queue()));
  SdfTextRenderer& half = *r.renderer.sdf();
  // Set after the font is created, because at() throws while there is no entry, and before the
  // vertices are generated.
  half.fonts.at(layout_font).size_ratio = GetParam().size_ratio;

  // Pieces are joined freely, so broken ones can complete each other: "\xF0\x9F\x98" followed by
  // "\x80" is a whole "😀".
  const std::vector<std::string> pieces = {"A",  "B",  " ",  "a",  "z",      "7",      ",",       "Ж",
                                           "ж",  "П",  "ё",  "\n", "~",      "中",     "😀",      "€", "א",
                                           "\xFF", "\x80", "\xD0", "\xC1\x81", "\xE2\x82", "\xF0\x9F\x98"};
  // The generator's sequence is fixed by the standard, so a fixed seed gives the same texts on
  // each run.
  std::mt19937 random(47);

  constexpr std::uint32_t texts = 600;
  std::vector<core::Entity> entities;
  for (std::uint32_t i = 1; i <= texts; ++i) {
    const core::Entity entity{i, 1};
    // Every seventh text has no transform slot.
    if (i % 7 != 0) entities.push_back(entity);
    TextDrawRecord record = random_text_record(random, i, entity, pieces, 41, 4.0f);
    record.bold = random() % 5 == 0;
    // The alpha differs from record to record, so vertices written with another record's colour
    // fail the comparison.
    record.color = {0.1f, 0.2f, 0.3f, static_cast<float>(i) / texts};
    half.records.emplace(entity, std::move(record));
  }
  assign_transform_slots(half.gpu.transforms, entities);

  generate_sdf_vertices(half, *r.renderer.font_store().borrow());

  const auto& vertices = half.fonts.at(layout_font).vertices;
  std::size_t start = 0;
  std::size_t drawn = 0;
  for (const auto& [entity, record] : half.records) {
    SCOPED_TRACE(testing::Message() << "text " << entity.index << " \"" << record.text << "\" size "
                                    << record.font_size << " rotation " << record.rotation);
    const auto slot = half.gpu.transforms.transform_slots.find(entity);
    // A text without a transform slot is expected to carry slot 0.
    const auto expected =
        plain_layout(record, atlas, GetParam().size_ratio,
                     slot == half.gpu.transforms.transform_slots.end() ? 0u : slot->second,
                     record.bold ? synthesised_bold_weight : 0.0f);
    // Empty texts, texts of blanks or missing characters and unusable sizes must have no range at
    // all, not an empty one.
    if (expected.empty()) {
      EXPECT_FALSE(half.ranges.contains(entity));
      continue;
    }
    ASSERT_TRUE(half.ranges.contains(entity));
    const GlyphRange& range = half.ranges.at(entity);
    ASSERT_EQ(range.start, start);
    ASSERT_EQ(range.end - range.start, expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(same_vertex(vertices.at(start + k), expected[k])) << "vertex " << k;
    }
    start = range.end;
    drawn += expected.size();
  }
  // Nothing may follow the last text's range.
  EXPECT_EQ(vertices.size(), start);
  EXPECT_GT(drawn, 6000u);  // the draw from the pieces is not all blanks
}

INSTANTIATE_TEST_SUITE_P(Atlases, SdfLayoutAgainstPlainFormula,
                         ::testing::Values(LayoutCase{"mini", false, 1.0f}, LayoutCase{"roboto", true, 1.0f},
                                           LayoutCase{"mini_with_size_ratio", false, 0.8732f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Records appended after others keep what the array held; a text far longer than the array's room grows
// it on the way.
TEST(SdfLayoutAppends, EarlierVerticesStayAndLongTextsGrowTheArray) {
  const text::SdfAtlas atlas = layout_atlas();
  NullTextRenderer r;
  ASSERT_TRUE(r.renderer.set_up(r.state));
  ASSERT_TRUE(r.renderer.create_sdf_font_gpu(layout_font, atlas, *r.device, *r.device->queue()));
  SdfTextRenderer& half = *r.renderer.sdf();
  auto& vertices = half.fonts.at(layout_font).vertices;
  SdfVertex marker;
  marker.position[0] = 123.0f;
  marker.element_id = 77;
  // Five vertices stand in for earlier content. Their slot of 77 differs from the new text's 0, so
  // overwriting them would show.
  vertices.assign(5, marker);
  vertices.shrink_to_fit();

  std::string long_text;
  // Of 3000 pieces 60 are line feeds and 2940 hold four drawn glyphs each, which makes 11760
  // glyphs or 70560 vertices.
  for (int k = 0; k < 3000; ++k) long_text += k % 50 == 49 ? "\n" : "AЖ B中";
  TextDrawRecord record;
  record.entity = core::Entity{1, 1};
  record.font_id = "roboto";
  record.font_size = 18.0f;
  record.text = long_text;
  // The record is copied in, not moved, because plain_layout reads it again below.
  half.records.emplace(record.entity, record);

  generate_sdf_vertices(half, *r.renderer.font_store().borrow());

  const auto expected = plain_layout(record, atlas, 1.0f, 0, 0.0f);
  ASSERT_EQ(vertices.size(), 5 + expected.size());
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(vertices[k].position[0], 123.0f);
    EXPECT_EQ(vertices[k].element_id, 77u);
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_TRUE(same_vertex(vertices[5 + k], expected[k])) << "vertex " << k;
  }
  EXPECT_EQ(half.ranges.at(record.entity), (GlyphRange{layout_font, 5, static_cast<std::uint32_t>(5 + expected.size())}));
}

// Texts that cross the point where the loop makes room again, with multi-byte characters on either side of
// it at every offset.
TEST(SdfLayoutAppends, CharactersAcrossTheRoomBoundaryKeepTheirBits) {
  const text::SdfAtlas atlas = layout_atlas();
  NullTextRenderer r;
  ASSERT_TRUE(r.renderer.set_up(r.state));
  ASSERT_TRUE(r.renderer.create_sdf_font_gpu(layout_font, atlas, *r.device, *r.device->queue()));
  SdfTextRenderer& half = *r.renderer.sdf();
  for (std::uint32_t k = 0; k < 8; ++k) {
    TextDrawRecord record;
    record.entity = core::Entity{k + 1, 1};
    record.font_id = "roboto";
    record.font_size = 14.0f + static_cast<float>(k);
    record.rotation = k % 2 == 0 ? 0.0f : 0.3f;
    // The multi-byte run starts at byte 4090 for k = 0 and at 4097 for k = 7, while the total
    // stays at 8207 bytes. The literal is split before "B" because B is a hex digit and would be
    // read as part of the \x82 escape. The unfinished sequence at the end makes the decoder meet
    // the end of the string in the middle of a character.
    record.text = std::string(4090 + k, 'A') + "Ж中😀\xE2\x82" "B\nא" + std::string(4100 - k, 'B') + "\xF0\x9F";
    half.records.emplace(record.entity, std::move(record));
  }
  generate_sdf_vertices(half, *r.renderer.font_store().borrow());
  const auto& vertices = half.fonts.at(layout_font).vertices;
  for (const auto& [entity, record] : half.records) {
    SCOPED_TRACE(testing::Message() << "text " << entity.index);
    const auto expected = plain_layout(record, atlas, 1.0f, 0, 0.0f);
    // Ranges are looked up by entity, so this test does not depend on the order in which the texts
    // were laid out.
    const GlyphRange& range = half.ranges.at(entity);
    ASSERT_EQ(range.end - range.start, expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(same_vertex(vertices[range.start + k], expected[k])) << "vertex " << k;
    }
  }
}

}  // namespace
