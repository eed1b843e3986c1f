// The vector glyph loop against the plain per-glyph formula, bit for bit, over random records: turned and
// unturned, with and without a pivot, at ordinary, tiny, negative, huge and NaN sizes, over texts with line
// feeds, missing and far characters and malformed UTF-8.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Both atlases are registered under this one key, the small one too, because the hand-made records
// in the second test ask for "roboto".
const FontKey vector_layout_font{"roboto", FontStyle::Regular};

// Each glyph on its own, straight from the atlas's tables.
std::vector<VectorGlyphInstance> plain_layout(const TextDrawRecord& record, const text::VectorAtlas& atlas,
                                              std::uint32_t slot) {
  std::vector<VectorGlyphInstance> out;
  const float b = text::vector_units_to_world(atlas, record.font_size);
  // A zero, infinite or NaN scale gives no glyphs at all. A negative one passes here, and the test
  // of w and h below then drops each box whose corners are in the usual order.
  if (!std::isfinite(b) || b == 0.0f) return out;
  // line_height is an addition to the font size, not the whole step: size 16 with -4 steps by 12.
  // The clamp keeps lines from climbing, so size 16 with -30 puts all lines on one baseline. A NaN
  // sum stays NaN, since std::max returns its first argument when the comparison fails.
  const float line_advance = std::max(record.line_height + record.font_size, 0.0f);
  // Without a pivot the text turns about its own origin, the start of the first baseline.
  const float px = record.has_pivot ? record.pivot[0] : record.origin[0];
  const float py = record.has_pivot ? record.pivot[1] : record.origin[1];
  // No branch for zero rotation: c is then 1 and s is 0, yet px + (gx - px) can still round to
  // something other than gx. The expected bits include that rounding.
  const float c = std::cos(record.rotation);
  const float s = std::sin(record.rotation);
  float x = record.origin[0];
  float line_y = record.origin[1];
  for (std::size_t i = 0; i < record.text.size();) {
    // The length comes from the decoder for malformed bytes too. The loop ends only because each
    // call consumes at least one byte.
    const auto [ch, length] = text::decode_char(record.text, i);
    i += length;
    if (ch == U'\n') {
      line_y += line_advance;
      x = record.origin[0];
      continue;
    }
    const auto found = atlas.glyph_index.find(ch);
    if (found == atlas.glyph_index.end()) {
      // A character without a glyph leaves a gap of 0.3 of the size, 4.8 at size 16. It is taken
      // from the font size directly and not through b.
      x += 0.3f * record.font_size;
      continue;
    }
    const std::uint32_t index = found->second;
    // An index past the bounds table draws nothing, but control still reaches the advance at the
    // end of the loop body.
    if (index < atlas.bounds.size()) {
      const auto& box = atlas.bounds[index];
      const float w = b * (box[2] - box[0]);
      const float h = b * (box[3] - box[1]);
      // Drops blank glyphs such as the space, boxes of zero width and NaN sizes, for which both
      // comparisons are false. The pen still moves on.
      if (w > 0.0f && h > 0.0f) {
        // Finds the centre of the box. Font units grow upwards and world y grows downwards, so the
        // top edge box[3] is subtracted from the baseline. With b = 0.016 the small atlas's B has
        // w = 8 and h = 11.36, and its centre lies at x + 4.8 and line_y - 5.52.
        const float gx = x + b * box[0] + w / 2.0f;
        const float gy = line_y - b * box[3] + h / 2.0f;
        VectorGlyphInstance glyph;
        // Only the centre is turned about the pivot; the size stays unturned and the angle travels
        // with the instance. At a quarter turn, a centre 10 to the right of the pivot lands 10
        // below it. Regrouping these sums would change the rounding and so the bits compared.
        glyph.glyph_offset[0] = px + (gx - px) * c - (gy - py) * s;
        glyph.glyph_offset[1] = py + (gy - py) * c + (gx - px) * s;
        glyph.glyph_size[0] = w;
        glyph.glyph_size[1] = h;
        glyph.glyph_index = static_cast<float>(index);
        glyph.rotation = record.rotation;
        glyph.skew = record.italic ? synthesised_italic_skew : 0.0f;
        glyph.element_id = slot;
        std::copy(record.color.begin(), record.color.end(), glyph.color);
        out.push_back(glyph);
      }
    }
    // A glyph past the advances table moves the pen by nothing, so the next one starts at the same
    // x.
    x += b * (index < atlas.advances.size() ? atlas.advances[index] : 0.0f);
  }
  return out;
}

