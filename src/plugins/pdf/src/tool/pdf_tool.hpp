#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/pdf/components.hpp"

namespace quillmere::plugins::pdf {

// One placement a configuration asked for: the page as the tool described it at the time, and where it goes
// (none: the view centre of the frame that places it).
struct PendingPdfPage {
  std::string doc_id;
  std::string svg_url;
  std::string url_template;
  std::string source_object_key;
  std::string source_name;
  std::optional<core::Vec2> position;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  float width = PdfPageSource::default_width;
  float height = PdfPageSource::default_height;

  friend bool operator==(const PendingPdfPage&, const PendingPdfPage&) = default;
};

// Places one page of an uploaded PDF as a new "pdf.page" element. The tool holds no document, only the
// description of the next page the application hands over through configure: a primary press puts that page
// under the pointer, selected; a "spawn" setting queues it for the next frame, at the configured position or
// the view centre, unselected, so that the pages of one document arrive together without any of them taking
// the selection. The page's address is used up by each placement, so one configuration places one page;
// everything else stays for the next. Every placement, and Escape, hands over to the select tool.
class PdfTool final : public core::Tool {
 public:
  static constexpr int new_page_z_index = 1;

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  // Places every queued page, in request order, in one response.
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  // None: pages come only from an upload.
  std::optional<std::string_view> shortcut() const override;
  // Each key on its own, a value of another JSON type ignored: "svgUrl" a string not blank once trimmed
  // (kept as given); "docId", "urlTemplate", "sourceObjectKey", "sourceName" any string; "pageIndex" and
  // "pageCount" non-negative integers (low 32 bits; a count of 0 is 1); "width" and "height" numbers, at
  // least 1; "x" and "y" only together; last, "spawn" exactly true queues the page when it has an address,
  // moving the address and the position into the queue.
  void configure(const nlohmann::json& settings) override;

  const std::optional<std::string>& svg_url() const { return svg_url_; }
  const std::optional<core::Vec2>& position() const { return position_; }
  const std::vector<PendingPdfPage>& pending() const { return pending_; }
  std::uint32_t page_index() const { return page_index_; }
  std::uint32_t page_count() const { return page_count_; }
  float width() const { return width_; }
  float height() const { return height_; }

 private:
  // The page as the tool now describes it, with `svg_url` and `position` for the two it does not keep.
  PendingPdfPage described_page(std::string svg_url, std::optional<core::Vec2> position) const;

  std::string doc_id_;
  std::string url_template_;
  std::string source_object_key_;
  std::string source_name_;
  std::vector<PendingPdfPage> pending_;
  std::optional<std::string> svg_url_;
  std::optional<core::Vec2> position_;
  std::uint32_t page_index_ = 0;
  std::uint32_t page_count_ = 1;
  float width_ = PdfPageSource::default_width;
  float height_ = PdfPageSource::default_height;
};

// The "pdf.page" component JSON of the page centred on `at`, at stacking 1.
nlohmann::json pdf_page_component(const PendingPdfPage& page, core::Vec2 at);

}  // namespace quillmere::plugins::pdf
