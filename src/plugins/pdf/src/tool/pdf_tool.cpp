/*
 * Places PDF pages on the board in two ways. configure gathers a page description in the tool's
 * fields; then either a primary press places that page under the pointer, or a true "spawn"
 * setting queues it and the next update emits it. Both ways take the stored address out of the
 * tool, so one configured address yields one page. After placing, the tool hands over to the
 * select tool.
 */
#include "tool/pdf_tool.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::pdf {
namespace {

using nlohmann::json;

constexpr std::string_view tool_after_placement = "select";

// Shared by Escape, a placing press and update; the latter two add their spawn requests to the
// response.
core::ToolResponse handed_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placement);
  return response;
}

// A missing or non-string member leaves the field as it was, so a configuration may carry only
// what changes.
void read_string(const json& settings, std::string_view key, std::string& field) {
  if (const std::string* text = core::json_fields::string_member(settings, key)) field = *text;
}

// A non-negative integer's low 32 bits, as the page component stores its page numbers.
void read_page_number(const json& settings, std::string_view key, std::uint32_t& field) {
  if (const auto number = core::json_fields::optional_u32_low_bits(settings, key)) field = *number;
}

// A page needs an area to be drawn and picked. A number too large for a float counts as no number: an
// endless page would swallow the board.
void read_extent(const json& settings, std::string_view key, float& field) {
  // Zero and negative extents are raised to 1: a width of -5 becomes 1. Without a usable number
  // the earlier extent stays.
  if (const auto extent = core::json_fields::optional_finite_f32(settings, key)) field = std::max(*extent, 1.0f);
}

// A pressed page is selected at once; queued pages arrive unselected.
core::SpawnRequest new_page(const PendingPdfPage& page, core::Vec2 at, bool select) {
  core::SpawnRequest spawn;
  spawn.components.push_back(pdf_page_component(page, at));
  spawn.select = select;
  spawn.begin_editing = false;
  return spawn;
}

}  // namespace

// page.position is not read here: the caller has already settled the place and passes it as `at`.
json pdf_page_component(const PendingPdfPage& page, core::Vec2 at) {
  return json{{"type", std::string(PdfPageSource::registry_key)},
              {"docId", page.doc_id},
              {"pageIndex", page.page_index},
              {"pageCount", page.page_count},
              {"svgUrl", page.svg_url},
              {"urlTemplate", page.url_template},
              {"sourceObjectKey", page.source_object_key},
              {"sourceName", page.source_name},
              {"width", core::f32_to_json(page.width)},
              {"height", core::f32_to_json(page.height)},
              {"x", core::f32_to_json(at.x)},
              {"y", core::f32_to_json(at.y)},
              {"zIndex", PdfTool::new_page_z_index}};
}

std::string_view PdfTool::id() const { return scene::tools::pdf.id; }

std::string_view PdfTool::icon() const { return scene::tools::pdf.icon; }

std::optional<std::string_view> PdfTool::shortcut() const { return scene::tools::pdf.shortcut; }

// The other fields are copied, not taken, so they carry over to the next page: a later
// configuration with only a new svgUrl reuses the same document, page numbers and size.
PendingPdfPage PdfTool::described_page(std::string svg_url, std::optional<core::Vec2> position) const {
  return PendingPdfPage{.doc_id = doc_id_,
                        .svg_url = std::move(svg_url),
                        .url_template = url_template_,
                        .source_object_key = source_object_key_,
                        .source_name = source_name_,
                        .position = position,
                        .page_index = page_index_,
                        .page_count = page_count_,
                        .width = width_,
                        .height = height_};
}

// Merges settings into the stored description; anything but a JSON object changes nothing.
void PdfTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const json* url = core::json_member(settings, "svgUrl"); url != nullptr && url->is_string()) {
    const std::string& text = url->get_ref<const std::string&>();
    // A blank address is ignored, so it does not clear one stored earlier.
    if (!utils::is_blank(text)) svg_url_ = text;
  }
  read_string(settings, "docId", doc_id_);
  read_string(settings, "urlTemplate", url_template_);
  read_string(settings, "sourceObjectKey", source_object_key_);
  read_string(settings, "sourceName", source_name_);
  read_page_number(settings, "pageIndex", page_index_);
  read_page_number(settings, "pageCount", page_count_);
  // A document has at least the page being placed.
  if (page_count_ == 0) page_count_ = 1;
  read_extent(settings, "width", width_);
  read_extent(settings, "height", height_);
  // The position changes only when both coordinates are finite numbers; x alone leaves the earlier
  // position in place.
  const auto x = core::json_fields::optional_finite_f32(settings, "x");
  const auto y = core::json_fields::optional_finite_f32(settings, "y");
  if (x && y) position_ = core::Vec2{*x, *y};
  // Read last, so one configuration can describe a page and ask for it at once.
  const json* spawn = core::json_member(settings, "spawn");
  // Only a JSON true counts, not 1 or "true". Without it the address stays stored, waiting for a
  // press.
  if (spawn == nullptr || !spawn->is_boolean() || !spawn->get<bool>() || !svg_url_) return;
  // Address and position are both cleared as they are queued, so repeating the spawn without a new
  // svgUrl queues nothing, and the next page does not inherit this place.
  pending_.push_back(described_page(*std::exchange(svg_url_, std::nullopt), std::exchange(position_, std::nullopt)));
}

core::ToolResponse PdfTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* key = std::get_if<core::tool_event::KeyDown>(&event)) {
    // Either the key or the code may name Escape. The stored address is kept, so the page can
    // still be placed when the tool is used again.
    if (key->key != "Escape" && key->code != "Escape") return core::ToolResponse::ignored();
    return handed_to_select();
  }
  const auto* down = std::get_if<core::tool_event::PointerDown>(&event);
  // Button 0 is the primary button; other buttons and other events are left for someone else to
  // handle.
  if (down == nullptr || down->button != 0) return core::ToolResponse::ignored();
  // Without an address the press is still the tool's, so nothing under it is selected by accident.
  if (!svg_url_) return core::ToolResponse::handled();
  // The stored position belongs to a queued request; a press places where it is.
  const PendingPdfPage page = described_page(*std::exchange(svg_url_, std::nullopt), std::nullopt);
  core::ToolResponse response = handed_to_select();
  response.spawn_requests.push_back(new_page(page, context.input.world_position, true));
  return response;
}

// Emits the whole queue in one response and activates the select tool once, however many pages
// there are. Pages without a position of their own all land on the same view centre.
core::ToolResponse PdfTool::update(core::ToolCallContext& context) {
  if (pending_.empty()) return core::ToolResponse::ignored();
  const core::Vec2 view_center = context.input.view_center;
  core::ToolResponse response = handed_to_select();
  // The exchange empties the queue before the loop starts, so no page is spawned twice; the vector
  // it returns lives until the loop ends.
  for (const PendingPdfPage& page : std::exchange(pending_, {})) {
    response.spawn_requests.push_back(new_page(page, page.position.value_or(view_center), false));
  }
  return response;
}

void PdfTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

// Undoes the crosshair set by activate, which would otherwise remain after the switch to another
// tool.
void PdfTool::deactivate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

}  // namespace quillmere::plugins::pdf