// Equal bits, or NaN in both.
::testing::AssertionResult same_instance(const VectorGlyphInstance& a, const VectorGlyphInstance& b) {
  // The two arrays must list the same fields in the same order, since a failure names only the
  // position. A float field added to the instance goes unchecked until it is put in both.
  const float fa[] = {a.glyph_offset[0], a.glyph_offset[1], a.glyph_size[0], a.glyph_size[1], a.glyph_index,
                      a.rotation,        a.skew,            a.color[0],      a.color[1],      a.color[2],
                      a.color[3]};
  const float fb[] = {b.glyph_offset[0], b.glyph_offset[1], b.glyph_size[0], b.glyph_size[1], b.glyph_index,
                      b.rotation,        b.skew,            b.color[0],      b.color[1],      b.color[2],
                      b.color[3]};
  for (std::size_t i = 0; i < std::size(fa); ++i) {
    if (!same_float(fa[i], fb[i])) {
      // The raw bits are printed beside the values because floats that differ in the last bit can
      // print alike.
      return ::testing::AssertionFailure() << "float " << i << ": " << fa[i] << " (" << std::bit_cast<std::uint32_t>(fa[i])
                                           << ") against " << fb[i] << " (" << std::bit_cast<std::uint32_t>(fb[i])
                                           << ")";
    }
  }
  if (a.element_id != b.element_id) return ::testing::AssertionFailure() << "slot " << a.element_id;
  return ::testing::AssertionSuccess();
}

// 1000 units per em; A and B have boxes, the space none, "Ж" shares B's glyph and "中" lies past the
// dense table. Glyph 3 has a box of zero width, glyph 4 one past the advances table.
text::VectorAtlas vector_layout_atlas() {
  text::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics.ascender = 900.0f;
  atlas.meta.grid_width = 2;
  atlas.meta.grid_height = 2;
  atlas.glyphs.resize(5);
  atlas.grid_infos.resize(5);
  atlas.curves.assign(6, 0.5f);
  atlas.grid.assign(16, 1);
  // The indices reach every edge of the tables below. "_" has a box but no advance, so it draws
  // and leaves the pen in place; "⁂" points past both tables, so it neither draws nor moves the
  // pen.
  atlas.glyph_index = {{U'A', 0}, {U'B', 1}, {U' ', 2}, {U'Ж', 1}, {U'中', 1}, {U'|', 3}, {U'_', 4}, {U'⁂', 6}};
  atlas.bounds = {{0.0f, 0.0f, 500.0f, 700.0f},
                  {50.0f, -10.0f, 550.0f, 700.0f},
                  {0.0f, 0.0f, 0.0f, 0.0f},
                  {20.0f, 0.0f, 20.0f, 700.0f},
                  {-30.0f, -200.0f, 330.0f, 10.0f}};
  atlas.advances = {600.0f, 650.0f, 250.0f, 100.0f};
  return atlas;
}

struct VectorLayoutCase {
  // Becomes part of the generated test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  bool roboto;
};

class VectorLayoutAgainstPlainFormula : public ::testing::TestWithParam<VectorLayoutCase> {};

TEST_P(VectorLayoutAgainstPlainFormula, EveryInstanceHasTheSameBits) {
  text::VectorAtlas atlas;
  if (GetParam().roboto) {
    kavelo::testing::RobotoFont roboto(KAVELO_ASSET_BASE_DIR);
    // Stops here with the font's own error text, as at() would throw on a missing style.
    ASSERT_TRUE(roboto.vector.contains(FontStyle::Regular)) << roboto.error;
    atlas = roboto.vector.at(FontStyle::Regular);
  } else {
    atlas = vector_layout_atlas();
  }
  NullTextRenderer r;
  ASSERT_TRUE(r.renderer.set_up(r.state));
  ASSERT_TRUE(r.renderer.create_vector_font_gpu(vector_layout_font, atlas, *r.device, *r.device->queue()));
  VectorTextRenderer& half = *r.renderer.vector();

  // Characters the texts are drawn from: ASCII, Cyrillic, a line feed, characters without a glyph in
  // either atlas, one past the dense table, and bytes that are not valid UTF-8.
  const std::vector<std::string> pieces = {"A", "B", " ", "a", "z", "7", ",", "Ж", "ж", "П", "ё", "\n", "~", "|",
                                           "_", "中", "⁂", "€", "\xFF", "\x80", "\xD0", "\xC1\x81", "\xE2\x82"};
  // The fixed seed makes a failing record come back on each run. The records share this one
  // generator, so an added or removed draw changes all that follow.
  std::mt19937 random(31);

  constexpr std::uint32_t texts = 600;
  std::vector<core::Entity> entities;
  for (std::uint32_t i = 1; i <= texts; ++i) {
    const core::Entity entity{i, 1};
    entities.push_back(entity);
    // Mostly ordinary records, so that the common path is crossed often; every fourth draws from the extremes.
    TextDrawRecord record = random_text_record(random, i, entity, pieces, 24, 1.0f);
    record.italic = random() % 5 == 0;
    // Alpha differs for each record, 0.5 for the 300th, so a glyph that took its colour from
    // another text fails the comparison.
    record.color = {0.1f, 0.2f, 0.3f, static_cast<float>(i) / texts};
    half.records.emplace(entity, std::move(record));
  }
  // Each entity needs its slot, since the expected layout below looks it up with at().
  assign_transform_slots(half.gpu.transforms, entities);

  generate_vector_instances(half, *r.renderer.font_store().borrow());

  const auto& instances = half.fonts.at(vector_layout_font).instances;
  // Running end of the instances checked so far. Each drawn text must begin exactly where the
  // previous one ended, so the instances have to be laid out in the iteration order of records,
  // without gaps or overlap.
  std::size_t start = 0;
  std::size_t drawn = 0;
  for (const auto& [entity, record] : half.records) {
    SCOPED_TRACE(testing::Message() << "text " << entity.index << " \"" << record.text << "\" size "
                                    << record.font_size << " rotation " << record.rotation);
    const auto expected = plain_layout(record, atlas, half.gpu.transforms.transform_slots.at(entity));
    if (expected.empty()) {
      // A text that draws nothing must have no entry at all, not an empty range, and it leaves
      // start where it was.
      EXPECT_FALSE(half.ranges.contains(entity));
      continue;
    }
    ASSERT_TRUE(half.ranges.contains(entity));
    const GlyphRange& range = half.ranges.at(entity);
    ASSERT_EQ(range.start, start);
    // The counts are compared before the glyphs, so a missing or extra glyph is reported as such
    // and not as a float mismatch.
    ASSERT_EQ(range.end - range.start, expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(same_instance(instances.at(start + k), expected[k])) << "glyph " << k;
    }
    start = range.end;
    drawn += expected.size();
  }
  // Nothing may follow the last text's range.
  EXPECT_EQ(instances.size(), start);
  EXPECT_GT(drawn, 1000u);  // the draw from the pieces is not all blanks
}

