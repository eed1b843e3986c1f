#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::plugins::pdf {

// One page of an uploaded PDF on the board: where the page's SVG document lives, which document and page it
// is, and the size it is drawn at. Registry key "pdf.page". The size comes from the JSON alone; loading the
// SVG never changes it. Replaced whole on every create; changed in place only by the plug-in's property
// operation (page and address).
struct PdfPageSource {
  static constexpr std::string_view type_path = "quillmere_plugin_pdf::components::PdfPageSource";
  static constexpr std::string_view registry_key = "pdf.page";

  static constexpr float default_width = 595.5f;
  static constexpr float default_height = 842.25f;

  std::string doc_id{};
  std::string svg_url{};
  std::string url_template{};  // the document's pattern of page addresses
  std::string source_object_key{};  // storage key of the source PDF file
  std::string source_name{};  // the source PDF's file name
  float width = default_width;  // world units, at least 1 when read from JSON
  float height = default_height;
  std::uint32_t page_index = 0;  // 0 for the first page
  std::uint32_t page_count = 1;

  friend bool operator==(const PdfPageSource&, const PdfPageSource&) = default;
};

}  // namespace quillmere::plugins::pdf
