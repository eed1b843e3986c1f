/*
 * Checks how SVG transform text becomes an affine map, by parsing a text, sending one point
 * through the result and comparing where it lands. The splitting of numbers is tested separately,
 * and so is the joining of an element's own transform to the one it inherits.
 */
#include <gtest/gtest.h>

#include <vector>

#include <pugixml.hpp>

#include "document/affine.hpp"
#include "document/transform_list.hpp"

namespace quillmere::plugins::pdf {
namespace {

TEST(TransformList, MapsPointsAsSvgDoes) {
  struct Case {
    const char* name;
    const char* text;
    Point2d from;
    Point2d to;
  };
  // Later items touch the point before earlier ones: (1, 1) under translate(10) scale(2) becomes
  // (2, 2), then (12, 2). Seen from the centre (10, 10), the point (20, 10) lies at (10, 0), turns
  // to (0, 10) and so ends at (10, 20).
  const std::vector<Case> cases = {
      {"the last item acts first", "translate(10) scale(2)", {1, 1}, {12, 2}},
      {"rotation about a centre", "rotate(90 10 10)", {20, 10}, {10, 20}},
      {"rotation about the origin", "rotate(90)", {1, 0}, {0, 1}},
      {"scale with one number scales both", "scale(3)", {1, 2}, {3, 6}},
      {"scale with two", "scale(2, -1)", {1, 2}, {2, -2}},
      {"matrix of six", "matrix(1 0 0 1 5 6)", {0, 0}, {5, 6}},
      {"matrix of five is the identity", "matrix(2 0 0 2 5)", {1, 1}, {1, 1}},
      {"a piece such as 10-5 is dropped", "translate(10-5)", {1, 1}, {1, 1}},
      {"skewX", "skewX(45)", {0, 1}, {1, 1}},
      {"skewY", "skewY(45)", {1, 0}, {1, 1}},
      {"unknown names are the identity", "shear(5) translate(1,1)", {0, 0}, {1, 1}},
      {"names are case-sensitive", "Translate(5)", {0, 0}, {0, 0}},
      {"commas and line breaks between items", ",translate(1)\n,\ttranslate(0 2)", {0, 0}, {1, 2}},
      {"an item without its close is not applied", "translate(1) translate(5", {0, 0}, {1, 0}},
      {"text without a parenthesis ends the list", "translate(1) junk", {0, 0}, {1, 0}},
      {"spaces around the name", " translate (4) ", {0, 0}, {4, 0}},
      {"infinity is no number", "translate(inf 3)", {0, 0}, {3, 0}},
      {"empty", "", {7, 8}, {7, 8}},
  };
  for (const Case& c : cases) {
    const Point2d mapped = affine_apply(parse_transform_list(c.text), c.from);
    // Rotation and skew rest on trigonometry, whose results are rounded, so an exact comparison
    // could fail.
    EXPECT_NEAR(mapped.x, c.to.x, 1e-9) << c.name;
    EXPECT_NEAR(mapped.y, c.to.y, 1e-9) << c.name;
  }
}

TEST(TransformList, SplitNumbersDropsWhatIsNoNumber) {
  // 10-5 is dropped whole instead of being read as 10 and -5.
  EXPECT_EQ(split_numbers(" 1,2 ,, -3.5\t+4 x 10-5 .5 1e2"), (std::vector<double>{1, 2, -3.5, 4, 0.5, 100}));
  EXPECT_TRUE(split_numbers("").empty());
}

TEST(TransformList, ElementTransformFollowsTheInheritedOne) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(R"x(<g><g transform="scale(2)"/><g/></g>)x"));
  const Affine inherited{1, 0, 0, 1, 10, 0};
  const pugi::xml_node scaled = document.document_element().first_child();
  // The own scale acts first, (1, 1) to (2, 2), then the inherited shift gives (12, 2); the other
  // order would give (22, 2).
  const Point2d mapped = affine_apply(element_transform(inherited, scaled), {1, 1});
  EXPECT_EQ(mapped, (Point2d{12, 2}));
  EXPECT_EQ(element_transform(inherited, scaled.next_sibling()), inherited);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
