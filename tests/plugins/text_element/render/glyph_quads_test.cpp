/*
 * Checks how text records become glyph geometry for the SDF and vector halves of the text
 * renderer, and how that geometry reaches the GPU buffers. The tests build a Halves fixture on a
 * null device, add tiny atlases with round metrics, put records into one or both halves and call
 * generate, which fills the per-font arrays and the per-entity ranges. Expected numbers follow by
 * hand from those metrics, so changing an atlas value shifts the results of many tests. Fonts and
 * transform slots have to be in place before generate runs, and the upload tests then send the
 * generated arrays to the device and inspect the calls it recorded.
 */
#include "render/glyph_quads.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "null_renderer.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::text_element;
namespace text = quillmere::plugins::text;
using kavelo::testing::NullTextRenderer;
using text::FontStyle;

// These sizes and offsets are a contract with whatever reads the buffers as raw bytes, so
// reordering or widening a field has to be matched there. In SdfVertex the weight starts at 44 and
// the struct ends at 56, so more bytes follow it. The upload tests rely on the same sizes: 56
// bytes a vertex and 48 an instance.
TEST(GlyphRecords, LayoutsOfTheVertexAndInstanceBuffers) {
  EXPECT_EQ(sizeof(SdfVertex), 56u);
  EXPECT_EQ(offsetof(SdfVertex, position), 0u);
  EXPECT_EQ(offsetof(SdfVertex, tex_coord), 8u);
  EXPECT_EQ(offsetof(SdfVertex, scale), 16u);
  EXPECT_EQ(offsetof(SdfVertex, sdf_border), 20u);
  EXPECT_EQ(offsetof(SdfVertex, color), 24u);
  EXPECT_EQ(offsetof(SdfVertex, element_id), 40u);
  EXPECT_EQ(offsetof(SdfVertex, weight), 44u);
  EXPECT_EQ(sizeof(VectorGlyphInstance), 48u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, glyph_offset), 0u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, glyph_size), 8u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, glyph_index), 16u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, rotation), 20u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, skew), 24u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, element_id), 28u);
  EXPECT_EQ(offsetof(VectorGlyphInstance, color), 32u);
}

// One row of the face table: which faces are loaded and what is asked for, then the face expected
// and whether its missing style has to be imitated. The requested font is "inter" and the default
// font "roboto" in every row.
struct FaceCase {
  const char* name;
  TextHalf half;
  std::vector<text::FontKey> loaded;
  bool bold;
  bool italic;
  // Empty when no loaded face fits, in which case the synthesised flag is not compared.
  std::optional<text::FontKey> face;
  // What counts as synthesised depends on the half: the SDF half reports a missing bold, the
  // vector half a missing italic. That is why the same loaded faces can give opposite flags in two
  // neighbouring rows.
  bool synthesised;
};

