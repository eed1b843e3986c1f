#include "http/pdf.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace kavelo::local_service {

namespace {

bool is_pdf_whitespace(char character) {
  return character == ' ' || character == '\n' || character == '\r' || character == '\t' || character == '\f' ||
         character == '\0';
}

bool is_name_character(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
         (character >= '0' && character <= '9');
}

std::int64_t count_pages(std::string_view bytes) {
  std::int64_t pages = 0;
  for (auto position = bytes.find("/Type"); position != std::string_view::npos; position = bytes.find("/Type", position + 1)) {
    std::size_t cursor = position + 5;
    while (cursor < bytes.size() && is_pdf_whitespace(bytes[cursor])) ++cursor;
    if (bytes.substr(cursor, 5) != "/Page") continue;
    cursor += 5;
    if (cursor < bytes.size() && is_name_character(bytes[cursor])) continue;  // "/Pages" and the like
    ++pages;
  }
  return pages;
}

// The numbers of the first "/MediaBox [x0 y0 x1 y1]", giving the page size when it is sane.
void read_media_box(std::string_view bytes, PdfOutline& outline) {
  const auto position = bytes.find("/MediaBox");
  if (position == std::string_view::npos) return;
  std::size_t cursor = position + 9;
  while (cursor < bytes.size() && is_pdf_whitespace(bytes[cursor])) ++cursor;
  if (cursor >= bytes.size() || bytes[cursor] != '[') return;
  ++cursor;
  double numbers[4] = {};
  for (double& number : numbers) {
    while (cursor < bytes.size() && is_pdf_whitespace(bytes[cursor])) ++cursor;
    const char* first = bytes.data() + cursor;
    const auto [end, error] = std::from_chars(first, bytes.data() + bytes.size(), number);
    if (error != std::errc{}) return;
    cursor += static_cast<std::size_t>(end - first);
  }
  const double width = std::abs(numbers[2] - numbers[0]);
  const double height = std::abs(numbers[3] - numbers[1]);
  if (width >= 1.0 && height >= 1.0 && width <= 14400.0 && height <= 14400.0) {
    outline.page_width = width;
    outline.page_height = height;
  }
}

}  // namespace

bool looks_like_pdf(std::string_view bytes) { return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos; }

PdfOutline outline_pdf(std::string_view bytes) {
  PdfOutline outline;
  outline.page_count = count_pages(bytes);
  read_media_box(bytes, outline);
  return outline;
}

std::string page_svg(std::int64_t page_index, double width, double height) {
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">"
      "<rect width=\"{0}\" height=\"{1}\" fill=\"#ffffff\" stroke=\"#d0d0d0\"/>"
      "<text x=\"{2}\" y=\"{3}\" font-family=\"sans-serif\" font-size=\"24\" fill=\"#666666\" "
      "text-anchor=\"middle\">Страница {4}</text></svg>",
      width, height, width / 2, height / 2, page_index + 1);
}

}  // namespace kavelo::local_service
