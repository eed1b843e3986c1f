#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelo::local_service {

struct PdfOutline {
  std::int64_t page_count = 0;
  double page_width = 595.5;
  double page_height = 842.25;
};

// Counts the page objects ("/Type /Page", not "/Pages") of a PDF file and reads the first MediaBox.
// Nothing is decoded beyond that: the pages are drawn as plain placeholders.
PdfOutline outline_pdf(std::string_view bytes);

bool looks_like_pdf(std::string_view bytes);

// One plain SVG document for a page (index from 0).
std::string page_svg(std::int64_t page_index, double width, double height);

}  // namespace kavelo::local_service
