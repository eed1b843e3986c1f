/*
 * Pins the small rules that page reading rests on: how SVG lengths are cut from text, how names
 * match with and without a prefix, the order and layout of affine maps, and which of two equal ids
 * survives. The length and affine tests work on plain values, the name tests use one parsed
 * document, and the last test fills a PageMaps by hand and reads its maps back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "document/affine.hpp"
#include "document/attributes.hpp"
#include "document/page_maps.hpp"

namespace quillmere::plugins::pdf {
namespace {

TEST(SvgLength, LeadingNumberWithoutUnits) {
  struct Case {
    const char* name;
    std::optional<std::string_view> text;
    std::optional<float> length;
  };
  // A run of signs, digits and dots at the start is taken whole and must then read as one number,
  // so 12.5px gives 12.5 while 12.5.3 and 5-3 give nothing. The run for 1e3 ends before the e, and
  // text that starts with a space or a unit has an empty run.
  const std::vector<Case> cases = {
      {"points", "612pt", 612.0f},
      {"percent", "50%", 50.0f},
      {"pixels with a fraction", "12.5px", 12.5f},
      {"an exponent ends the number", "1e3", 1.0f},
      {"negative", "-3.5", -3.5f},
      {"a leading plus", "+7pt", 7.0f},
      {"absent", std::nullopt, std::nullopt},
      {"a unit alone", "pt", std::nullopt},
      {"empty", "", std::nullopt},
      {"a leading space", " 5", std::nullopt},
      {"two dots", "12.5.3", std::nullopt},
      {"a lone sign", "-", std::nullopt},
      {"signs inside", "5-3", std::nullopt},
      {"beyond a float", "1000000000000000000000000000000000000000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_svg_length(c.text), c.length) << c.name;
  }
}

class SvgAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Default parsing drops text that is only whitespace, so the first child is s:path and its
    // next sibling is use.
    ASSERT_TRUE(document.load_string(R"(<svg xmlns="http://www.w3.org/2000/svg"
        xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:s="http://www.w3.org/2000/svg">
      <s:path id="glyph-1" xlink:href="#a" xlink:id="other" d="M0 0"/>
      <use href="#b"/>
    </svg>)"));
  }
  pugi::xml_node root() const { return document.document_element(); }

  pugi::xml_document document;
};

TEST_F(SvgAttributes, PlainNamesMatchOnlyAttributesWithoutAPrefix) {
  const pugi::xml_node path = root().first_child();
  EXPECT_EQ(xml_attribute(path, "id"), "glyph-1");
  EXPECT_EQ(xml_attribute(path, "d"), "M0 0");
  EXPECT_EQ(xml_attribute(path, "href"), std::nullopt);
  // Spelling out the prefix does not help either: this lookup does not reach a prefixed attribute.
  EXPECT_EQ(xml_attribute(path, "xlink:href"), std::nullopt);
  EXPECT_EQ(xml_attribute(path.next_sibling(), "href"), "#b");
  EXPECT_EQ(xml_attribute(path, "missing"), std::nullopt);
}

TEST_F(SvgAttributes, ElementsMatchByLocalName) {
  const pugi::xml_node path = root().first_child();
  EXPECT_TRUE(has_local_name(path, "path"));
  EXPECT_TRUE(has_local_name(root(), "svg"));
  EXPECT_TRUE(has_local_name(path.next_sibling(), "use"));
  EXPECT_FALSE(has_local_name(path, "s:path"));
  EXPECT_FALSE(has_local_name(path, "use"));
  // The cut is at the last colon, so a trailing colon leaves an empty name.
  EXPECT_EQ(local_name("a:b:c"), "c");
  EXPECT_EQ(local_name("plain"), "plain");
  EXPECT_EQ(local_name("trailing:"), "");
}

TEST(AffineMap, MultiplyAppliesTheRightHandMapFirst) {
  const Affine translate{1, 0, 0, 1, 10, 0};
  const Affine scale{2, 0, 0, 2, 0, 0};
  // Scale first: (1, 1) → (2, 2) → (12, 2). With the operands swapped the shift is doubled too:
  // (1, 1) → (11, 1) → (22, 2).
  EXPECT_EQ(affine_apply(affine_multiply(translate, scale), {1, 1}), (Point2d{12, 2}));
  EXPECT_EQ(affine_apply(affine_multiply(scale, translate), {1, 1}), (Point2d{22, 2}));
  EXPECT_EQ(affine_multiply(Affine{}, translate), translate);
}

TEST(AffineMap, AllSixTermsTakePart) {
  const Affine p{1, 2, 3, 4, 5, 6};
  const Affine q{7, 8, 9, 10, 11, 12};
  // p·q by the column rule: a = 1·7 + 3·8, b = 2·7 + 4·8, c = 1·9 + 3·10, d = 2·9 + 4·10,
  // e = 1·11 + 3·12 + 5, f = 2·11 + 4·12 + 6.
  EXPECT_EQ(affine_multiply(p, q), (Affine{31, 46, 39, 58, 52, 76}));
  // x = 1·1 + 3·(−1) + 5 = 3 and y = 2·1 + 4·(−1) + 6 = 4; the linear form below leaves out 5 and
  // 6 and gives (−2, −2).
  const Point2d mapped = affine_apply(p, {1, -1});
  EXPECT_EQ(mapped, (Point2d{1 - 3 + 5, 2 - 4 + 6}));
  EXPECT_EQ(affine_apply_linear(p, {1, -1}), (Point2d{-2, -2}));
  EXPECT_EQ(affine_apply_f32(Affine{1, 0, 0, 1, 0.1, 0}, 0, 0), (Point2f{0.1f, 0}));
}

// Elements, glyphs and images keep the entry added first, clips and masks the one added last, so
// the order of the add calls decides what a duplicate id means.
TEST(PageMapsDuplicates, FirstOrLastIdWinsByMap) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string("<svg><g id='x'/><path id='x'/></svg>"));
  const pugi::xml_node group = document.document_element().first_child();
  PageMaps maps;
  maps.add_element("x", group);
  maps.add_element("x", group.next_sibling());
  maps.add_glyph("g", 1);
  maps.add_glyph("g", 2);
  const ClipQuad first{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}};
  const ClipQuad second{{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}};
  maps.add_clip("c", first);
  maps.add_clip("c", second);
  maps.add_image("i", DecodedImage{{1, 2, 3, 4}, 1, 1});
  maps.add_image("i", DecodedImage{{5, 6, 7, 8}, 1, 1});
  maps.add_mask("m", DecodedImage{{1, 2, 3, 4}, 1, 1});
  maps.add_mask("m", DecodedImage{{5, 6, 7, 8}, 1, 1});

  EXPECT_EQ(maps.elements_by_id.find(std::string_view("x"))->second, group);
  EXPECT_EQ(maps.glyphs_by_id.at("g"), 1u);
  EXPECT_EQ(maps.clips_by_id.at("c"), second);
  EXPECT_EQ(maps.images_by_id.at("i").pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(maps.masks_by_id.at("m").pixels, (std::vector<std::uint8_t>{5, 6, 7, 8}));
}

}  // namespace
}  // namespace quillmere::plugins::pdf
