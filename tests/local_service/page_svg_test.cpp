// The page SVG that cairo writes, rewritten for the board's page reader.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "http/pdf.hpp"
#include "support/test_pdf.hpp"

namespace kavelo::local_service {
namespace {

// Passes small hand-written SVG fragments through normalise_page_svg and checks the parsed result,
// not whole strings. svg() wraps a fragment in a root that declares the xlink prefix, and
// Normalised runs the rewrite and keeps both its text and its tree. Tests then look up elements in
// that tree; a node is a handle into it, so the Normalised object has to outlive the node. The
// last two tests go another way: one passes broken XML directly, the other outlines and renders a
// PDF held in a string.
std::string svg(const std::string& content) {
  return R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)~" + content + "</svg>";
}

// The normalised page's root, parsed back.
struct Normalised {
  pugi::xml_document xml;
  std::string text;

  // Uses EXPECT and an early return because gtest's ASSERT macros return a void expression, which
  // a constructor may not do. After a failed rewrite text stays empty, xml has no root, and the
  // test body still runs.
  explicit Normalised(const std::string& page) {
    auto normalised = normalise_page_svg(page);
    EXPECT_TRUE(normalised) << normalised.error();
    if (!normalised) return;
    text = *normalised;
    EXPECT_TRUE(xml.load_string(text.c_str())) << text;
  }

