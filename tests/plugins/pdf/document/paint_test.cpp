/*
 * Holds the readers for paint attributes to their tables: colours, url references, opacity, href
 * and stroke width. The difference between no value and a value runs through them: an attribute
 * that is absent or unreadable gives nullopt or a stated fallback, while none is a real, fully
 * transparent colour. The colour and url tests pass text directly; the others parse a small
 * document and read from its elements, because which attribute is found is part of what they
 * check.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "document/paint.hpp"

namespace quillmere::plugins::pdf {
namespace {

TEST(SvgColor, Grammar) {
  struct Case {
    const char* name;
    std::optional<std::string_view> text;
    std::optional<PaintColor> color;
  };
  // Colour names are trimmed and match in any case, but rgb must be lower case. Hex takes 3, 6 or
  // 8 digits, and in the short form each digit is doubled, so a becomes aa. Inside rgb the first
  // three numbers are divided by 255 without clamping, so 510 gives 2; percentages, infinities and
  // fewer than three numbers give nothing.
  const std::vector<Case> cases = {
      {"absent inherits", std::nullopt, std::nullopt},
      {"none", "none", PaintColor{0, 0, 0, 0}},
      {"transparent in any case", " TransParent ", PaintColor{0, 0, 0, 0}},
      {"red upper case with spaces", " RED ", PaintColor{1, 0, 0, 1}},
      {"white capitalised", "White", PaintColor{1, 1, 1, 1}},
      {"green is exactly one half", "green", PaintColor{0, 0.5f, 0, 1}},
      {"an unknown name", "orange", std::nullopt},
      {"three digits doubled", "#abc", PaintColor{0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}},
      {"six digits any case", "#FF8000", PaintColor{1, 0x80 / 255.0f, 0, 1}},
      {"eight digits carry alpha", "#aabbcc80", PaintColor{0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 128 / 255.0f}},
      {"four digits", "#1234", std::nullopt},
      {"a digit that is not hexadecimal", "#12345g", std::nullopt},
      {"a lone hash", "#", std::nullopt},
      {"rgb with spaces", "rgb(255, 0, 0)", PaintColor{1, 0, 0, 1}},
      {"rgb unclamped", "rgb(510,0,0)", PaintColor{2, 0, 0, 1}},
      {"rgb extra numbers ignored", "rgb(0 255 0 7)", PaintColor{0, 1, 0, 1}},
      {"rgb of fractions", "rgb(127.5,0,0)", PaintColor{0.5f, 0, 0, 1}},
      {"RGB upper case", "RGB(255,0,0)", std::nullopt},
      {"rgb percentages", "rgb(100%,0%,0%)", std::nullopt},
      {"rgba", "rgba(255,0,0,1)", std::nullopt},
      {"rgb of two numbers", "rgb(1,2)", std::nullopt},
      {"rgb without its close", "rgb(1,2,3", std::nullopt},
      {"rgb of infinities", "rgb(inf,0,0)", std::nullopt},
      {"a paint server", "url(#gradient)", std::nullopt},
      {"currentColor", "currentColor", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto color = parse_svg_color(c.text);
    ASSERT_EQ(color.has_value(), c.color.has_value()) << c.name;
    // Presence was asserted equal just above, so past this line both optionals hold a colour.
    if (!color) continue;
    EXPECT_FLOAT_EQ(color->r, c.color->r) << c.name;
    EXPECT_FLOAT_EQ(color->g, c.color->g) << c.name;
    EXPECT_FLOAT_EQ(color->b, c.color->b) << c.name;
    EXPECT_FLOAT_EQ(color->a, c.color->a) << c.name;
  }
}

TEST(SvgUrlReference, NamesTheIdInside) {
  struct Case {
    const char* name;
    std::optional<std::string_view> text;
    std::optional<std::string_view> id;
  };
  // Blanks and double quotes come off first, then each leading hash. Single quotes stay, and since
  // the quote then stands before the hash, the hash stays too.
  const std::vector<Case> cases = {
      {"plain", "url(#a)", "a"},
      {"spaces and double quotes", "  url( \"#a\" ) ", "a"},
      {"every leading hash", "url(##a)", "a"},
      {"single quotes stay", "url('#a')", "'#a'"},
      {"no close", "url(#a", std::nullopt},
      {"not a url", "#a", std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_url_reference(c.text), c.id) << c.name;
  }
}

TEST(SvgOpacity, TrimmedClampedOrOne) {
  struct Case {
    const char* name;
    const char* attributes;
    float opacity;
    float fill_factor;
  };
  // Unlike a length, an opacity may not carry a unit: 50% is unreadable and gives 1, not 0.5. The
  // fill factor is the product with fill-opacity, 0.5 · 0.5 = 0.25, and a missing factor counts as
  // 1.
  const std::vector<Case> cases = {
      {"absent", "", 1, 1},
      {"trimmed", R"(opacity=" 0.5 ")", 0.5f, 0.5f},
      {"above one counts as one", R"(opacity="1.5")", 1, 1},
      {"below zero counts as zero", R"(opacity="-2")", 0, 0},
      {"unreadable gives one", R"(opacity="half")", 1, 1},
      {"a unit makes it unreadable", R"(opacity="50%")", 1, 1},
      {"fill-opacity times opacity", R"(opacity="0.5" fill-opacity="0.5")", 0.5f, 0.25f},
      {"a prefixed attribute is not the plain one", R"(xlink:opacity="0.5")", 1, 1},
  };
  for (const Case& c : cases) {
    pugi::xml_document document;
    const std::string xml = std::string(R"(<g xmlns:xlink="http://www.w3.org/1999/xlink" )") + c.attributes + "/>";
    ASSERT_TRUE(document.load_string(xml.c_str())) << c.name;
    const pugi::xml_node element = document.document_element();
    EXPECT_FLOAT_EQ(read_opacity_attribute(element, "opacity"), c.opacity) << c.name;
    EXPECT_FLOAT_EQ(fill_opacity_factor(element), c.fill_factor) << c.name;
  }
}

TEST(SvgHref, FirstHrefInAnyNamespace) {
  struct Case {
    const char* name;
    const char* element;
    std::optional<std::string_view> href;
  };
  // Document order decides between two, whatever the prefix, so q:href wins over the plain href
  // after it. The local name must match in full, hence hreff gives nothing.
  const std::vector<Case> cases = {
      {"plain", R"(<use href="#a"/>)", "#a"},
      {"prefixed", R"(<use xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#b"/>)", "#b"},
      {"the first of two", R"(<use xmlns:q="urn:q" q:href="#c" href="#d"/>)", "#c"},
      {"none", R"(<use hreff="#e"/>)", std::nullopt},
  };
  for (const Case& c : cases) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(c.element)) << c.name;
    EXPECT_EQ(read_href(document.document_element()), c.href) << c.name;
  }
}

TEST(SvgStrokeWidth, LengthOrInherited) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(R"(<g><path stroke-width="2.5px"/><path stroke-width="wide"/><path/></g>)"));
  const pugi::xml_node first = document.document_element().first_child();
  // The second argument is the inherited width. It comes back when the attribute is missing and
  // also when it holds no number, so a bad value does not turn into zero.
  EXPECT_FLOAT_EQ(read_stroke_width(first, 7), 2.5f);
  EXPECT_FLOAT_EQ(read_stroke_width(first.next_sibling(), 7), 7);
  EXPECT_FLOAT_EQ(read_stroke_width(first.next_sibling().next_sibling(), 7), 7);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