// Unturned records whose pen positions and glyph boxes come close to the magnitude past which the loop
// gives up its shortcut, on both sides of it and with long texts: the bits stay those of the formula.
TEST(VectorLayoutNearTheLargeMagnitudes, EveryInstanceHasTheSameBits) {
  const text::VectorAtlas atlas = vector_layout_atlas();
  NullTextRenderer r;
  ASSERT_TRUE(r.renderer.set_up(r.state));
  ASSERT_TRUE(r.renderer.create_vector_font_gpu(vector_layout_font, atlas, *r.device, *r.device->queue()));
  VectorTextRenderer& half = *r.renderer.vector();

  struct Case {
    float origin_x, origin_y, font_size;
    std::size_t repeats;
  };
  // The first five cases put one origin coordinate just below, at or just above 1e30 in magnitude;
  // the others use huge sizes or many lines. At an origin of 1e29 neighbouring floats are about
  // 9.4e21 apart, so a pen step at size 16 is rounded away entirely.
  const Case cases[] = {
      {9.99e29f, 0.0f, 16.0f, 1},        {-9.99e29f, 5.0f, 16.0f, 1},       {1.0e30f, 0.0f, 16.0f, 1},
      {0.0f, -9.99e29f, 16.0f, 1},       {0.0f, 1.01e30f, 16.0f, 1},        {-3.0f, 0.0f, 1.3e26f, 50},
      {-3.0f, 0.0f, 1.3e25f, 500},       {4.9e29f, 4.9e29f, 1.0e25f, 30},   {0.0f, 0.0f, 1.0e27f, 1},
      {1e29f, -1e29f, 16.0f, 2000},
  };
  std::vector<core::Entity> entities;
  std::uint32_t index = 1;
  for (const Case& c : cases) {
    const core::Entity entity{index++, 1};
    entities.push_back(entity);
    TextDrawRecord record;
    record.entity = entity;
    record.font_id = "roboto";
    // Each repeat draws four glyphs: A, B, Ж (written as its two bytes) and "_". The space and "|"
    // have boxes without width, and "~" has no glyph, so these three test only the pen's movement.
    for (std::size_t k = 0; k < c.repeats; ++k) record.text += "AB \xD0\x96_|~\n";
    record.origin = {c.origin_x, c.origin_y};
    record.font_size = c.font_size;
    half.records.emplace(entity, std::move(record));
  }
  assign_transform_slots(half.gpu.transforms, entities);

  generate_vector_instances(half, *r.renderer.font_store().borrow());

  const auto& instances = half.fonts.at(vector_layout_font).instances;
  for (const auto& [entity, record] : half.records) {
    SCOPED_TRACE(testing::Message() << "text " << entity.index);
    const auto expected = plain_layout(record, atlas, half.gpu.transforms.transform_slots.at(entity));
    // A case must draw something, or it would pass without comparing any glyph.
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(half.ranges.contains(entity));
    // Here each range is read from its own start; the packing of ranges is checked only in the
    // random test.
    const GlyphRange& range = half.ranges.at(entity);
    ASSERT_EQ(range.end - range.start, expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(same_instance(instances.at(range.start + k), expected[k])) << "glyph " << k;
    }
  }
}

// The small atlas reaches the edges of the tables, while the real font brings ordinary outlines
// and a larger character set.
INSTANTIATE_TEST_SUITE_P(Atlases, VectorLayoutAgainstPlainFormula,
                         ::testing::Values(VectorLayoutCase{"mini", false}, VectorLayoutCase{"roboto", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
