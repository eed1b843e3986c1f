/*
 * Turns messages from the property panel into writes on the selected elements, or into a task for
 * the toolkit or a download job. The handlers read the selection held in the panel state, ask the
 * element kinds' rules where behaviour depends on the kind, and pass the result to the board
 * helpers through the thread slots. The link editor keeps its text in the panel state between
 * messages: opening fills it, typing replaces it and submitting reads it. Copying a link and
 * downloading a file also need a board in the active tab and do nothing without one.
 */
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_host_tasks.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/board/tool_settings.hpp"
#include "kavelo/app/service/media_jobs.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/view/texts/file_dialog_texts.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "update/handlers.hpp"

// The property panel's element links, the layout containers' sort menus and the commands of PDF, file and
// media elements: page steps, laying a document's pages out, saving the uploaded file.
namespace kavelo::app {

namespace {

namespace dialog_texts = texts::file_dialog;

using nlohmann::json;

// The result is a view into the argument, so it must not outlive that text. Blank text gives an
// empty view.
std::string_view trimmed_link(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // Both positions are inclusive, hence the + 1: for " a.b " they are 1 and 3, which gives a
  // length of 3.
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The searched text must not be empty, or the loop would find a match at every position and not
// end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that itself contains the
  // searched text is not replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A proposed name comes from element data: no folder separators nor control characters reach the dialog.
std::string safe_file_name(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    // Compared as unsigned, the bytes of non-ASCII UTF-8 letters lie above 0x7f and stay; as a
    // signed char they would count as below 0x20 and become underscores.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
  }
  return safe;
}

// The active tab's index must be valid, as it is not checked here. The reference points into the
// tab list and holds only until that list changes. A tab without a board gives an empty value.
const std::optional<std::string>& active_board_id(const AppState& state) {
  return state.session.tabs[state.session.active_tab].board_id;
}

// Sorts the selected layouts as the rules of the kind that arranges items write a sort.
void sort_selected_layouts(HandlerContext& context, const json& sort) {
  for (const ElementKindRules& kind : kind_rules(context.slots).kinds()) {
    if (kind.arranges_items && kind.sort_change) {
      // Only the first matching kind writes the sort; with no such kind the selection stays as it
      // is.
      set_selected_layout_property(context.state, context.slots, kind.sort_change(sort));
      return;
    }
  }
}

}  // namespace

// ---- Element links ----

Task handle(HandlerContext& context, msg::ToggleLinkEditor&&) {
  PropertyPanelState& panel = context.state.panel;
  panel.link_editor_open = !panel.link_editor_open;
  if (!panel.link_editor_open) return Task::none();
  // The field is refilled from the selection at each opening, so text left from an abandoned edit
  // does not come back.
  std::optional<std::string> current;
  if (panel.selection) current = selected_link_url(*panel.selection);
  panel.link_input_text = current.value_or(std::string());
  return Task::toolkit(toolkit::FocusWidget{"sel-link-input"});
}

Task handle(HandlerContext& context, msg::LinkInputChanged&& message) {
  context.state.panel.link_input_text = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::LinkSubmitted&&) {
  PropertyPanelState& panel = context.state.panel;
  // Blank input arrives as an empty link, the same value that removing the link passes.
  apply_link_favicon(context.slots, context.state.session.api_base, trimmed_link(panel.link_input_text));
  panel.link_editor_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::LinkRemoved&&) {
  apply_link_favicon(context.slots, context.state.session.api_base, "");
  context.state.panel.link_input_text.clear();
  context.state.panel.link_editor_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::CopyElementLink&&) {
  const AppState& state = context.state;
  const auto& board_id = active_board_id(state);
  // The emptiness check must come before front() below. With several elements selected, the link
  // names the first one, as in "/board/b1?entity_id=42" after the origin.
  if (!state.panel.selection || !board_id || state.panel.selection->empty()) return Task::none();
  std::string link = board_link_origin(state.session.asset_base);
  link += "/board/";
  link += *board_id;
  link += "?entity_id=";
  link += std::to_string(state.panel.selection->front().id);
  return Task::toolkit(toolkit::ClipboardWrite{std::move(link)});
}

// ---- Layout container sort ----

Task handle(HandlerContext& context, msg::LayoutSortKeyChosen&& message) {
  AppState& state = context.state;
  // A new key keeps the direction the layout already sorts by; ascending serves only when none is
  // set.
  std::string direction = "asc";
  if (state.panel.selection && selection_is_layout(*state.panel.selection)) {
    const LayoutProps props = read_layout_props(*state.panel.selection);
    if (!props.sort_direction.empty()) direction = props.sort_direction;
  }
  // Manual order is written as null, not as a key. Choosing "name" on a layout sorted "desc" gives
  // direction "desc" with key "name".
  const json sort = message.key == "manual" ? json(nullptr) : json{{"direction", direction}, {"key", message.key}};
  sort_selected_layouts(context, sort);
  state.panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::LayoutSortDirectionChosen&& message) {
  AppState& state = context.state;
  if (state.panel.selection && selection_is_layout(*state.panel.selection)) {
    const LayoutProps props = read_layout_props(*state.panel.selection);
    // Manual order has no direction to change, so nothing is written then, yet the menu still
    // closes.
    if (props.sort_key != "manual") {
      const json sort = {{"direction", message.direction}, {"key", props.sort_key}};
      sort_selected_layouts(context, sort);
    }
  }
  state.panel.open_menu.reset();
  return Task::none();
}

// ---- PDF and file elements ----

// The page step goes to the first paged kind whose properties the selection carries with their pages' address.
Task handle(HandlerContext& context, msg::PdfPageStep&& message) {
  const AppState& state = context.state;
  if (!state.panel.selection) return Task::none();
  for (const ElementKindRules& kind : kind_rules(context.slots).kinds()) {
    if (!kind.paged) continue;
    const FileProps props = read_file_props(*state.panel.selection, kind.kind);
    if (props.url_template.empty()) continue;
    // The lower bound of 0 keeps the clamp's range valid when the page count is 0. With 10 pages,
    // index 8 and a step of 5, the last index is 9 and the wanted page 13 becomes 9.
    const std::int64_t last = std::max<std::int64_t>(std::int64_t{props.page_count} - 1, 0);
    const std::int64_t wanted = std::clamp<std::int64_t>(std::int64_t{props.page_index} + message.delta, 0, last);
    // A step beyond the first or last page ends here, so no unchanged property is written.
    if (wanted == props.page_index) return Task::none();
    const std::vector<std::uint64_t> ids = selection_entity_ids(*state.panel.selection);
    // Index and picture address are written together so that they name the same page. The address
    // takes the zero-based index: "p/{n}.svg" at index 3 becomes "p/3.svg".
    const json property = {{"pageIndex", wanted},
                           {"svgUrl", replace_all(props.url_template, "{n}", std::to_string(wanted))}};
    set_entities_property(context.slots, kind.kind, ids, property);
    return Task::none();
  }
  return Task::none();
}

Task handle(HandlerContext& context, msg::PdfExpandPages&&) {
  with_active_board(context.slots, [](BoardInstance& board) {
    if (!board.engine) return;
    quillmere::renderer::Host& host = *board.engine;
    if (board.board_runtime) {
      // The host is captured by reference, so the board's engine must stay alive until the task
      // has run.
      run_board_task(*board.board_runtime, [&host] { (void)lay_out_selected_pdf_pages(host); });
    } else {
      (void)lay_out_selected_pdf_pages(host);
    }
  });
  context.state.panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::DownloadSelectedFile&&) {
  const AppState& state = context.state;
  if (!state.panel.selection) return Task::none();
  const auto kind = selected_media_kind(*state.panel.selection);
  const auto& board_id = active_board_id(state);
  if (!kind || !board_id) return Task::none();
  const FileProps props = read_file_props(*state.panel.selection, *kind);
  std::string key = props.object_key;
  // A paged document downloads as the file it was made from.
  if (const ElementKindRules* rules = kind_rules(context.slots).find(*kind); rules && rules->paged) {
    // The element's own object key is dropped here even when no source key is known; the fallback
    // then builds one from the document id, such as "boards/b1/pdf/d7/original.pdf".
    key = props.source_object_key;
    if (key.empty() && !props.doc_id.empty()) key = "boards/" + *board_id + "/pdf/" + props.doc_id + "/original.pdf";
  }
  // Checked before the dialog opens, so the user is not asked for a place when there is nothing to
  // fetch. Either a key or an address is enough.
  if (key.empty() && props.url.empty()) return Task::none();
  const auto path = context.dialogs.save_file_titled(std::string(dialog_texts::kSave), safe_file_name(props.name),
                                                     FileFilter{std::string(dialog_texts::kAllFiles), {}});
  // A cancelled dialog gives no path, and no download starts.
  if (!path) return Task::none();
  const std::string& api_base = state.session.api_base;
  return Task::job(download_file(api_base, state.session.auth_token, *board_id, std::move(key), props.url, *path,
                                 rest_transport(api_base),
                                 cached_media_fetcher()));
}

}  // namespace kavelo::app
