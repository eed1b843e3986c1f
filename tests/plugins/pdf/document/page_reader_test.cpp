// Whole pages read from their SVG text: view box, glyph outlines through the outline cache, clip quads,
// named images and masks, and the walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/glyph_outline.hpp"
#include "document/glyph_outline_cache.hpp"
#include "document/page_reader.hpp"
#include "document/path.hpp"
#include "walk_fixture.hpp"

namespace quillmere::plugins::pdf {
namespace {

using testing::document_invariant_fault;
using testing::png_3x2_base64;
using testing::png_4x2_base64;
using testing::svg_page;

// Each test gets a fresh cache, and the pages read within one test share it; the sharing and
// eviction tests depend on that.
class PageReading : public ::testing::Test {
 protected:
  // Reads one page and checks the resulting document against the shared invariants, where an empty
  // string means no fault. A refused text gives nullopt and skips the check, so callers assert on
  // the result before they use it.
  std::optional<PageDocument> read(const std::string& text) {
    auto document = parse_svg_page(text, cache);
    if (document) {
      EXPECT_EQ(document_invariant_fault(*document), "");
    }
    return document;
  }

  GlyphOutlineCache cache;
};

std::string image_element(const std::string& attributes, const char* base64 = png_4x2_base64) {
  return "<image " + attributes + R"~( width="4" height="2" xlink:href="data:image/png;base64,)~" + base64 + "\"/>";
}

TEST_F(PageReading, TheViewBoxComesFromViewBoxElseWidthAndHeight) {
  struct Case {
    const char* name;
    const char* root_attributes;
    std::array<float, 4> view_box;
  };
  // viewBox counts when exactly four numbers remain once commas and spaces have split it and words
  // are dropped; width and height are then ignored. Otherwise the origin is (0, 0) and each side
  // falls back separately, width to 595.5 and height to 842.25, so a lone width of 100 gives 100
  // by 842.25.
  const Case cases[] = {
      {"spaces", R"~(viewBox="0 0 612 792")~", {0, 0, 612, 792}},
      {"commas", R"~(viewBox="0,0,612,792")~", {0, 0, 612, 792}},
      {"both", R"~(viewBox="0, 0 612,792")~", {0, 0, 612, 792}},
      {"an offset box", R"~(viewBox="-10 5.5 100 50" width="1" height="2")~", {-10, 5.5f, 100, 50}},
      {"three numbers fall back to the size", R"~(viewBox="0 0 612" width="300" height="400")~", {0, 0, 300, 400}},
      {"a word among four numbers is dropped", R"~(viewBox="0 0 a 612 792" width="1")~", {0, 0, 612, 792}},
      {"five numbers fall back", R"~(viewBox="0 0 1 2 3")~", {0, 0, 595.5f, 842.25f}},
      {"points", R"~(width="612pt" height="792pt")~", {0, 0, 612, 792}},
      {"only a width", R"~(width="100")~", {0, 0, 100, 842.25f}},
      {"nothing", "", {0, 0, 595.5f, 842.25f}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto document =
        read(std::string(R"~(<svg xmlns="http://www.w3.org/2000/svg" )~") + row.root_attributes + "/>");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->view_box, row.view_box);
  }
}

TEST_F(PageReading, TextThatIsNotAPageDocumentGivesNoDocument) {
  // The last two texts are well formed; it is the DOCTYPE that refuses them, with or without an
  // entity defined inside.
  const char* refused[] = {
      "",
      "not xml",
      "<svg><g></svg>",
      R"~(<?xml version="1.0"?><!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"><svg/>)~",
      R"~(<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa">]><svg><g id="&a;"/></svg>)~",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read(text));
  }
  const auto empty = read(R"~(<page/>)~");
  ASSERT_TRUE(empty) << "any root element reads";
  EXPECT_TRUE(empty->glyphs.empty() && empty->glyph_uses.empty() && empty->mesh_vertices.empty());
}

TEST_F(PageReading, GlyphPathsBecomeOutlinesAndTheirUsesGlyphUses) {
  // The ~ in the raw string delimiters is needed because the text holds a parenthesis followed by
  // a quote, as at the end of translate(72, 100), which would end a plain raw string.
  const auto document = read(svg_page(R"~(<defs><path id="g" d="M0 0 L4 0 L4 -6 Z"/><path id="g" d="M0 0 L9 9 L0 9 Z"/>)~"
                                      R"~(<path id="space" d=""/><path id="move" d="M3 3"/></defs>)~"
                                      R"~(<g fill="#1933b2"><use xlink:href="#g" transform="translate(72, 100)"/>)~"
                                      R"~(<use xlink:href="#space" transform="translate(80, 100)"/>)~"
                                      R"~(<use xlink:href="#move"/></g>)~"));
  ASSERT_TRUE(document);
  ASSERT_EQ(document->glyphs.size(), 1u) << "the first of two ids; no outline for empty data or a lone move";
  EXPECT_EQ(*document->glyphs[0].curves, path_outline("M0 0 L4 0 L4 -6 Z")->curves);
  EXPECT_EQ(document->glyphs[0].bounds, (std::array<float, 4>{0, -6, 4, 0}));
  ASSERT_EQ(document->glyph_uses.size(), 1u) << "spaces give none";
  const GlyphUse& use = document->glyph_uses[0];
  EXPECT_EQ(use.glyph, 0u);
  EXPECT_EQ(use.transform, (std::array<float, 6>{1, 0, 0, 1, 72, 100}));
  EXPECT_NEAR(use.color[0], 25 / 255.0, 1e-6);
  EXPECT_TRUE(document->mesh_vertices.empty()) << "paths in defs are not drawn";
}

TEST_F(PageReading, APathDrawnOutsideDefsIsBothAGlyphAndAMesh) {
  const auto document = read(svg_page(R"~(<path id="box" fill="red" d="M0 0 H10 V10 H0 Z"/>)~"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->glyphs.size(), 1u);
  EXPECT_FALSE(document->mesh_vertices.empty());
}

TEST_F(PageReading, OneGlyphTextOnTwoPagesSharesOneCurveList) {
  const std::string page = svg_page(R"~(<defs><path id="a" d="M0 0 L1 0 L1 1 Z"/></defs><use xlink:href="#a"/>)~");
  const auto first = read(page);
  // The second page uses another id for the same path data. Pointers are compared, not curves: the
  // cache is keyed by the data text, so both pages must hold the very same list.
  const auto second = read(svg_page(R"~(<defs><path id="other-id" d="M0 0 L1 0 L1 1 Z"/></defs>)~"));
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->glyphs.size(), 1u);
  ASSERT_EQ(second->glyphs.size(), 1u);
  EXPECT_EQ(first->glyphs[0].curves.get(), second->glyphs[0].curves.get());
  EXPECT_EQ(cache.size(), 1u);
}

// Every end point of the outline's pieces on the boundary of the union of (0, 0)–(10, 10) and (5, 5)–(15, 15).
bool on_union_boundary(float x, float y) {
  const auto on_square_edge = [](float px, float py, float lo, float hi) {
    const bool inside = px >= lo && px <= hi && py >= lo && py <= hi;
    return inside && (px == lo || px == hi || py == lo || py == hi);
  };
  const auto strictly_inside = [](float px, float py, float lo, float hi) {
    return px > lo && px < hi && py > lo && py < hi;
  };
  // A point on one square's edge counts unless the other square covers it: (10, 5) lies on both
  // edges and passes, while (10, 10) is strictly inside the second square and (5, 5) inside the
  // first, so both fail.
  return (on_square_edge(x, y, 0, 10) && !strictly_inside(x, y, 5, 15)) ||
         (on_square_edge(x, y, 5, 15) && !strictly_inside(x, y, 0, 10));
}

TEST_F(PageReading, OverlappingSameDirectionSquaresBecomeTheirUnionsOuterBoundary) {
  // Both squares run the same way round, so the overlap is filled and its inner edges must go.
  // Corners (10, 10) and (5, 5) vanish, the crossings (10, 5) and (5, 10) come in, and the count
  // is again eight.
  const char* data = "M0 0 L10 0 L10 10 L0 10 Z M5 5 L15 5 L15 15 L5 15 Z";
  const auto document = read(svg_page(std::string(R"~(<defs><path id="two" d=")~") + data + R"~("/></defs>)~"));
  ASSERT_TRUE(document);
  ASSERT_EQ(document->glyphs.size(), 1u);
  const auto& curves = *document->glyphs[0].curves;
  ASSERT_EQ(curves.size(), 8u) << "one contour of eight corners";
  // Eight curves and a set of eight distinct start points together mean that no corner is visited
  // twice.
  std::set<std::pair<float, float>> corners;
  for (const QuadCurve& curve : curves) {
    EXPECT_EQ(curve.p1x, curve.p2x);
    EXPECT_EQ(curve.p1y, curve.p2y) << "straight pieces";
    EXPECT_TRUE(on_union_boundary(curve.p0x, curve.p0y)) << curve.p0x << ", " << curve.p0y;
    corners.emplace(curve.p0x, curve.p0y);
  }
  const std::set<std::pair<float, float>> expected = {{0, 0}, {10, 0}, {10, 5}, {15, 5},
                                                      {15, 15}, {5, 15}, {5, 10}, {0, 10}};
  EXPECT_EQ(corners, expected);
  // The modulo joins the last curve to the first, so a gap at the seam is caught as well.
  for (std::size_t index = 0; index < curves.size(); ++index) {
    const QuadCurve& next = curves[(index + 1) % curves.size()];
    EXPECT_EQ(curves[index].p2x, next.p0x);
    EXPECT_EQ(curves[index].p2y, next.p0y) << "a closed contour";
  }
  EXPECT_EQ(document->glyphs[0].bounds, (std::array<float, 4>{0, 0, 15, 15}));
}

TEST_F(PageReading, ASquareWithAnOppositeHoleKeepsItsOwnSegments) {
  // The inner square runs against the outer one, so the windings cancel to 1 − 1 = 0 in the hole.
  // The contours do not cross, and the outline must equal the one built straight from the data.
  const char* data = "M0 0 L10 0 L10 10 L0 10 Z M3 3 L3 7 L7 7 L7 3 Z";
  const auto document = read(svg_page(std::string(R"~(<defs><path id="ring" d=")~") + data + R"~("/></defs>)~"));
  ASSERT_TRUE(document);
  ASSERT_EQ(document->glyphs.size(), 1u);
  EXPECT_EQ(*document->glyphs[0].curves, path_outline(data)->curves);
}

TEST(GlyphOutlineSimplifying, CurvesAreFlattenedAtFixedSteps) {
  // Quadratics are cut into 4 steps and cubics into 8, and Z adds no point, so the first contour
  // has 1 + 4 + 1 points and the second 1 + 8.
  const auto rings = flatten_for_simplify(parse_path_data("M0 0 Q4 8 8 0 L8 -4 Z M20 20 C20 30 30 30 30 20 Z M1 1 L2 2"));
  ASSERT_EQ(rings.size(), 2u) << "a contour of two points is dropped";
  EXPECT_EQ(rings[0].size(), 6u) << "the start, four quadratic points, one line end";
  // With start (0, 0), control (4, 8) and end (8, 0): x = (0 + 2·4 + 8) / 4 = 4 and y = (0 + 2·8 +
  // 0) / 4 = 4.
  EXPECT_EQ(rings[0][2], (Point2d{4, 4})) << "the quadratic at t = 1/2";
  EXPECT_EQ(rings[1].size(), 9u) << "the start and eight cubic points";
  // x = (20 + 3·20 + 3·30 + 30) / 8 = 25 and y = (20 + 3·30 + 3·30 + 20) / 8 = 27.5.
  EXPECT_EQ(rings[1][4], (Point2d{25, 27.5})) << "the cubic at t = 1/2";
  // Simplifying works on integer coordinates, so a point that cannot be placed there gives no
  // outline instead of a wrapped value.
  EXPECT_FALSE(simplify_to_outline({{{0, 0}, {1e300, 0}, {0, 1}}})) << "beyond the integer grid";
}

TEST_F(PageReading, ClipPathsGiveTheirFirstFourCorneredChild) {
  struct Case {
    const char* name;
    std::string definitions;
    std::optional<ClipQuad> clip;
  };
  // Corners are compared in order, from the least x and y and first along x; a rectangle must give
  // the same order as the path.
  const ClipQuad square{{Point2f{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  const ClipQuad moved{{Point2f{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
  // A child is passed over when it gives no quad: a circle, a path of two points, a rectangle of
  // zero width. The path's own translate moves the quad, and for two definitions of one id the
  // later stands.
  const std::vector<Case> cases = {
      {"a path", R"~(<clipPath id="c"><path d="M0 0 L10 0 L10 10 L0 10 Z"/></clipPath>)~", square},
      {"a translated path", R"~(<clipPath id="c"><path transform="translate(5, 5)" d="M0 0 L10 0 L10 10 L0 10 Z"/></clipPath>)~",
       moved},
      {"the clip path's own transform is not read",
       R"~(<clipPath id="c" transform="translate(5, 5)"><path d="M0 0 L10 0 L10 10 L0 10 Z"/></clipPath>)~", square},
      {"a rectangle", R"~(<clipPath id="c"><rect x="5" y="5" width="10" height="10"/></clipPath>)~", moved},
      {"a rectangle of zero width", R"~(<clipPath id="c"><rect x="5" y="5" width="0" height="10"/></clipPath>)~",
       std::nullopt},
      {"the first usable child", R"~(<clipPath id="c"><circle r="3"/><path d="M1 1 L2 2"/><rect width="10" height="10"/>)~"
                                 R"~(<path d="M9 9 L10 9 L10 10 L9 10 Z"/></clipPath>)~",
       square},
      {"the later of two ids", R"~(<clipPath id="c"><rect width="10" height="10"/></clipPath>)~"
                               R"~(<clipPath id="c"><rect x="5" y="5" width="10" height="10"/></clipPath>)~",
       moved},
      {"only direct children", R"~(<clipPath id="c"><g><rect width="10" height="10"/></g></clipPath>)~", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The clip is observed through an image drawn under it. A reference that gives no quad must
    // still leave the image in the page, without a clip.
    const auto document = read(svg_page("<defs>" + row.definitions + "</defs><g clip-path=\"url(#c)\">" +
                                        image_element("") + "</g>"));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->images.size(), 1u);
    EXPECT_EQ(document->images[0].clip, row.clip);
  }
}

TEST_F(PageReading, MasksTakeTheirFirstImageAndNamedImagesArePlacedByUses) {
  // The mask image's red channel scales the alpha: the 3 × 2 PNG's first pixel is pure red (255).
  const auto document = read(svg_page(
      "<defs>" + image_element(R"~(id="picture")~") + image_element(R"~(id="picture")~", png_3x2_base64) +
      R"~(<mask id="shapes"><rect width="5" height="5" fill="white"/></mask>)~" +
      R"~(<mask id="luminance"><g><use xlink:href="#missing"/><use xlink:href="##picture"/></g></mask>)~" +
      "</defs>" + R"~(<g mask="url(#shapes)"><use xlink:href="#picture" x="3" y="4"/></g>)~" +
      R"~(<g mask="url(#luminance)"><use xlink:href="#picture"/></g>)~"));
  ASSERT_TRUE(document);
  ASSERT_EQ(document->images.size(), 2u);
  const PageImage& unmasked = document->images[0];
  EXPECT_EQ(unmasked.pixels.width, 4u) << "the first image of the id";
  EXPECT_EQ(unmasked.pixels.pixels[3], 200) << "a mask of shapes is no mask";
  EXPECT_EQ(unmasked.transform, (std::array<float, 6>{1, 0, 0, 1, 3, 4}));
  // 200 · 9 / 255 cuts to 7. The other picture would leave 200, its first red byte being 255, so
  // the value also shows which one served as mask.
  const PageImage& masked = document->images[1];
  // The mask is the same 4 × 2 picture, every red byte 9: alpha 200 × 9 / 255.
  EXPECT_EQ(masked.pixels.pixels[3], 200 * 9 / 255);
}

TEST_F(PageReading, TheOutlineCacheEvictsTheOldestTextBeyond1024) {
  std::string definitions;
  // Each index gives a different text, so the loop makes 1025 entries, one more than the cache
  // holds.
  const auto glyph_text = [](int index) { return "M0 0 L" + std::to_string(index + 1) + " 0 L0 1 Z"; };
  for (int index = 0; index <= 1024; ++index) {
    definitions += "<path id=\"g" + std::to_string(index) + "\" d=\"" + glyph_text(index) + "\"/>";
  }
  const auto crowded = read(svg_page("<defs>" + definitions + "</defs>"));
  ASSERT_TRUE(crowded);
  // The page keeps the evicted outline: leaving the cache does not take curves away from a
  // document that holds them.
  ASSERT_EQ(crowded->glyphs.size(), 1025u);
  EXPECT_EQ(cache.size(), 1024u);
  EXPECT_FALSE(cache.find(glyph_text(0))) << "the first text inserted went";
  EXPECT_TRUE(cache.find(glyph_text(1)));
  EXPECT_TRUE(cache.find(glyph_text(1024)));

  // Text 0 misses, is built again and takes a place, which pushes out text 1. That text had just
  // been found above, so finding does not renew an entry.
  const auto later = read(svg_page("<defs><path id=\"again\" d=\"" + glyph_text(0) + "\"/></defs>"));
  ASSERT_TRUE(later);
  ASSERT_EQ(later->glyphs.size(), 1u);
  EXPECT_NE(later->glyphs[0].curves.get(), crowded->glyphs[0].curves.get()) << "built again";
  EXPECT_EQ(*later->glyphs[0].curves, *crowded->glyphs[0].curves);
  EXPECT_FALSE(cache.find(glyph_text(1))) << "and the next oldest made room";
}

TEST(GlyphOutlineCaching, ALookupDoesNotRefreshAnEntryAndAFailureIsRemembered) {
  GlyphOutlineCache cache(2);
  int builds = 0;
  const auto build = [&](std::string_view data) {
    ++builds;
    return build_glyph_outline(data);
  };
  EXPECT_FALSE(cache.find_or_build("M1 1", build));
  EXPECT_FALSE(cache.find_or_build("M1 1", build));
  EXPECT_EQ(builds, 1) << "no outline is an answer too";
  EXPECT_TRUE(cache.find_or_build("M0 0 L1 0 L0 1 Z", build));
  // A hit on the oldest entry; if it moved the entry to the back, the next insertion would evict
  // the L1 triangle instead.
  EXPECT_TRUE(cache.find_or_build("M1 1", build) == std::nullopt);
  EXPECT_TRUE(cache.find_or_build("M0 0 L2 0 L0 2 Z", build));
  EXPECT_EQ(builds, 3);
  EXPECT_FALSE(cache.find("M1 1")) << "oldest inserted, though looked up last but one";
  EXPECT_TRUE(cache.find("M0 0 L1 0 L0 1 Z"));
}

}  // namespace
}  // namespace quillmere::plugins::pdf
