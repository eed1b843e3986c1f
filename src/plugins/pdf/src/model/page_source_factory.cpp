/*
 * Converts a page element between its JSON form and a PageRecord. Reading looks up each field by
 * its camelCase key, for some fields also by a snake_case one, and fills gaps with defaults, so
 * that a missing address is the one failure raised here. Writing uses the camelCase keys alone,
 * which reading tries first, so written JSON reads back through the same path.
 */
#include "model/page_source_factory.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/rect_element_factory_impl.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::pdf {

namespace {

using core::json_member;
using nlohmann::json;

// The string under `key`, else the one under `fallback_key` (when given), else none.
const std::string* page_string(const json& component, std::string_view key, std::string_view fallback_key = {}) {
  // A string under the main key wins even when it is empty; the fallback is tried when the main
  // key holds no string.
  if (const std::string* text = core::json_fields::string_member(component, key)) return text;
  if (fallback_key.empty()) return nullptr;
  return core::json_fields::string_member(component, fallback_key);
}

std::string page_text(const json& component, std::string_view key, std::string_view fallback_key = {}) {
  const std::string* text = page_string(component, key, fallback_key);
  return text != nullptr ? *text : std::string{};
}

// A size below 1 would give the page no area to draw or pick.
float page_extent(const json& component, std::string_view key, float fallback) {
  // Finite sizes are raised to at least 1, so 0.25 and -5 both become 1, while an absent size
  // takes the fallback unchanged.
  const auto extent = core::json_fields::optional_finite_f32(component, key);
  return extent ? std::max(*extent, 1.0f) : fallback;
}

}  // namespace

std::expected<PageRecord, std::string> read_page_record(const json& component) {
  const std::string* svg_url = page_string(component, "svgUrl", "svg_url");
  // An empty string passes this test, since the check is for a string being there and not for its
  // content.
  if (svg_url == nullptr) return std::unexpected(std::string("Missing svgUrl"));
  PageRecord record;
  PdfPageSource& source = record.source;
  source.svg_url = *svg_url;
  source.doc_id = page_text(component, "docId", "doc_id");
  source.url_template = page_text(component, "urlTemplate");
  // Page numbers wrap to their low 32 bits, as the stored unsigned 32-bit field does.
  source.page_index = core::json_fields::optional_u32_low_bits(component, "pageIndex").value_or(0);
  // Without the two numbers a record describes the first page, index 0, of a one-page document. A
  // count of 4294967297 is read as 1.
  source.page_count = core::json_fields::optional_u32_low_bits(component, "pageCount").value_or(1);
  source.width = page_extent(component, "width", PdfPageSource::default_width);
  source.height = page_extent(component, "height", PdfPageSource::default_height);
  source.source_object_key = page_text(component, "sourceObjectKey", "source_object_key");
  source.source_name = page_text(component, "sourceName", "source_name");
  core::read_rect_element_placement(component, record.placement, record.z_index);
  return record;
}

PdfPageSourceFactory::PdfPageSourceFactory()
    : RectElementFactory({element_kind_name, "pdf page source", core::ElementMarkerChange::unrecorded}) {}

std::expected<PageRecord, std::string> PdfPageSourceFactory::read(const json& component) const {
  return read_page_record(component);
}

void PdfPageSourceFactory::write_source(json& out, const PdfPageSource& source) const {
  out["docId"] = source.doc_id;
  out["pageIndex"] = source.page_index;
  out["pageCount"] = source.page_count;
  out["svgUrl"] = source.svg_url;
  out["urlTemplate"] = source.url_template;
  out["sourceObjectKey"] = source.source_object_key;
  out["sourceName"] = source.source_name;
}

}  // namespace quillmere::plugins::pdf

// The template's member definitions come from the _impl header included above, so this
// instantiation makes them available to users of the plain header.
template class quillmere::core::RectElementFactory<quillmere::plugins::pdf::PdfPageSource>;
