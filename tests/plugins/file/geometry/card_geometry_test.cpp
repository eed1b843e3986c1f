/*
 * Pins down the pure functions behind a file card: the type label taken from a file name, the
 * boxes and font sizes derived from a card's size, and the extent around them all. Layout tests
 * use written-out numbers, so a changed proportion or clamp shows up as a wrong value. The last
 * test ties the two geometry functions together, since card_extent computes its edges without
 * calling on the boxes and could drift away from card_layout.
 */
#include "geometry/card_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::plugins::file {
namespace {

// The label is looked up in steps whose order matters: blanks at the end go first, then everything
// up to the last slash or backslash, and only then does the last dot count. So "a. \t" becomes
// "a." and has no label, and the dot in "v1.2/notes" is ignored. Bytes outside ASCII pass through
// unchanged.
TEST(FileTypeLabel, ExtensionOfTheLastComponentInCapitals) {
  struct Case {
    const char* name;
    const char* file_name;
    std::optional<std::string> label;
  };
  const std::vector<Case> cases = {
      {"last dot wins", "Report.final.PDF", "PDF"},
      {"double extension", "archive.tar.gz", "GZ"},
      {"leading dot only", ".bashrc", std::nullopt},
      {"no dot", "README", std::nullopt},
      {"trailing dot", "a.", std::nullopt},
      {"cyrillic name", "отчёт.docx", "DOCX"},
      {"blank after the name", "a.pdf ", "PDF"},
      {"blank extension", "a. \t", std::nullopt},
      {"folder dot is not the name's", "v1.2/notes", std::nullopt},
      {"backslash separates too", "C:\\dir.d\\plan.Xlsx", "XLSX"},
      {"dot component", "dir/.", std::nullopt},
      {"dot dot component", "..", std::nullopt},
      {"only ascii letters change", "photo.jpé", "JPé"},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_type_label(c.file_name), c.label);
  }
  // The fallback applies only where no extension is found.
  EXPECT_EQ(label_or_doc("README"), "DOC");
  EXPECT_EQ(label_or_doc("x.zip"), "ZIP");
}

void expect_box(const CardBox& box, float left, float top, float width, float height) {
  EXPECT_FLOAT_EQ(box.left, left);
  EXPECT_FLOAT_EQ(box.top, top);
  EXPECT_FLOAT_EQ(box.width, width);
  EXPECT_FLOAT_EQ(box.height, height);
}

TEST(CardLayout, DefaultCardPlacesBadgeAndTextsFromItsSize) {
  const CardLayout layout = card_layout(120, 140);
  // Badge: left −0.625 · 120, top −0.325 · 140, width 0.75 · 120, height 0.25 · 140. It sticks out
  // 15 units past the card's left edge at −60.
  expect_box(layout.badge, -75, -45.5f, 90, 35);
  EXPECT_FLOAT_EQ(layout.badge.center_x(), -30);
  EXPECT_FLOAT_EQ(layout.badge.center_y(), -28);
  EXPECT_FLOAT_EQ(layout.line_unit, 25.2f);
  // The name starts 2 below the card's bottom edge at 70 and is two line units high, 2 · 25.2. The
  // size text follows directly at 72 + 50.4 and takes 0.75 of a unit.
  expect_box(layout.name, -120, 72, 240, 50.4f);
  expect_box(layout.size, -120, 122.4f, 240, 18.9f);
  EXPECT_FLOAT_EQ(badge_font_size(layout.badge), 21);
  EXPECT_FLOAT_EQ(name_font_size(layout.name), 16.38f);
  EXPECT_FLOAT_EQ(size_font_size(layout.size), 13.23f);
}

