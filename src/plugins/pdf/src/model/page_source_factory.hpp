#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/rect_element_factory.hpp"
#include "quillmere/plugins/pdf/components.hpp"

namespace quillmere::plugins::pdf {

// Everything a "pdf.page" JSON asks for, read before the world is touched.
using PageRecord = core::RectElementRecord<PdfPageSource>;

// Reads a "pdf.page" JSON object. Only a missing address fails ("Missing svgUrl"); a key of the wrong
// JSON type, or a number that a 32-bit float cannot hold, counts as absent and takes its default.
std::expected<PageRecord, std::string> read_page_record(const nlohmann::json& component);

// The codec of a PDF page element under the registry key "pdf.page", element kind "pdf", made as every
// rectangle element's codec is, except that the marker is put on and taken off the store itself: it is no
// change of the element's data. Paste offsets use the shared "x", "y" and "position" shift.
class PdfPageSourceFactory final : public core::RectElementFactory<PdfPageSource> {
 public:
  static constexpr std::string_view element_kind_name = "pdf";

  PdfPageSourceFactory();

 private:
  std::expected<Record, std::string> read(const nlohmann::json& component) const override;
  void write_source(nlohmann::json& out, const PdfPageSource& source) const override;
};

}  // namespace quillmere::plugins::pdf
