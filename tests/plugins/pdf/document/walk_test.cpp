/*
 * Walks small SVG pages and checks what lands in the page document: paint, transforms, glyph uses,
 * images, masks, clips, drawing order and the limits on depth and repeated use. Tests about paint
 * swap the tessellator for a recorder that notes each request in a shared list, which has to be
 * emptied before a walk; others run the default mesher and look at the vertices. Many tests are
 * tables of cases with a fresh page per case, and many end with the fixture's invariant check, so
 * a case can fail on a broken draw order even when its own expectation holds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/data_uri.hpp"
#include "walk_fixture.hpp"

namespace quillmere::plugins::pdf {
namespace {

using testing::document_invariant_fault;
using testing::svg_page;
using testing::WalkedPage;

// What the walk asked of the tessellator for each path; the recording mesher adds one triangle per call so
// that the document's draw order still has something to cover.
struct MeshCall {
  Affine transform;
  FillRequest fill;
  StrokeRequest stroke;
};
// Filled by record_mesh_call and shared by the tests in this file. It outlives a single walk, so a
// test clears it before walking; otherwise index 0 would still hold the first call of an earlier
// case.
std::vector<MeshCall> mesh_calls;

// Stands in for the tessellator in a walk. It ignores the path data and keeps the transform and
// both paint requests, so a test can check what was asked for without working back from triangles.
void record_mesh_call(std::string_view, const Affine& transform, const FillRequest& fill,
                      const StrokeRequest& stroke, std::vector<MeshVertex>& mesh) {
  mesh_calls.push_back({transform, fill, stroke});
  // The growth has to be a non-zero multiple of three, because the invariant check turns down
  // empty mesh runs and broken triangles. The new vertices are value-initialised, and their
  // contents are not looked at.
  mesh.resize(mesh.size() + 3);
}

using Rgba = std::array<float, 4>;

// The colour and alpha of the part when the request would draw it.
std::optional<Rgba> drawn_fill(const FillRequest& fill) {
  // The threshold is one step of an 8-bit channel, about 0.0039, the same one the fixture applies
  // to glyph uses. An alpha of 0.001 therefore counts as not drawn.
  if (!fill.present || fill.alpha < 1.0f / 255.0f) return std::nullopt;
  return Rgba{fill.r, fill.g, fill.b, fill.alpha};
}
std::optional<Rgba> drawn_stroke(const StrokeRequest& stroke) {
  // Written as !(width > 0) so that a NaN width is turned away together with zero and negative
  // ones; width <= 0 would be false for NaN and let it through.
  if (!stroke.present || stroke.alpha < 1.0f / 255.0f || !(stroke.width > 0)) return std::nullopt;
  return Rgba{stroke.r, stroke.g, stroke.b, stroke.alpha};
}

// Compares two optional colours: both must be present or both absent, and present ones must agree
// per channel within 1e-6. The ASSERT leaves this helper alone, not the calling test, so a caller
// carries on after a mismatch; it is there to keep the loop from reading an empty optional.
void expect_color(const std::optional<Rgba>& actual, const std::optional<Rgba>& wanted, const std::string& what) {
  ASSERT_EQ(actual.has_value(), wanted.has_value()) << what;
  if (!actual) return;
  for (std::size_t channel = 0; channel < 4; ++channel) {
    EXPECT_NEAR((*actual)[channel], (*wanted)[channel], 1e-6) << what << ", channel " << channel;
  }
}

// The outline closes after three corners, so it is a triangle 10 units wide and high. It has an
// area to fill, unlike the vertical lines used in some cases below.
constexpr const char* square = R"~(d="M0 0 L10 0 L10 10 Z")~";

// Puts the given attributes after the path data. With an empty string the result is a path that
// names no paint at all, which is how the defaults are tested.
std::string path(const std::string& attributes) { return std::string("<path ") + square + " " + attributes + "/>"; }

// Channels are red, green, blue and alpha, with 1 as full strength.
constexpr Rgba black{0, 0, 0, 1};
constexpr Rgba red{1, 0, 0, 1};
constexpr Rgba blue{0, 0, 1, 1};

TEST(WalkPaint, FillsAndStrokesTakeOwnOrInheritedPaint) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<Rgba> fill;
    std::optional<Rgba> stroke;
  };
  // Values are scaled by 255 and not capped: rgb(510,0,0) gives a red of 2, and a stroke of
  // #00000040 with stroke-opacity 2 goes from 64 / 255 to 128 / 255. A group opacity of 1.5, by
  // contrast, counts as 1. Colour forms the walk does not take, such as rgba() or four hex digits,
  // fall back to the inherited paint, which is why those cases sit inside a coloured group: the
  // group's colour in the result tells a fallback from the black default.
  const std::vector<Case> cases = {
      {"a bare path in opaque black", path(""), black, std::nullopt},
      {"fill none, black stroke", path(R"~(fill="none" stroke="#000")~"), std::nullopt, black},
      {"a gradient fill inside a red group", R"~(<g fill="red">)~" + path(R"~(fill="url(#gradient)")~") + "</g>", red,
       std::nullopt},
      {"a gradient fill at the top", path(R"~(fill="url(#gradient)")~"), black, std::nullopt},
      {"three hex digits", path(R"~(fill="#abc")~"), Rgba{0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}, std::nullopt},
      {"eight hex digits", path(R"~(fill="#aabbcc80")~"), Rgba{0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 128 / 255.0f},
       std::nullopt},
      {"four hex digits inherit", R"~(<g fill="red">)~" + path(R"~(fill="#1234")~") + "</g>", red, std::nullopt},
      {"a name in capitals with spaces", path(R"~(fill=" RED ")~"), red, std::nullopt},
      {"a capitalised name", path(R"~(fill="White")~"), Rgba{1, 1, 1, 1}, std::nullopt},
      {"rgb with spaces", path(R"~(fill="rgb(255, 0, 0)")~"), red, std::nullopt},
      {"RGB inherits", R"~(<g fill="blue">)~" + path(R"~(fill="RGB(255,0,0)")~") + "</g>", blue, std::nullopt},
      {"rgb of percentages inherits", R"~(<g fill="blue">)~" + path(R"~(fill="rgb(100%,0%,0%)")~") + "</g>", blue,
       std::nullopt},
      {"rgba inherits", R"~(<g fill="blue">)~" + path(R"~(fill="rgba(255,0,0,1)")~") + "</g>", blue, std::nullopt},
      {"rgb beyond 255", path(R"~(fill="rgb(510,0,0)")~"), Rgba{2, 0, 0, 1}, std::nullopt},
      {"stroke-opacity 2 doubles", path(R"~(fill="none" stroke="#00000040" stroke-opacity="2")~"), std::nullopt,
       Rgba{0, 0, 0, 128 / 255.0f}},
      {"stroke-opacity is not trimmed", path(R"~(fill="none" stroke="#000" stroke-opacity=" 0.5")~"), std::nullopt,
       black},
      {"group opacity 1.5 counts as 1", R"~(<g opacity="1.5">)~" + path("") + "</g>", black, std::nullopt},
      {"a group's fill-opacity halves the strokes below", R"~(<g fill-opacity="0.5">)~" +
                                                               path(R"~(fill="none" stroke="#000")~") + "</g>",
       std::nullopt, Rgba{0, 0, 0, 0.5f}},
      {"a path's own opacity does not reach its stroke", path(R"~(opacity="0.5" stroke="#000")~"),
       Rgba{0, 0, 0, 0.5f}, black},
      {"a group's stroke passes down", R"~(<g stroke="blue" fill="none">)~" + path("") + "</g>", std::nullopt, blue},
      {"a vertical line without a stroke is skipped", R"~(<path d="M5 0 L5 10"/>)~", std::nullopt, std::nullopt},
      // The inherited fill is still asked for; a line has no area to fill.
      {"a vertical line with a stroke is drawn", R"~(<path d="M5 0 L5 10" stroke="#000"/>)~", black, black},
      {"a path without data", R"~(<path fill="red"/>)~", std::nullopt, std::nullopt},
      {"a path too faint to draw", path(R"~(fill-opacity="0.001")~"), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    ASSERT_TRUE(page.load(svg_page(c.content))) << c.name;
    mesh_calls.clear();
    page.walk(record_mesh_call);
    // Each case holds one path, so more than one call would mean it was walked twice. None is
    // allowed, since a path with nothing to draw may be skipped before the mesher is reached.
    ASSERT_LE(mesh_calls.size(), 1u) << c.name;
    // A missing call and a call whose request would draw nothing both become nullopt, so the table
    // does not depend on which side drops the paint.
    const std::optional<Rgba> fill = mesh_calls.empty() ? std::nullopt : drawn_fill(mesh_calls[0].fill);
    const std::optional<Rgba> stroke = mesh_calls.empty() ? std::nullopt : drawn_stroke(mesh_calls[0].stroke);
    expect_color(fill, c.fill, std::string(c.name) + ": fill");
    expect_color(stroke, c.stroke, std::string(c.name) + ": stroke");
    EXPECT_EQ(document_invariant_fault(page.document), "") << c.name;
  }
}

// Uses the default mesher, so it covers the whole way from a path without paint attributes to
// coloured vertices and a draw order entry.
TEST(WalkPaint, ABarePathBecomesOpaqueBlackFillTriangles) {
  WalkedPage page;
  ASSERT_TRUE(page.load(svg_page(path(""))));
  page.walk();
  // Without this the loop below would pass on an empty mesh without checking anything.
  ASSERT_FALSE(page.document.mesh_vertices.empty());
  for (const MeshVertex& vertex : page.document.mesh_vertices) {
    EXPECT_EQ(vertex.color, black);
    EXPECT_EQ(vertex.offset, (std::array<float, 2>{0, 0})) << "no stroke triangles";
  }
  // One run has to start at vertex 0 and cover the whole mesh, because a single path leaves
  // nothing to split it.
  EXPECT_EQ(page.document.draw_order, (std::vector<DrawOp>{{DrawOpKind::Mesh, 0,
                                                              static_cast<std::uint32_t>(
                                                                  page.document.mesh_vertices.size())}}));
}

TEST(WalkPaint, StrokeWidthIsInheritedAndOneUnitAtTheRoot) {
  struct Case {
    const char* name;
    std::string content;
    float width;
  };
  const std::vector<Case> cases = {
      {"one unit at the root", path(R"~(fill="none" stroke="#000")~"), 1},
      {"from the group", R"~(<g stroke-width="4">)~" + path(R"~(fill="none" stroke="#000")~") + "</g>", 4},
      {"its own wins", R"~(<g stroke-width="4">)~" + path(R"~(fill="none" stroke="#000" stroke-width="2")~") + "</g>",
       2},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    ASSERT_TRUE(page.load(svg_page(c.content))) << c.name;
    mesh_calls.clear();
    page.walk(record_mesh_call);
    // Exactly one call is required here, because the next line reads entry 0 and an empty list
    // would make that undefined behaviour.
    ASSERT_EQ(mesh_calls.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(mesh_calls[0].stroke.width, c.width) << c.name;
  }
}

// The path's own scale acts before the group's shift: x from 0 to 1 becomes 0 to 2 and then 10 to
// 12, while y ends at 2. In the other order x would run from 20 to 22, so the bounds tell the two
// apart.
TEST(WalkTransform, PathsAreMappedByTheirGroupsAndOwnTransforms) {
  WalkedPage page;
  ASSERT_TRUE(page.load(svg_page(R"~(<g transform="translate(10)"><path d="M0 0 L1 0 L1 1 Z" transform="scale(2)"/></g>)~")));
  page.walk();
  ASSERT_FALSE(page.document.mesh_vertices.empty());
  // The starting values lie far outside the drawing, so the first vertex replaces them.
  float max_x = -1e9f, max_y = -1e9f, min_x = 1e9f;
  for (const MeshVertex& vertex : page.document.mesh_vertices) {
    max_x = std::max(max_x, vertex.position[0]);
    min_x = std::min(min_x, vertex.position[0]);
    max_y = std::max(max_y, vertex.position[1]);
  }
  EXPECT_FLOAT_EQ(min_x, 10);
  EXPECT_FLOAT_EQ(max_x, 12);
  EXPECT_FLOAT_EQ(max_y, 2);
}

TEST(WalkGlyphs, UsesOfGlyphs) {
  using Transform = std::array<float, 6>;
  struct Case {
    const char* name;
    std::string content;
    std::vector<Transform> transforms;  // of the glyph uses, in order
    std::optional<Rgba> first_color;    // colour and alpha of the first use
  };
  // In the symbol case the matrices multiply as use, symbol, child: translate(10 0) times scale(2)
  // gives {2, 0, 0, 2, 10, 0}. The second child adds its shift of 1 inside the doubled space, so
  // its x offset is 10 + 2 × 1 = 12. Paint takes another way: it comes from around the use and the
  // child, while a fill on the symbol or on the use that names the symbol is left out.
  const std::vector<Case> cases = {
      {"an xlink href: the use's transform, its x and y ignored",
       R"~(<use xlink:href="#g1" x="5" y="7" transform="translate(3 4)"/>)~", {Transform{1, 0, 0, 1, 3, 4}}, black},
      {"a plain href with two hashes", R"~(<use href="##g1"/>)~", {Transform{1, 0, 0, 1, 0, 0}}, black},
      {"an href without a hash", R"~(<use href="g1"/>)~", {Transform{1, 0, 0, 1, 0, 0}}, black},
      {"fill-opacity 0 draws nothing", R"~(<use href="#g1" fill-opacity="0"/>)~", {}, std::nullopt},
      {"its own fill, faded by the group", R"~(<g opacity="0.5"><use href="#g1" fill="red"/></g>)~",
       {Transform{1, 0, 0, 1, 0, 0}}, Rgba{1, 0, 0, 0.5f}},
      {"a symbol's children under the use times the symbol",
       R"~(<symbol id="s" transform="scale(2)"><use href="#g1"/><use href="#g1" transform="translate(1 0)"/></symbol>)~"
       R"~(<use href="#s" transform="translate(10 0)"/>)~",
       {Transform{2, 0, 0, 2, 10, 0}, Transform{2, 0, 0, 2, 12, 0}}, black},
      {"a symbol keeps inherited paint, not its own",
       R"~(<symbol id="s" fill="blue"><use href="#g1"/></symbol><g fill="red"><use href="#s" fill="blue"/></g>)~",
       {Transform{1, 0, 0, 1, 0, 0}}, red},
      {"an id in no map", R"~(<use href="#missing"/>)~", {}, std::nullopt},
      {"no href", R"~(<use/>)~", {}, std::nullopt},
      {"a glyph in defs is not drawn by itself", R"~(<defs><use href="#g1"/></defs>)~", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    ASSERT_TRUE(page.load(svg_page(c.content), {"g1"})) << c.name;
    page.walk();
    // The counts must match before the loop indexes both lists by the same number. This also
    // covers the cases that expect no use at all.
    ASSERT_EQ(page.document.glyph_uses.size(), c.transforms.size()) << c.name;
    for (std::size_t index = 0; index < c.transforms.size(); ++index) {
      EXPECT_EQ(page.document.glyph_uses[index].transform, c.transforms[index]) << c.name << ", use " << index;
      EXPECT_EQ(page.document.glyph_uses[index].glyph, 0u) << c.name;
    }
    // The cases that name a colour also list at least one transform, so the count check above
    // guarantees that front() has an element.
    if (c.first_color) {
      const GlyphUse& use = page.document.glyph_uses.front();
      expect_color(Rgba{use.color[0], use.color[1], use.color[2], use.alpha}, c.first_color, c.name);
    }
    // Glyph uses go into a list of their own; a page made of them alone must leave the mesh empty.
    EXPECT_TRUE(page.document.mesh_vertices.empty()) << c.name;
    EXPECT_EQ(document_invariant_fault(page.document), "") << c.name;
  }
}

// Builds an image element around a PNG data URI. The attributes follow the closed href, and the
// Base64 can be replaced to test another picture or text broken by white space.
std::string png_image(const std::string& attributes, const std::string& base64 = testing::png_3x2_base64) {
  return R"~(<image xlink:href="data:image/png;base64,)~" + base64 + "\" " + attributes + "/>";
}

TEST(WalkImages, PlacedAtTheirSizeAndPosition) {
  const std::string png = testing::png_3x2_base64;
  struct Case {
    const char* name;
    std::string content;
    std::size_t images;
    float width;
    float height;
    std::array<float, 6> transform;
  };
  // Position goes through the transform but size does not: x = 5 and y = 6 under scale(2) give the
  // offset (10, 12), while the width stays 30 in the image's own units. A missing side falls back
  // to the pixel size on its own, so a use with only width 9 is 9 wide and 2 high.
  const std::vector<Case> cases = {
      {"no size: the pixel size", png_image(""), 1, 3, 2, {1, 0, 0, 1, 0, 0}},
      {"line breaks inside the Base64", png_image("", png.substr(0, 20) + "\n   \r\n" + png.substr(20)), 1, 3, 2,
       {1, 0, 0, 1, 0, 0}},
      {"its own size, position and transform",
       png_image(R"~(x="5" y="6" width="30pt" height="20" transform="scale(2)")~"), 1, 30, 20, {2, 0, 0, 2, 10, 12}},
      {"inside a moved group", R"~(<g transform="translate(1 2)">)~" + png_image(R"~(x="5")~") + "</g>", 1, 3, 2,
       {1, 0, 0, 1, 6, 2}},
      {"a network address is skipped", R"~(<image href="https://example.com/a.png" width="5" height="5"/>)~", 0, 0, 0,
       {}},
      {"bytes that are no image", R"~(<image href="data:image/png;base64,aGVsbG8="/>)~", 0, 0, 0, {}},
      {"an image of the page's images through a use", R"~(<use href="#img" x="4" width="9"/>)~", 1, 9, 2,
       {1, 0, 0, 1, 4, 0}},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    ASSERT_TRUE(page.load(svg_page(c.content))) << c.name;
    // Decodes the same PNG the inline cases embed, so the pixel checks below hold equally for an
    // image placed through a use.
    const auto decoded = [] {
      pugi::xml_document holder;
      const std::string xml = svg_page(png_image(""));
      holder.load_string(xml.c_str());
      return decode_data_uri_image(holder.document_element().first_child());
    }();
    ASSERT_TRUE(decoded);
    // Added for each case, though just the one with a use refers to #img. The others show that an
    // image in the map is not drawn unless something names it.
    page.maps.add_image("img", *decoded);
    page.walk();
    ASSERT_EQ(page.document.images.size(), c.images) << c.name;
    EXPECT_EQ(document_invariant_fault(page.document), "") << c.name;
    // Cases that place nothing stop here, since front() on an empty list is undefined behaviour.
    if (c.images == 0) continue;
    const PageImage& image = page.document.images.front();
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.transform, c.transform) << c.name;
    EXPECT_EQ(image.pixels.width, 3u) << c.name;
    EXPECT_EQ(image.pixels.height, 2u) << c.name;
    // 3 × 2 pixels of four bytes each make 24.
    ASSERT_EQ(image.pixels.pixels.size(), 24u) << c.name;
    // Red, green, blue on the first row; the fifth pixel half transparent; no opacity of the walk applies.
    EXPECT_EQ(std::vector<std::uint8_t>(image.pixels.pixels.begin(), image.pixels.pixels.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}))
        << c.name;
    // Pixel 4 is column 1 of row 1 in an image three wide; its alpha is the last of its four
    // bytes, byte 19.
    EXPECT_EQ(image.pixels.pixels[4 * 4 + 3], 128) << c.name;
  }
}

TEST(WalkImages, OpacityDoesNotReachImages) {
  WalkedPage page;
  ASSERT_TRUE(page.load(svg_page(R"~(<g opacity="0.1" fill-opacity="0.1">)~" + png_image(R"~(opacity="0")~") + "</g>")));
  page.walk();
  ASSERT_EQ(page.document.images.size(), 1u);
  // Byte 3 is the alpha of the first pixel, which is opaque in the PNG. Any of the three opacities
  // reaching the pixels would lower it.
  EXPECT_EQ(page.document.images[0].pixels.pixels[3], 255);
}

TEST(WalkImages, IncompletePixelsAreNotPlaced) {
  struct Case {
    const char* name;
    DecodedImage pixels;
  };
  // A 2 × 2 image needs 16 bytes, so 15 is the nearest size that falls short. The other two cases
  // have byte counts that match their area of zero, so a check on the byte count alone would let
  // them pass.
  const std::vector<Case> cases = {
      {"fewer bytes than width × height × 4", DecodedImage{std::vector<std::uint8_t>(15), 2, 2}},
      {"no width", DecodedImage{{}, 0, 2}},
      {"no height", DecodedImage{{}, 2, 0}},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    ASSERT_TRUE(page.load(svg_page(R"~(<use href="#img" width="4" height="4"/>)~"))) << c.name;
    page.maps.add_image("img", c.pixels);
    page.walk();
    EXPECT_TRUE(page.document.images.empty()) << c.name;
    // The draw order has to stay empty too, because an entry for an image that was not stored
    // would point past the end of the list.
    EXPECT_TRUE(page.document.draw_order.empty()) << c.name;
  }
}

TEST(WalkImages, AMaskOfAnotherSizeMultipliesAlphaByItsRedBytes) {
  WalkedPage page;
  ASSERT_TRUE(page.load(svg_page(R"~(<g mask="url(#m)">)~" + png_image("", testing::png_4x2_base64) + "</g>" +
                                 png_image(R"~(mask="url(#m)")~", testing::png_4x2_base64))));
  // 2 × 3 mask: the 4 × 2 image's columns 0–1 take mask column 0, 2–3 column 1; its row 1 takes mask row 1.
  DecodedImage mask{std::vector<std::uint8_t>(2 * 3 * 4, 255), 2, 3};
  const std::uint8_t reds[3][2] = {{50, 150}, {110, 210}, {170, 255}};
  for (std::uint32_t row = 0; row < 3; ++row) {
    // Red is the first of four bytes, and the others stay 255. Reading the mask's alpha, green or
    // blue instead would leave the image's alpha at 200 and fail the test.
    for (std::uint32_t column = 0; column < 2; ++column) mask.pixels[(row * 2 + column) * 4] = reds[row][column];
  }
  page.maps.add_mask("m", mask);
  page.walk();
  ASSERT_EQ(page.document.images.size(), 2u);
  std::vector<std::uint8_t> masked, unmasked;
  // Visits the alpha bytes 3, 7 and so on to 31 of the 4 × 2 image, row by row.
  for (std::size_t at = 3; at < 32; at += 4) {
    masked.push_back(page.document.images[0].pixels.pixels[at]);
    unmasked.push_back(page.document.images[1].pixels.pixels[at]);
  }
  // The product is cut off, not rounded: 200 × 150 / 255 is 117.6 and gives 117, and 200 × 210 /
  // 255 is 164.7 and gives 164. Image row 1 of 2 falls on mask row 1 of 3, as 1 × 3 / 2 rounds
  // down to 1, so the mask's last row is not used.
  EXPECT_EQ(masked, (std::vector<std::uint8_t>{39, 39, 117, 117, 86, 86, 164, 164}));
  EXPECT_EQ(unmasked, (std::vector<std::uint8_t>(8, 200))) << "an image's own mask attribute is not read";
}

TEST(WalkClips, AGroupClipReachesImagesAndANestedOneReplacesIt) {
  WalkedPage page;
  // Images are numbered in document order: 0 directly in the outer group, 1 under the inner clip,
  // 2 under the unknown one and 3 after the outer group has closed. The last one shows that a clip
  // ends with its group.
  ASSERT_TRUE(page.load(svg_page(R"~(<g clip-path="url(#outer)">)~" + png_image("") +
                                 R"~(<g clip-path="url(#inner)">)~" + png_image("") + "</g>" +
                                 R"~(<g clip-path="url(#unknown)">)~" + png_image("") + "</g>" + path("") +
                                 "</g>" + png_image(""))));
  const ClipQuad outer{{Point2f{0, 0}, Point2f{5, 0}, Point2f{5, 5}, Point2f{0, 5}}};
  const ClipQuad inner{{Point2f{1, 1}, Point2f{2, 1}, Point2f{2, 2}, Point2f{1, 2}}};
  page.maps.add_clip("outer", outer);
  page.maps.add_clip("inner", inner);
  page.walk();
  ASSERT_EQ(page.document.images.size(), 4u);
  EXPECT_EQ(page.document.images[0].clip, outer);
  EXPECT_EQ(page.document.images[1].clip, inner) << "a named clip replaces the inherited one";
  EXPECT_EQ(page.document.images[2].clip, outer) << "an id no map holds keeps the inherited clip";
  EXPECT_EQ(page.document.images[3].clip, std::nullopt);
  EXPECT_FALSE(page.document.mesh_vertices.empty()) << "the path inside the clip is still drawn, unclipped";
  EXPECT_EQ(document_invariant_fault(page.document), "");
}

TEST(WalkOrder, PaintersOrderOfMeshesAndImages) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<DrawOpKind> kinds;
  };
  using enum DrawOpKind;
  // Neighbouring paths share one mesh run, and an image is what splits it, so Mesh appears twice
  // just when an image stands between two paths. Glyph uses and skipped paths must not split a
  // run.
  const std::vector<Case> cases = {
      {"two paths make one run", path("") + path(R"~(fill="red")~"), {Mesh}},
      {"a path, an image and a path", path("") + png_image("") + path(""), {Mesh, Image, Mesh}},
      {"a glyph use between paths takes no place", path("") + R"~(<use href="#g1"/>)~" + path(""), {Mesh}},
      {"a skipped path between paths", path("") + R"~(<path d="M1 1"/>)~" + path(""), {Mesh}},
      {"a pattern outside defs draws its path", R"~(<pattern id="p">)~" + path("") + "</pattern>", {Mesh}},
      {"a marker outside defs draws its path", R"~(<marker>)~" + path("") + "</marker>", {Mesh}},
      {"every child of a switch", "<switch>" + path("") + path("") + "</switch>", {Mesh}},
      {"a pattern inside defs draws nothing", R"~(<defs><pattern id="p">)~" + path("") + "</pattern></defs>", {}},
      {"clip paths, masks and symbols draw nothing",
       "<clipPath>" + path("") + "</clipPath><mask>" + path("") + "</mask><symbol>" + path("") + "</symbol>", {}},
      {"shapes and text draw nothing", R"~(<rect width="5" height="5"/><text>a</text>)~", {}},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    // The glyph g1 is registered for every case, though a single one uses it; without it that use
    // would be skipped for want of a glyph and prove nothing about order.
    ASSERT_TRUE(page.load(svg_page(c.content), {"g1"})) << c.name;
    page.walk();
    std::vector<DrawOpKind> kinds;
    for (const DrawOp& op : page.document.draw_order) kinds.push_back(op.kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(document_invariant_fault(page.document), "") << c.name;
  }
}

// Opens and closes the same number of groups, which keeps the text well-formed at any depth; with
// zero levels it returns the innermost text alone.
std::string nested_groups(int levels, const std::string& innermost) {
  std::string text;
  for (int level = 0; level < levels; ++level) text += "<g>";
  text += innermost;
  for (int level = 0; level < levels; ++level) text += "</g>";
  return text;
}

TEST(WalkDepth, ElementsMoreThan257LevelsDownDrawNothing) {
  struct Case {
    const char* name;
    int groups;  // the path sits one level below the innermost group
    bool drawn;
  };
  // With 256 groups the root is level 0, the groups are levels 1 to 256 and the path is at 257,
  // the last level drawn. One group more puts it at 258. The case of 400 shows that nothing is
  // drawn again further down.
  const std::vector<Case> cases = {
      {"257 levels below the root", 256, true},
      {"258 levels below the root", 257, false},
      {"far below", 400, false},
  };
  for (const Case& c : cases) {
    WalkedPage page;
    ASSERT_TRUE(page.load(svg_page(nested_groups(c.groups, path(""))))) << c.name;
    page.walk();
    EXPECT_EQ(!page.document.mesh_vertices.empty(), c.drawn) << c.name;
  }
}

// Meshes are not the point here: one triangle per path keeps the walk's own cost in view.
void one_triangle(std::string_view, const Affine&, const FillRequest& fill, const StrokeRequest&,
                  std::vector<MeshVertex>& mesh) {
  // The corners carry just the fill colour and no position, since the tests using this mesher
  // count vertices and do not look at shapes.
  for (int corner = 0; corner < 3; ++corner) mesh.push_back(MeshVertex{{fill.r, fill.g, fill.b, fill.alpha}, {}, {}});
}

TEST(WalkUseCycles, ASymbolUsingItselfTwiceEndsAtOnce) {
  WalkedPage page;
  // The symbol names itself twice, so following the inner uses would double the work at every
  // level.
  ASSERT_TRUE(page.load(svg_page(R"~(<symbol id="s">)~" + path("") +
                                 R"~(<use href="#s"/><use href="#s"/></symbol><use href="#s"/>)~")));
  const auto started = std::chrono::steady_clock::now();
  page.walk(one_triangle);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_EQ(page.document.mesh_vertices.size(), 3u) << "the symbol's path is drawn once, by the outer use";
  EXPECT_EQ(document_invariant_fault(page.document), "");
}

// A symbol is barred just while it is being expanded. The use of t reaches s twice, giving two
// glyphs, and the later direct use of s gives the third. If an id stayed barred after its first
// expansion, the count would be 1.
TEST(WalkUseCycles, ASymbolMayBeUsedAgainOnceItsExpansionEnds) {
  WalkedPage page;
  ASSERT_TRUE(page.load(svg_page(R"~(<symbol id="s"><use href="#g1"/></symbol><symbol id="t"><use href="#s"/>)~"
                                 R"~(<use href="#s"/></symbol><use href="#t"/><use href="#s"/>)~"),
                        {"g1"}));
  page.walk();
  EXPECT_EQ(page.document.glyph_uses.size(), 3u);
}

TEST(WalkUseCycles, DoublingChainsStopAtTheElementBudget) {
  // s0 uses s1 twice, s1 uses s2 twice, …: 2^40 glyph uses if nothing stopped it.
  std::string content;
  const int levels = 40;
  for (int level = 0; level < levels; ++level) {
    const std::string next = "#s" + std::to_string(level + 1);
    content += "<symbol id=\"s" + std::to_string(level) + "\"><use href=\"" + next + "\"/><use href=\"" + next +
               "\"/></symbol>";
  }
  // The last symbol holds the glyph itself, so glyph uses appear only when the walk gets through
  // all 40 doubling levels.
  content += "<symbol id=\"s" + std::to_string(levels) + R"~("><use href="#g1"/></symbol><use href="#s0"/>)~";
  content += R"~(<use href="#g1"/>)~";
  WalkedPage page;
  ASSERT_TRUE(page.load(svg_page(content), {"g1"}));
  page.walk();
  // The lower bound shows that the walk reached the last symbol many times and was not stopped
  // early by depth. The upper bound holds because a glyph use costs at least one walked element.
  EXPECT_GT(page.document.glyph_uses.size(), 1000u);
  EXPECT_LE(page.document.glyph_uses.size(), max_walked_elements);
  EXPECT_EQ(document_invariant_fault(page.document), "");
}

}  // namespace
}  // namespace quillmere::plugins::pdf