TEST(FaceSelection, TheSixTries) {
  const auto sdf = TextHalf::sdf;
  const auto vector = TextHalf::vector;
  using K = text::FontKey;
  // Rows come in SDF and vector pairs where the halves differ. For bold italic with only Italic
  // loaded, both halves pick Italic, but SDF still lacks the bold and flags it, while vector
  // already has its slant and does not.
  const FaceCase cases[] = {
      {"exact style", sdf, {{"inter", FontStyle::Bold}, {"inter", FontStyle::Regular}}, true, false,
       K{"inter", FontStyle::Bold}, false},
      {"bold with only Regular: SDF synthesises", sdf, {{"inter", FontStyle::Regular}}, true, false,
       K{"inter", FontStyle::Regular}, true},
      {"bold with only Regular: vector does not", vector, {{"inter", FontStyle::Regular}}, true, false,
       K{"inter", FontStyle::Regular}, false},
      {"italic with only Regular: vector synthesises", vector, {{"inter", FontStyle::Regular}}, false, true,
       K{"inter", FontStyle::Regular}, true},
      {"bold italic takes Bold first (SDF)", sdf, {{"inter", FontStyle::Bold}, {"inter", FontStyle::Italic}}, true,
       true, K{"inter", FontStyle::Bold}, false},
      {"bold italic takes Bold first (vector slants)", vector,
       {{"inter", FontStyle::Bold}, {"inter", FontStyle::Italic}}, true, true, K{"inter", FontStyle::Bold}, true},
      {"bold italic then Italic (SDF thickens)", sdf, {{"inter", FontStyle::Italic}}, true, true,
       K{"inter", FontStyle::Italic}, true},
      {"bold italic then Italic (vector as is)", vector, {{"inter", FontStyle::Italic}}, true, true,
       K{"inter", FontStyle::Italic}, false},
      {"default font's requested style", sdf, {{"roboto", FontStyle::Bold}, {"roboto", FontStyle::Regular}}, true,
       false, K{"roboto", FontStyle::Bold}, false},
      {"default font's Regular", vector, {{"roboto", FontStyle::Regular}}, false, true,
       K{"roboto", FontStyle::Regular}, true},
      {"nothing loaded", sdf, {}, false, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the keys matter for the choice, so the mapped value is a dummy int.
    text::FontKeyMap<int> fonts;
    for (const auto& key : c.loaded) fonts.emplace(key, 0);
    const auto face = select_face(fonts, c.half, "inter", c.bold, c.italic, "roboto");
    ASSERT_EQ(face.has_value(), c.face.has_value());
    // Both sides are known to agree by now, so an empty result is the expected one, and skipping
    // the rest avoids dereferencing it.
    if (!face) continue;
    EXPECT_EQ(face->first->first, *c.face);
    EXPECT_EQ(face->second, c.synthesised);
  }
}

// Cap height 10, so size 20 gives the scale N = 2; aspect 0.5, so one advance unit is one board unit.
text::SdfAtlas mini_sdf() {
  text::SdfAtlas atlas;
  atlas.width = atlas.height = 4;
  atlas.texture.assign(16, 0);
  atlas.aspect = 0.5f;
  atlas.cap_height = 10.0f;
  atlas.ascent = 8.0f;
  atlas.descent = 2.0f;
  atlas.line_gap = 1.0f;
  atlas.ix = 1.0f;
  atlas.iy = 2.0f;
  atlas.row_height = 14.0f;
  // Spaces take their advance from here: 6 x scale 2 x aspect 0.5 gives 6 board units.
  atlas.space_advance = 6.0f;
  // After the rectangle and the code point come the left offset and the advance. For A, offset 1
  // less ix of 1 puts the quad's left edge at 0, and the advance of 10 moves the pen 10 units. B's
  // offset of 2 leaves its quad 1 unit right of the pen.
  atlas.chars[U'A'] = text::SdfGlyph{{0.0f, 0.0f, 8.0f, 14.0f}, U'A', 1.0f, 10.0f, 0};
  atlas.chars[U'B'] = text::SdfGlyph{{8.0f, 0.0f, 16.0f, 14.0f}, U'B', 2.0f, 12.0f, 0};
  atlas.chars[U'Ж'] = text::SdfGlyph{{0.0f, 0.0f, 8.0f, 14.0f}, U'Ж', 1.0f, 10.0f, 0};
  // The advance of 99 is deliberately unlike space_advance: if this entry were used, B in "A B"
  // would start at 110 instead of 17.
  atlas.chars[U' '] = text::SdfGlyph{{0.0f, 0.0f, 8.0f, 14.0f}, U' ', 0.0f, 99.0f, 0};
  atlas.chars[U'中'] = text::SdfGlyph{{0.0f, 0.0f, 8.0f, 14.0f}, U'中', 1.0f, 10.0f, 0};  // past the dense table
  return atlas;
}

// 1000 units per em, so size 20 gives b = 0.02: A is 10 x 14 and advances 12, the space advances 5.
text::VectorAtlas mini_vector() {
  text::VectorAtlas atlas;
  atlas.meta.units_per_em = 1000;
  atlas.meta.line_metrics.ascender = 900.0f;
  atlas.meta.grid_width = 2;
  atlas.meta.grid_height = 2;
  atlas.glyphs.resize(3);
  atlas.grid_infos.resize(3);
  atlas.curves.assign(6, 0.5f);
  atlas.grid.assign(16, 1);
  // The values index glyphs, bounds and advances alike, so those arrays need the same length and
  // order. Ж and 中 share B's index, which is why they land where a B would.
  atlas.glyph_index = {{U'A', 0}, {U'B', 1}, {U' ', 2}, {U'Ж', 1}, {U'中', 1}};
  // Left, bottom, right, top in font units with y upwards. B spans 50 to 550, so its centre is 300
  // x 0.02 = 6 from the pen; A's centre is at 5. Both are 700 high, which puts the centre 7 above
  // the baseline, or -7 on the board.
  atlas.bounds = {{0.0f, 0.0f, 500.0f, 700.0f}, {50.0f, 0.0f, 550.0f, 700.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  atlas.advances = {600.0f, 650.0f, 250.0f};
  return atlas;
}

// Fixture holding a renderer with both halves set up, plus shortcuts to fill and read them. The
// accessors for generated data look at roboto Regular and throw if that face was not added first.
struct Halves : NullTextRenderer {
  Halves() {
    // A fatal ASSERT contains a return statement and cannot be used in a constructor, hence EXPECT
    // here.
    EXPECT_TRUE(renderer.set_up(state));
    // Drops what set-up recorded, so later checks on device calls start from an empty log.
    device->clear();
  }
  SdfTextRenderer& sdf() { return *renderer.sdf(); }
  VectorTextRenderer& vector() { return *renderer.vector(); }
  void add_sdf(text::SdfAtlas atlas, text::FontKey key = {"roboto", FontStyle::Regular}) {
    // A failing ASSERT leaves only this helper, not the calling test, which then goes on without
    // the font.
    ASSERT_TRUE(renderer.create_sdf_font_gpu(key, atlas, *device, *device->queue()));
  }
  void add_vector(text::VectorAtlas atlas, text::FontKey key = {"roboto", FontStyle::Regular}) {
    ASSERT_TRUE(renderer.create_vector_font_gpu(key, atlas, *device, *device->queue()));
  }
  // Creates or overwrites the record for the entity with this index, so a second call with the
  // same index replaces the first text. The returned reference stays valid while other records are
  // added, because std::map does not move its nodes. Size 20 is what the atlas arithmetic assumes.
  TextDrawRecord& record(std::map<core::Entity, TextDrawRecord>& records, std::string characters,
                         std::uint32_t index = 1) {
    const core::Entity entity{index, 1};
    TextDrawRecord& made = records[entity];
    made.entity = entity;
    made.text = std::move(characters);
    made.font_id = "roboto";
    made.font_size = 20.0f;
    made.color = {0.1f, 0.2f, 0.3f, 0.4f};
    return made;
  }
  const SdfVertexArray& vertices() { return sdf().fonts.at({"roboto", FontStyle::Regular}).vertices; }
  const std::vector<VectorGlyphInstance>& instances() {
    return vector().fonts.at({"roboto", FontStyle::Regular}).instances;
  }
  void generate() {
    // The borrowed font store is held until both halves have generated, so they resolve fonts
    // against the same state. A half without records or fonts simply produces nothing.
    const auto store = renderer.font_store().borrow();
    generate_sdf_vertices(sdf(), *store);
    generate_vector_instances(vector(), *store);
  }
};

// Copying the pair into a vector lets one EXPECT_EQ compare both coordinates with a braced list
// and print them on failure.
std::vector<float> position_of(const SdfVertex& v) { return {v.position[0], v.position[1]}; }
std::vector<float> tex_of(const SdfVertex& v) { return {v.tex_coord[0], v.tex_coord[1]}; }
std::vector<float> offset_of(const VectorGlyphInstance& g) { return {g.glyph_offset[0], g.glyph_offset[1]}; }

TEST(SdfGlyphs, SixVerticesPerGlyphAndALineFeedMovesOneRoundedLine) {
  Halves h;
  h.add_sdf(mini_sdf());
  TextDrawRecord& r = h.record(h.sdf().records, "A\nB");
  r.line_height = 0.3f;  // 2 x (8 + 2 + 1) + 0.3 rounds to 22
  // Slots are copied into the vertices during generation, so they have to be assigned before
  // generate. The first slot handed out is 1.
  assign_transform_slots(h.sdf().gpu.transforms, std::vector{r.entity});
  h.generate();
  const auto& v = h.vertices();
  ASSERT_EQ(v.size(), 12u);
  // A: L 0, R 8, T -20, B 8; in the order (L,B) (R,B) (L,T) (L,T) (R,B) (R,T).
  const std::vector<std::vector<float>> a = {{0, 8}, {8, 8}, {0, -20}, {0, -20}, {8, 8}, {8, -20}};
  const std::vector<std::vector<float>> a_tex = {{0, 14}, {8, 14}, {0, 0}, {0, 0}, {8, 14}, {8, 0}};
  // Exact comparison works because the atlas metrics make these coordinates small whole numbers.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(position_of(v[i]), a[i]) << i;
    EXPECT_EQ(tex_of(v[i]), a_tex[i]) << i;
  }
  // B starts the next line at the pen start: L = (2 - 1) x 1, T = 22 - 20.
  EXPECT_EQ(position_of(v[6]), (std::vector<float>{1, 30}));
  // The last vertex of B is its right top corner: 1 + 8 = 9 across and 22 - 20 = 2 down.
  EXPECT_EQ(position_of(v[11]), (std::vector<float>{9, 2}));
  EXPECT_EQ(v[0].scale, 2.0f);
  EXPECT_EQ(v[0].sdf_border, 2.0f);
  EXPECT_THAT(v[0].color, ::testing::ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(v[0].element_id, 1u);
  EXPECT_EQ(v[0].weight, 0.0f);
  // Ranges are half open and count vertices in this half: two glyphs of six vertices give 0 to 12,
  // and the line feed adds none.
  EXPECT_EQ(h.sdf().ranges.at(r.entity), (GlyphRange{{"roboto", FontStyle::Regular}, 0, 12}));
}

// A missing character neither draws nor moves the pen here, so in "A~B" the B sits at 10 + 1 = 11.
// The vector half differs and advances 0.3 of the size.
TEST(SdfGlyphs, SpacesAndMissingCharactersDrawNothing) {
  struct Case {
    const char* text;
    std::size_t vertices;
    float second_left;
  };
  // A advances 10; the space 0.5 x 2 x 6 = 6 (its own atlas entry is not used); "~" has no glyph.
  const Case cases[] = {{"A B", 12, 17.0f}, {"A~B", 12, 11.0f}, {"AЖ", 12, 10.0f}, {"A中", 12, 10.0f}, {" ", 0, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Halves h;
    h.add_sdf(mini_sdf());
    const TextDrawRecord& r = h.record(h.sdf().records, c.text);
    h.generate();
    ASSERT_EQ(h.vertices().size(), c.vertices);
    if (c.vertices == 0) {
      // A text without quads gets no range entry at all rather than an empty one, so a lookup has
      // to allow for a missing key.
      EXPECT_FALSE(h.sdf().ranges.contains(r.entity));
      continue;
    }
    // Vertex 6 is the first corner of the second drawn glyph, so its x is that glyph's left edge.
    EXPECT_EQ(h.vertices()[6].position[0], c.second_left);
    EXPECT_EQ(h.vertices()[0].element_id, 0u);  // no transform slot
  }
}

// The SDF half turns the corners themselves, so the rotation is already in the positions. A
// tolerance is needed because the cosine of a float quarter turn is not exactly zero.
TEST(SdfGlyphs, RotationTurnsAboutThePivot) {
  Halves h;
  h.add_sdf(mini_sdf());
  TextDrawRecord& r = h.record(h.sdf().records, "A");
  r.rotation = std::numbers::pi_v<float> / 2;
  r.has_pivot = true;
  r.pivot = {4.0f, -6.0f};
  h.generate();
  // (0, 8) about (4, -6) by a quarter turn: (4 - 14, -6 - 4).
  EXPECT_NEAR(h.vertices()[0].position[0], -10.0f, 1e-5f);
  EXPECT_NEAR(h.vertices()[0].position[1], -10.0f, 1e-5f);
}

// With only Regular loaded, bold becomes a weight of 0.2 in the SDF half, while the vector half
// leaves its skew at 0. Once a Bold face is loaded, the glyphs go to that face with no extra
// weight.
TEST(SdfGlyphs, SynthesisedBoldWeighsAndARealBoldFaceDoesNot) {
  Halves h;
  h.add_sdf(mini_sdf());
  h.add_vector(mini_vector());
  h.record(h.sdf().records, "A").bold = true;
  h.record(h.vector().records, "A").bold = true;
  h.generate();
  EXPECT_EQ(h.vertices()[0].weight, 0.2f);
  EXPECT_EQ(h.instances()[0].skew, 0.0f);

  Halves bold;
  bold.add_sdf(mini_sdf());
  bold.add_sdf(mini_sdf(), {"roboto", FontStyle::Bold});
  TextDrawRecord& r = bold.record(bold.sdf().records, "A");
  r.bold = true;
  bold.generate();
  EXPECT_EQ(bold.sdf().fonts.at({"roboto", FontStyle::Bold}).vertices.at(0).weight, 0.0f);
  // The Regular face is loaded as well, so this shows that the glyphs moved to Bold instead of
  // being drawn by both.
  EXPECT_TRUE(bold.vertices().empty());
}

TEST(SdfGlyphs, AScaleOfZeroOrNaNDrawsNothing) {
  Halves h;
  text::SdfAtlas no_cap = mini_sdf();
  no_cap.cap_height = 0.0f;
  h.add_sdf(no_cap);
  h.record(h.sdf().records, "AB");
  h.record(h.sdf().records, "AB", 2).font_size = std::numeric_limits<float>::quiet_NaN();
  h.generate();
  EXPECT_TRUE(h.vertices().empty());
  EXPECT_TRUE(h.sdf().ranges.empty());
}

// Texts that share a face are packed one after the other in entity order: "AB" takes 0 to 12 and
// "A" continues at 12 to 18.
TEST(SdfGlyphs, RangesFollowEachOtherInOneFontsArray) {
  Halves h;
  h.add_sdf(mini_sdf());
  h.record(h.sdf().records, "AB", 1);
  h.record(h.sdf().records, "A", 2);
  h.generate();
  EXPECT_EQ(h.sdf().ranges.at(core::Entity{1, 1}), (GlyphRange{{"roboto", FontStyle::Regular}, 0, 12}));
  EXPECT_EQ(h.sdf().ranges.at(core::Entity{2, 1}), (GlyphRange{{"roboto", FontStyle::Regular}, 12, 18}));
}

TEST(VectorGlyphs, OneInstancePerInkedGlyph) {
  struct Case {
    const char* name;
    const char* text;
    float line_height;
    // Expected glyph centres, not corners. With line height 5 the second line is 5 + 20 = 25
    // lower, so B is at 25 - 7 = 18. With -30 the sum would be -10, but the line does not move up
    // and B stays at -7. After a space B is at 12 + 5 + 6 = 23, and after a missing character at
    // 12 + 6 + 6 = 24.
    std::vector<std::vector<float>> offsets;
  };
  const Case cases[] = {
      {"line feed moves line height plus size", "A\nB", 5.0f, {{5, -7}, {6, 18}}},
      {"a negative line height beyond the size keeps one baseline", "A\nB", -30.0f, {{5, -7}, {6, -7}}},
      {"a space advances without an instance", "A B", 0.0f, {{5, -7}, {23, -7}}},
      {"a missing character advances 0.3 of the size", "A~B", 0.0f, {{5, -7}, {24, -7}}},
      {"Cyrillic from the dense table", "AЖ", 0.0f, {{5, -7}, {18, -7}}},
      {"a glyph past the dense table", "A中", 0.0f, {{5, -7}, {18, -7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Halves h;
    h.add_vector(mini_vector());
    TextDrawRecord& r = h.record(h.vector().records, c.text);
    r.line_height = c.line_height;
    h.generate();
    ASSERT_EQ(h.instances().size(), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(offset_of(h.instances()[i]), c.offsets[i]) << i;
    const auto& first = h.instances()[0];
    EXPECT_EQ(first.glyph_size[0], 10.0f);
    EXPECT_EQ(first.glyph_size[1], 14.0f);
    EXPECT_EQ(first.glyph_index, 0.0f);
    // The second glyph is a B, or a character mapped to B's index, in all of the cases.
    EXPECT_EQ(h.instances()[1].glyph_index, 1.0f);
    EXPECT_THAT(first.color, ::testing::ElementsAre(0.1f, 0.2f, 0.3f, 0.4f));
  }
}

// Unlike an SDF quad, an instance stores its rotation next to an already turned centre, so both
// have to be checked. No pivot is set here, so the centre turns about the origin.
TEST(VectorGlyphs, SynthesisedItalicSlantsAndRotationIsCarried) {
  Halves h;
  h.add_vector(mini_vector());
  TextDrawRecord& r = h.record(h.vector().records, "A");
  r.italic = true;
  r.rotation = std::numbers::pi_v<float> / 2;
  assign_transform_slots(h.vector().gpu.transforms, std::vector{r.entity});
  h.generate();
  const auto& glyph = h.instances().at(0);
  EXPECT_EQ(glyph.skew, 0.2f);
  EXPECT_EQ(glyph.rotation, r.rotation);
  EXPECT_EQ(glyph.element_id, 1u);
  // The centre (5, -7) turned a quarter about the origin.
  EXPECT_NEAR(glyph.glyph_offset[0], 7.0f, 1e-5f);
  EXPECT_NEAR(glyph.glyph_offset[1], 5.0f, 1e-5f);
}

// Each glyph carries its text's slot however the slots were handed out: in record order, backwards, with
// texts listed twice, with texts the table does not know (slot 0) and with entities that have no text.
TEST(GlyphSlots, EveryGlyphCarriesTheSlotOfItsText) {
  const auto e = [](std::uint32_t index) { return core::Entity{index, 1}; };
  // With five texts per half, the fourth order leaves texts 2 and 4 without a slot, and the empty
  // one leaves all five without.
  const std::vector<std::vector<core::Entity>> orders = {
      {e(1), e(2), e(3), e(4), e(5)},
      {e(5), e(4), e(3), e(2), e(1)},
      {e(2), e(2), e(1), e(4), e(3), e(5), e(1)},
      {e(1), e(3), e(5)},
      {e(9), e(1), e(8), e(2), e(3), e(7), e(4), e(5)},
      {},
  };
  for (std::size_t k = 0; k < orders.size(); ++k) {
    SCOPED_TRACE(k);
    Halves h;
    h.add_sdf(mini_sdf());
    h.add_vector(mini_vector());
    for (std::uint32_t i = 1; i <= 5; ++i) {
      h.record(h.sdf().records, "AB", i);
      h.record(h.vector().records, "AB", i);
    }
    assign_transform_slots(h.sdf().gpu.transforms, orders[k]);
    assign_transform_slots(h.vector().gpu.transforms, orders[k]);
    h.generate();
    // Repeats the rule under test: the slot from the table, or 0 when the entity is not in it.
    // Comparing with the table rather than fixed numbers keeps the test independent of how
    // repeated entities are numbered.
    const auto slot = [](const TransformBuffers& buffers, core::Entity entity) {
      const auto found = buffers.transform_slots.find(entity);
      return found == buffers.transform_slots.end() ? 0u : found->second;
    };
    for (std::uint32_t i = 1; i <= 5; ++i) {
      const GlyphRange& glyphs = h.vector().ranges.at(e(i));
      // The two halves count in different units: "AB" is 2 instances in the vector half but 12
      // vertices in the SDF half.
      ASSERT_EQ(glyphs.end - glyphs.start, 2u);
      for (std::uint32_t g = glyphs.start; g < glyphs.end; ++g) {
        EXPECT_EQ(h.instances().at(g).element_id, slot(h.vector().gpu.transforms, e(i))) << i;
      }
      const GlyphRange& quads = h.sdf().ranges.at(e(i));
      ASSERT_EQ(quads.end - quads.start, 12u);
      for (std::uint32_t v = quads.start; v < quads.end; ++v) {
        EXPECT_EQ(h.vertices().at(v).element_id, slot(h.sdf().gpu.transforms, e(i))) << i;
      }
    }
  }
}

// The vector scale is the font size over the units per em, 20 / 1000 in the usual atlas, so zero
// units leave no usable scale.
TEST(VectorGlyphs, NoUnitsPerEmDrawsNothing) {
  Halves h;
  text::VectorAtlas atlas = mini_vector();
  atlas.meta.units_per_em = 0;
  h.add_vector(atlas);
  h.record(h.vector().records, "AB");
  h.generate();
  EXPECT_TRUE(h.instances().empty());
}

// The record asks for a font that the loader's configuration does not list, and its glyph ends up
// in "inter", the configured default. The store is replaced before generate borrows it, since
// fonts are resolved during generation.
TEST(GlyphFaces, AnUnlistedFontDrawsWithTheConfiguredDefault) {
  Halves h;
  text::FontConfig config;
  config.default_font = "inter";
  config.fonts.push_back(kavelo::testing::regular_only_font("inter"));
  *h.renderer.font_store().borrow_mut() = text::FontLoader(config, "/assets/fonts");
  h.add_sdf(mini_sdf(), {"inter", FontStyle::Regular});
  h.record(h.sdf().records, "A").font_id = "comic-sans-ms";
  h.generate();
  EXPECT_EQ(h.sdf().fonts.at({"inter", FontStyle::Regular}).vertices.size(), 6u);
}

// Only A is used, so the number of characters equals the number of glyphs.
std::string repeated(std::size_t count) { return std::string(count, 'A'); }

TEST(GlyphUpload, VectorBuffersGrowOnlyPastTheirCapacity) {
  Halves h;
  h.add_vector(mini_vector());
  h.record(h.vector().records, repeated(100));
  h.generate();
  // Clearing the log here means the counts below cover the upload alone.
  h.device->clear();
  ASSERT_TRUE(upload_vector_instances(h.vector(), *h.device, *h.device->queue()));
  EXPECT_EQ(h.device->count_calls("create_buffer"), 0u);
  // 100 instances of 48 bytes make 4800, which fits the buffer made with the font, so nothing is
  // created.
  EXPECT_EQ(h.calls_named("write_buffer vector-text-instance-buffer-roboto-Regular offset=0 size=4800"), 1u);

  auto& font = h.vector().fonts.at({"roboto", FontStyle::Regular});
  // The array and ranges are emptied by hand so that the second pass starts from nothing. The
  // write expected below is 300 x 48 = 14400 bytes, the new text alone.
  font.instances.clear();
  h.vector().ranges.clear();
  h.record(h.vector().records, repeated(300));
  h.generate();
  h.device->clear();
  ASSERT_TRUE(upload_vector_instances(h.vector(), *h.device, *h.device->queue()));
  // The new buffer has room for 600 instances, twice the 300 needed: 600 x 48 = 28800 bytes. The
  // write still covers only the instances in use.
  EXPECT_EQ(h.calls_named("create_buffer vector-text-instance-buffer-roboto-Regular size=28800 usage=copy_dst|vertex"),
            1u);
  EXPECT_EQ(font.instance_capacity, 600u);
  EXPECT_EQ(h.calls_named("write_buffer vector-text-instance-buffer-roboto-Regular offset=0 size=14400"), 1u);
}

// 600 glyphs make 3600 vertices, and the buffer grows to twice that. At 56 bytes each, 7200
// vertices take 403200 bytes and the 3600 written take 201600.
TEST(GlyphUpload, SdfBufferOf600GlyphsGrowsTo7200Vertices) {
  Halves h;
  h.add_sdf(mini_sdf());
  h.add_sdf(mini_sdf(), {"roboto", FontStyle::Italic});  // empty: not written
  h.record(h.sdf().records, repeated(600));
  h.generate();
  h.device->clear();
  ASSERT_TRUE(upload_sdf_vertices(h.sdf(), *h.device, *h.device->queue()));
  EXPECT_EQ(h.calls_named("create_buffer sdf-vertex-buffer size=403200 usage=copy_dst|vertex"), 1u);
  EXPECT_EQ(h.sdf().fonts.at({"roboto", FontStyle::Regular}).vertex_capacity, 7200u);
  EXPECT_EQ(h.calls_named("write_buffer sdf-vertex-buffer offset=0 size=201600"), 1u);
  EXPECT_EQ(h.device->count_calls("write_buffer"), 1u);
  const auto& written = h.device->writes().back().data;
  SdfVertex first;
  // Copying the bytes into a real vertex avoids reading the recorded data through a pointer of
  // another type and possibly wrong alignment.
  std::memcpy(&first, written.data(), sizeof first);
  EXPECT_EQ(first.scale, 2.0f);
}

}  // namespace