TEST(CardLayout, SizesAreClampedForLargeAndSmallCards) {
  const CardLayout large = card_layout(240, 280);
  expect_box(large.badge, -150, -91, 180, 70);
  EXPECT_FLOAT_EQ(badge_font_size(large.badge), 40) << "0.6 · 70 = 42 is above the largest badge font";
  EXPECT_FLOAT_EQ(large.line_unit, 26) << "0.18 · 280 = 50.4 is clamped";
  EXPECT_FLOAT_EQ(large.name.height, 52);
  EXPECT_FLOAT_EQ(name_font_size(large.name), 16.9f);
  EXPECT_FLOAT_EQ(large.size.height, 19.5f);
  EXPECT_FLOAT_EQ(size_font_size(large.size), 13.65f);

  const CardLayout tiny = card_layout(10, 10);
  // 0.18 · 10 = 1.8 is raised to 16, so the texts of a tiny card stay readable and are larger than
  // the card itself.
  EXPECT_FLOAT_EQ(tiny.line_unit, 16);
  EXPECT_FLOAT_EQ(tiny.size.height, 12);
  EXPECT_FLOAT_EQ(badge_font_size(tiny.badge), 10);
  EXPECT_FLOAT_EQ(name_font_size(tiny.name), 10.4f);
  // 0.7 · 12 = 8.4 is below the smallest size font.
  EXPECT_FLOAT_EQ(size_font_size(tiny.size), 9);
}

TEST(CardExtent, HoldsTheBadgeAndTheTextsUnderTheCard) {
  const core::Rect extent = card_extent({-61, -71, 61, 71});
  EXPECT_FLOAT_EQ(extent.min_x, -124);
  EXPECT_FLOAT_EQ(extent.min_y, -73);
  EXPECT_FLOAT_EQ(extent.max_x, 124);
  EXPECT_NEAR(extent.max_y, 145.29f, 1e-4f);
}

TEST(CardExtent, AWideCardKeepsItsOwnTopAsTheTopEdge) {
  // The badge's top (−0.325·h) lies inside the card, so the card's own edge decides, grown by 2.
  const core::Rect extent = card_extent({-200, -10, 200, 10});
  EXPECT_FLOAT_EQ(extent.min_y, -12);
  EXPECT_FLOAT_EQ(extent.min_x, -402) << "the text boxes are twice the card's width";
}

// card_extent takes its edges straight from the size: it must give exactly the rectangle around the boxes
// card_layout places, for ordinary, clamped, degenerate and mirrored cards alike.
TEST(CardExtent, IsTheRectangleAroundTheLaidOutBoxes) {
  const core::Rect cards[] = {{-61, -71, 61, 71},  {-200, -10, 200, 10}, {0, 0, 0, 0},     {-5, -5, 5, 5},
                              {-120, -140, 120, 140}, {10, 20, 13.5f, 27.25f}, {60, 70, -60, -70}, {-1e6f, -3, 1e6f, 3}};
  for (const core::Rect& local : cards) {
    const CardLayout layout = card_layout(local.max_x - local.min_x, local.max_y - local.min_y);
    // Starting from the card's own rectangle matters for cards away from the origin, because
    // card_layout sees only the size and places its boxes around zero.
    core::Rect around = local;
    for (const CardBox& box : {layout.badge, layout.name, layout.size}) {
      // Edges are taken as left and left + width without sorting, also for the mirrored card,
      // whose width and height are negative.
      around.min_x = std::min(around.min_x, box.left);
      around.min_y = std::min(around.min_y, box.top);
      around.max_x = std::max(around.max_x, box.left + box.width);
      around.max_y = std::max(around.max_y, box.top + box.height);
    }
    const core::Rect extent = card_extent(local);
    SCOPED_TRACE(::testing::Message() << local.min_x << ", " << local.min_y << " – " << local.max_x << ", " << local.max_y);
    // Compared exactly, not within a tolerance: both ways of computing must round alike. Even the
    // card of size zero has an extent, down to 2 + 32 + 12 + 2 = 48, because the line unit is
    // clamped.
    EXPECT_EQ(extent.min_x, around.min_x - 2.0f);
    EXPECT_EQ(extent.min_y, around.min_y - 2.0f);
    EXPECT_EQ(extent.max_x, around.max_x + 2.0f);
    EXPECT_EQ(extent.max_y, around.max_y + 2.0f);
  }
}

}  // namespace
}  // namespace quillmere::plugins::file