  // Searches depth-first below the root, so of nested elements with one name the outer is
  // returned. No match gives a null node, whose attributes read as empty strings, so later
  // comparisons fail instead of crashing.
  pugi::xml_node first(const char* name) const {
    return xml.document_element().find_node([name](pugi::xml_node node) { return std::string(node.name()) == name; });
  }
};

std::vector<std::string> attribute_names(pugi::xml_node element) {
  std::vector<std::string> names;
  for (const pugi::xml_attribute attribute : element.attributes()) names.emplace_back(attribute.name());
  return names;
}

TEST(PageSvgNormalising, StyleDeclarationsBecomePresentationAttributes) {
  const Normalised page(svg(
      R"~(<path fill="blue" style=" stroke:none;fill-rule:nonzero;fill:rgb(100%,0%,0%);fill-opacity:0.5;" d="M 0 0 L 1 1"/>)~"));
  const pugi::xml_node path = page.first("path");
  // fill was already an attribute, so it keeps its place before d and just its value changes. The
  // other declarations are appended in their written order, and the emptied style is gone.
  EXPECT_EQ(attribute_names(path), (std::vector<std::string>{"fill", "d", "stroke", "fill-rule", "fill-opacity"}));
  EXPECT_STREQ(path.attribute("fill").value(), "#ff0000") << "the declaration wins over the attribute";
  EXPECT_STREQ(path.attribute("stroke").value(), "none");
  EXPECT_STREQ(path.attribute("fill-opacity").value(), "0.5");
  EXPECT_STREQ(path.attribute("fill-rule").value(), "nonzero");
}

TEST(PageSvgNormalising, ADeclarationThatCannotBeAnAttributeStaysInTheStyle) {
  // An XML attribute name cannot start with a hyphen or a digit, so moving those three
  // declarations out would make the page unparseable. They are joined again in their order, and
  // fill alone moves.
  const Normalised page(svg(R"~(<path style="-opacity:0.5;fill:none;-webkit-x:1;9a:2" d="M 0 0"/>)~"));
  ASSERT_FALSE(page.text.empty());
  const pugi::xml_node path = page.first("path");
  EXPECT_EQ(attribute_names(path), (std::vector<std::string>{"d", "fill", "style"}));
  EXPECT_STREQ(path.attribute("style").value(), "-opacity:0.5;-webkit-x:1;9a:2");
}

TEST(PageSvgNormalising, PercentColoursBecomeHexDigits) {
  struct Case {
    const char* written;
    const char* expected;
  };
  // A percentage is scaled to 255 and rounded to nearest: 19.999695% gives 50.999, so 51 or hex
  // 33, and 50% gives 127.5, which goes up to 128 or hex 80. Out-of-range values are clamped, 120%
  // to ff and -5% to 00. Plain numbers are used as they are.
  const Case cases[] = {
      {"rgb(9.999084%,19.999695%,69.999695%)", "#1933b2"},
      {"rgb(100%, 100%, 100%)", "#ffffff"},
      {"rgb(0%,0%,0%)", "#000000"},
      {"rgb(50%,50%,50%)", "#808080"},
      {"rgb(255, 0, 128)", "#ff0080"},
      {"rgb(120%,-5%,0%)", "#ff0000"},
      {"#123456", "#123456"},
      {"none", "none"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.written);
    const Normalised page(svg(std::string(R"~(<g fill=")~") + row.written + R"~("><path stroke=")~" + row.written +
                              R"~(" d="M0 0"/></g>)~"));
    EXPECT_STREQ(page.first("g").attribute("fill").value(), row.expected);
    EXPECT_STREQ(page.first("path").attribute("stroke").value(), row.expected);
  }
}

TEST(PageSvgNormalising, AGlyphSymbolBecomesItsPathUnderTheSymbolsId) {
  const Normalised page(svg(R"~(<defs><g><symbol overflow="visible" id="glyph0-1"><path style="stroke:none;" d="M 1 0 L 2 -3 Z"/></symbol>)~"
                            R"~(<symbol id="two"><path d="M0 0"/><path d="M1 1"/></symbol></g></defs>)~"));
  // In the input the symbol's start tag ends with its id, so this text would still be found if the
  // wrapper had stayed.
  EXPECT_EQ(page.text.find("glyph0-1\"><"), std::string::npos);
  const pugi::xml_node defs_group = page.xml.document_element().child("defs").child("g");
  const pugi::xml_node path = defs_group.find_child_by_attribute("path", "id", "glyph0-1");
  ASSERT_TRUE(path) << page.text;
  EXPECT_STREQ(path.attribute("d").value(), "M 1 0 L 2 -3 Z");
  EXPECT_STREQ(path.attribute("stroke").value(), "none");
  EXPECT_EQ(attribute_names(path).front(), "id");
  EXPECT_TRUE(defs_group.find_child_by_attribute("symbol", "id", "two")) << "a symbol of two paths stays a symbol";
  EXPECT_FALSE(defs_group.find_child_by_attribute("symbol", "id", "glyph0-1"));
}

TEST(PageSvgNormalising, AUsesOffsetTranslatesAfterItsTransform) {
  struct Case {
    const char* name;
    const char* use;
    const char* transform;  // nullptr: none
  };
  // The rightmost entry of a transform list acts on coordinates first, so the offset goes last: in
  // the second row the origin moves to (1.5, -2), then to (6.5, 3). A missing y counts as 0, and a
  // unit is dropped without conversion, so 12pt becomes 12.
  const Case cases[] = {
      {"offset only", R"~(<use xlink:href="#g" x="72" y="100"/>)~", "translate(72, 100)"},
      {"after a transform", R"~(<use xlink:href="#g" x="1.5" y="-2" transform="matrix(1,0,0,1,5,5)"/>)~",
       "matrix(1,0,0,1,5,5) translate(1.5, -2)"},
      {"x alone", R"~(<use xlink:href="#g" x="3"/>)~", "translate(3, 0)"},
      {"zero offset", R"~(<use xlink:href="#g" x="0" y="0"/>)~", nullptr},
      {"a unit", R"~(<use xlink:href="#g" x="12pt" y="4"/>)~", "translate(12, 4)"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Normalised page(svg(row.use));
    const pugi::xml_node use = page.first("use");
    // Once the offset is in the transform, a leftover x or y would apply it twice.
    EXPECT_FALSE(use.attribute("x"));
    EXPECT_FALSE(use.attribute("y"));
    if (row.transform == nullptr) {
      EXPECT_FALSE(use.attribute("transform"));
    } else {
      EXPECT_STREQ(use.attribute("transform").value(), row.transform);
    }
  }
}

TEST(PageSvgNormalising, AMaskOnAUseMovesToAGroupAroundIt) {
  const Normalised page(svg(R"~(<g id="outer"><use xlink:href="#image20" mask="url(#mask0)" transform="matrix(10,0,0,10,300,550)"/></g>)~"));
  const pugi::xml_node outer = page.xml.document_element().child("g");
  const pugi::xml_node group = outer.child("g");
  ASSERT_TRUE(group) << page.text;
  EXPECT_STREQ(group.attribute("mask").value(), "url(#mask0)");
  const pugi::xml_node use = group.child("use");
  ASSERT_TRUE(use);
  EXPECT_FALSE(use.attribute("mask"));
  EXPECT_STREQ(use.attribute("transform").value(), "matrix(10,0,0,10,300,550)");
  EXPECT_FALSE(outer.child("use")) << "moved, not copied";
}

TEST(PageSvgNormalising, RectanglesBecomePaths) {
  const Normalised page(svg(R"~(<clipPath id="c"><rect x="2" y="3" width="90.5" height="10" style="fill:none;"/></clipPath>)~"
                            R"~(<rect width="4" height="0.25" rx="1"/>)~"));
  EXPECT_EQ(page.text.find("<rect"), std::string::npos);
  const pugi::xml_node clip = page.xml.document_element().child("clipPath").child("path");
  // H and V take absolute coordinates, so the far edges are sums: 2 + 90.5 = 92.5 and 3 + 10 = 13.
  EXPECT_STREQ(clip.attribute("d").value(), "M 2 3 H 92.5 V 13 H 2 Z");
  EXPECT_STREQ(clip.attribute("fill").value(), "none");
  EXPECT_FALSE(clip.attribute("width"));
  // child() sees direct children only, so this is the second rectangle, not the clipped one. Its
  // absent x and y count as 0, and dropping rx leaves square corners.
  const pugi::xml_node plain = page.xml.document_element().child("path");
  EXPECT_STREQ(plain.attribute("d").value(), "M 0 0 H 4 V 0.25 H 0 Z");
  EXPECT_FALSE(plain.attribute("rx"));
}

TEST(PageSvgNormalising, AGradientPaintIsTheMeanOfItsStopsAndOtherPaintServersNone) {
  const Normalised page(svg(
      R"~(<defs><linearGradient id="linear0"><stop offset="0" style="stop-color:rgb(100%,0%,0%);stop-opacity:1;"/>)~"
      R"~(<stop offset="1" style="stop-color:rgb(0%,0%,100%);stop-opacity:0.5;"/></linearGradient>)~"
      R"~(<pattern id="pattern0"/><radialGradient id="empty"/></defs>)~"
      R"~(<path id="a" style="fill:url(#linear0);fill-opacity:0.5;" d="M0 0"/>)~"
      R"~(<path id="b" fill="url(#pattern0)" stroke="url('#linear0')" d="M0 0"/>)~"
      R"~(<path id="c" fill="url(#empty)" d="M0 0"/>)~"));
  // Red and blue average to 127.5 in both channels, rounded to 128, hence #800080. The stops'
  // opacities average to (1 + 0.5) / 2 = 0.75; path a multiplies that by its own 0.5, while the
  // stroke of b has no opacity of its own and gets 0.75. The gradient without stops has nothing to
  // average and becomes none.
  const pugi::xml_node root = page.xml.document_element();
  const pugi::xml_node a = root.find_child_by_attribute("path", "id", "a");
  EXPECT_STREQ(a.attribute("fill").value(), "#800080");
  EXPECT_STREQ(a.attribute("fill-opacity").value(), "0.375") << "its own opacity times the stops' mean";
  const pugi::xml_node b = root.find_child_by_attribute("path", "id", "b");
  EXPECT_STREQ(b.attribute("fill").value(), "none");
  EXPECT_STREQ(b.attribute("stroke").value(), "#800080");
  EXPECT_STREQ(b.attribute("stroke-opacity").value(), "0.75");
  EXPECT_STREQ(root.find_child_by_attribute("path", "id", "c").attribute("fill").value(), "none");
}

TEST(PageSvgNormalising, TextThatIsNotXmlIsAnError) {
  for (const char* text : {"", "<svg", "not xml at all", "<svg></g>"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(normalise_page_svg(text));
  }
}

TEST(PdfPages, PopplerDrawsEachPageOfTheTestPdf) {
  const std::string pdf = kavelo::testing::make_test_pdf();
  const auto outline = outline_pdf(pdf);
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->page_count, 2);
  EXPECT_EQ(outline->page_width, 612);
  EXPECT_EQ(outline->page_height, 792);
  // Page indexes start at 0, so 2 and -1 below are the nearest values outside a two-page document,
  // and both must fail.
  for (const int index : {0, 1}) {
    const auto page = render_pdf_page_svg(pdf, index);
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->starts_with("<svg")) << index;
  }
  EXPECT_FALSE(render_pdf_page_svg(pdf, 2));
  EXPECT_FALSE(render_pdf_page_svg(pdf, -1));
  EXPECT_EQ(outline_pdf("plain text").error(), PdfRefusal::NotPdf);
}

}  // namespace
}  // namespace kavelo::local_service
