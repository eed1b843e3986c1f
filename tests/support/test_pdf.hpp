#pragma once

// PDF documents made at test time by cairo's PDF surface, so that no binary fixture stands in for what
// Poppler and the page reader must handle.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavelo::testing {

// What the first page of make_test_pdf() shows, in PDF points on a 612 × 792 page (y down, as cairo draws).
struct TestPdfPage {
  static constexpr double width = 612;
  static constexpr double height = 792;
  // One line of Roboto at 24 points, its baseline at (72, 100).
  static constexpr std::string_view text = "Kavelo test page";
  static constexpr std::array<double, 3> text_color{0.1, 0.2, 0.7};
  // Red at half opacity, (72, 150) to (272, 250).
  static constexpr std::array<double, 4> rectangle{72, 150, 200, 100};
  // Black, 3 units wide, from (72, 300) to (400, 300).
  static constexpr double line_width = 3;
  // Grey (0.5), centre (300, 450), radius 50.
  static constexpr double circle_radius = 50;
  // 8 × 8 pixels scaled by 10 at (72, 550): the left half blue, the right half yellow.
  static constexpr std::array<double, 2> image_origin{72, 550};
  // The same size at (300, 550), green, its alpha falling from 255 on the left to 31 on the right.
  static constexpr std::array<double, 2> masked_image_origin{300, 550};
  static constexpr double image_scale = 10;

  // The letters of `text` that draw ink.
  static std::size_t visible_letters();
};

// Two pages: the first as TestPdfPage describes, the second one line of black text ("Second page").
std::string make_test_pdf();

}  // namespace kavelo::testing
