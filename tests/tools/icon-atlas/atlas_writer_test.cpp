/*
 * Tests the icon atlas tool from SVG text to finished bytes and back. The writer's output is read
 * with the SVG plug-in's own parser, so the two must agree on the format, and a glyph written as
 * SVG must return the same shapes. The remaining tests cover the inputs: icon folders, named
 * drawings, alias lists and the emoji data text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "atlas_writer.hpp"
#include "icon_sources.hpp"
#include "quillmere/plugins/svg/model/icon_atlas.hpp"
#include "svg_reader.hpp"

namespace kavelo::icon_atlas {
namespace {

namespace svg = quillmere::plugins::svg;

// Wraps the body in a 16 by 16 view box, the size the expected numbers below are worked out from.
// Unreadable SVG fails the test but still yields a glyph, without shapes.
IconGlyph glyph_of(std::string name, const std::string& body) {
  auto shapes = read_svg_document(R"x(<svg viewBox="0 0 16 16">)x" + body + "</svg>");
  EXPECT_TRUE(shapes.has_value());
  return {std::move(name), shapes ? *shapes : std::vector<Shape>{}};
}

svg::IconAtlas parsed(const std::vector<std::uint8_t>& bytes) {
  auto atlas = svg::parse_icon_atlas(bytes);
  EXPECT_TRUE(atlas.has_value()) << (atlas ? std::string() : atlas.error());
  // An empty atlas stands in after a failure, so the caller's own assertions stop the test instead
  // of an empty result being dereferenced.
  return atlas ? std::move(*atlas) : svg::IconAtlas{};
}

TEST(AtlasWriter, RecordsReadBackThroughTheAtlasReader) {
  const std::vector<IconGlyph> glyphs{
      glyph_of("square", R"x(<path fill="#102030" fill-rule="evenodd" d="M0 0H16V16H0Z"/>)x"),
      glyph_of("line", R"x(<path fill="none" stroke="#fff" stroke-opacity=".5" stroke-width="2" d="M0 8H16"/>)x"),
      glyph_of("ramp", R"x(<linearGradient id="g"><stop offset="0" stop-color="#000"/><stop offset="1" stop-color="#fff"/>)x"
                       R"x(</linearGradient><rect width="16" height="16" fill="url(#g)"/>)x"),
  };
  const auto bytes = write_icon_atlas(glyphs, {{"box", "square"}});
  ASSERT_TRUE(bytes.has_value());
  const svg::IconAtlas atlas = parsed(*bytes);
  // Glyphs keep the order they were given in, and the alias comes after them as a name of its own.
  ASSERT_EQ(atlas.glyph_names, (std::vector<std::string>{"square", "line", "ramp", "box"}));
  EXPECT_EQ(atlas.grid_width, 0u);
  EXPECT_EQ(atlas.grid_height, 0u);
  // Four names, the alias included, with six words each.
  EXPECT_EQ(atlas.glyph_records, std::vector<std::uint32_t>(4 * 6, 0));
  ASSERT_EQ(atlas.paths.size(), 3u);
  EXPECT_EQ(atlas.paths[0].fill_rule, 1u);
  // The colour is packed with alpha highest and red lowest, so #102030 becomes FF 30 20 10.
  EXPECT_EQ(atlas.paths[0].fill_color, 0xFF302010u);
  EXPECT_EQ(atlas.paths[0].curve_count, 4u);
  // The line's curves follow the square's four, which take indices 0 to 3.
  EXPECT_EQ(atlas.paths[1].curve_start, 4u);
  // Half opacity is 0.5 * 255 = 127.5, rounded up to 128, or 0x80.
  EXPECT_EQ(atlas.paths[1].stroke_color, 0x80FFFFFFu);
  // Lengths are stored as a fraction of the view box: 2 / 16 = 0.125.
  EXPECT_FLOAT_EQ(atlas.paths[1].stroke_width, 0.125f);
  // Gradient numbers in a path start at one: the only gradient stored is at index 0.
  EXPECT_EQ(atlas.paths[2].fill_gradient, 1u);
  ASSERT_EQ(atlas.gradients.size(), 1u);
  EXPECT_EQ(atlas.gradients[0].stop_colors[7], 0xFFFFFFFFu);  // slots past the last stop repeat it
  EXPECT_FLOAT_EQ(atlas.gradients[0].stop_offsets[7], 1.0f);
  // Six floats per curve, an x and a y for each of three points: four curves for the square, one
  // for the line and four for the rectangle make 54.
  EXPECT_EQ(atlas.curves.size(), std::size_t{6} * (4 + 1 + 4));
  // The alias shares its target's records.
  const auto box = atlas.glyph_index("box");
  ASSERT_TRUE(box.has_value());
  // Comparing addresses shows that both names lead to the same stored paths, not to equal copies.
  EXPECT_EQ(atlas.glyph_paths(*box).data(), atlas.glyph_paths(0).data());
  EXPECT_EQ(atlas.glyph_paths(*box).size(), 1u);
}

TEST(AtlasWriter, AliasOfAMissingGlyphFails) {
  const auto bytes = write_icon_atlas({glyph_of("a", R"x(<rect width="1" height="1"/>)x")}, {{"b", "nowhere"}});
  ASSERT_FALSE(bytes.has_value());
  EXPECT_NE(bytes.error().find("nowhere"), std::string::npos);
}

TEST(AtlasWriter, GlyphSvgReadsBackToTheSameCurves) {
  const IconGlyph glyph = glyph_of("g", R"x(<circle cx="8" cy="8" r="5" fill="#f00" fill-opacity=".5"/>)x"
                                        R"x(<path fill="none" stroke="#00f" stroke-width="1" d="M1 1L15 15"/>)x");
  // Numbers pass through text on the way, so coordinates and widths are compared within a small
  // margin.
  const auto again = read_svg_document(glyph_svg(glyph));
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_EQ(again->size(), glyph.shapes.size());
  for (std::size_t i = 0; i < glyph.shapes.size(); ++i) {
    ASSERT_EQ((*again)[i].curves.size(), glyph.shapes[i].curves.size());
    EXPECT_NEAR((*again)[i].curves[0].p1.x, glyph.shapes[i].curves[0].p1.x, 1e-5);
    // The shift leaves the alpha byte alone, so this checks that the fill's opacity survives.
    EXPECT_EQ((*again)[i].fill.color >> 24, glyph.shapes[i].fill.color >> 24);
    EXPECT_NEAR((*again)[i].stroke_width, glyph.shapes[i].stroke_width, 1e-6);
  }
}

TEST(IconSources, UnsupportedIconsAreLeftOutWithOneLogLine) {
  const auto folder = std::filesystem::path(KAVELO_TEST_OUTPUT_DIR) / "icon_sources";
  // The folder has a fixed name in the output directory, so files left by an earlier run would
  // otherwise be counted.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "b");
  std::ofstream(folder / "b" / "plain-symbolic.svg") << R"x(<svg viewBox="0 0 16 16"><rect width="8" height="8"/></svg>)x";
  std::ofstream(folder / "b" / "masked-symbolic.svg")
      << R"x(<svg viewBox="0 0 16 16"><mask id="m"/><rect width="8" height="8"/></svg>)x";
  // Without the "-symbolic" ending this file is passed over silently: it adds neither a glyph nor
  // a log line, so the counts below stay at one each.
  std::ofstream(folder / "b" / "colour.svg") << R"x(<svg viewBox="0 0 16 16"/>)x";
  std::vector<std::string> lines;
  const auto glyphs = read_symbolic_icons(folder, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(glyphs.has_value());
  ASSERT_EQ(glyphs->size(), 1u);
  EXPECT_EQ((*glyphs)[0].name, "plain");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("masked-symbolic.svg"), std::string::npos);
  EXPECT_NE(lines[0].find("mask"), std::string::npos);
}

TEST(IconSources, MissingDrawingFails) {
  const auto drawings = read_named_drawings(KAVELO_REACTION_DIR, "Thumbs up\nNo such reaction\n");
  ASSERT_FALSE(drawings.has_value());
  EXPECT_NE(drawings.error().find("No such reaction.svg"), std::string::npos);
}

TEST(IconSources, AliasLines) {
  // Covers a comment, a blank line, two spaces or a tab as separator, and a CRLF line end.
  const auto aliases = parse_aliases("# comment\n\nmood-smile  face-smile\r\nstar\tstarred\n");
  ASSERT_TRUE(aliases.has_value());
  ASSERT_EQ(aliases->size(), 2u);
  EXPECT_EQ((*aliases)[1].name, "star");
  EXPECT_EQ((*aliases)[1].target, "starred");
  // A line with one word has no target and is refused.
  EXPECT_FALSE(parse_aliases("lonely\n").has_value());
}

TEST(IconSources, EmojiPresentationRanges) {
  const auto points = emoji_presentation_code_points(
      "231A..231B    ; Emoji_Presentation   # watch\n"
      "1F600         ; Emoji_Presentation   # grinning\n"
      "00A9          ; Emoji                # not presented\n");
  // Ranges include both ends, so 231A..231B gives two code points; 00A9 has only the Emoji
  // property and is left out.
  EXPECT_EQ(points, (std::vector<char32_t>{0x231A, 0x231B, 0x1F600}));
}

}  // namespace
}  // namespace kavelo::icon_atlas
