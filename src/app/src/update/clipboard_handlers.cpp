#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/logger.h>

#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/renderer/host/clipboard.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/text.hpp"
#include "update/handlers.hpp"

// Copy, cut and paste. Whole elements travel through the system clipboard as a clipboard payload text;
// text copy and paste work on the text box being edited. The clipboard itself is the toolkit's: a write
// is returned as a task, and a read comes back as the message that carries its text.
namespace kavelo::app {

namespace {

using quillmere::renderer::Host;

Task clipboard_write(std::optional<std::string> text) {
  if (!text) return Task::none();
  return Task::toolkit(toolkit::ClipboardWrite{std::move(*text)});
}

// The board's select tool, when it is the real one: a board without it, or with another tool under its
// id, takes no element paste.
bool has_select_tool(const Host& host) {
  return dynamic_cast<const quillmere::renderer::SelectTool*>(
             host.tool_manager().tool(quillmere::renderer::SelectTool::tool_id)) != nullptr;
}

// The element being edited, when there is one.
std::optional<quillmere::core::Entity> edited_element(const Host& host) {
  const auto state = host.read_interaction();
  if (state->editing_entities.empty()) return std::nullopt;
  return state->editing_entities.back();
}

}  // namespace

Task handle(HandlerContext& context, msg::CopySelection&&) {
  Host* host = active_host(context.slots);
  if (!host || !host->component_registry) return Task::none();
  const std::vector<quillmere::core::Entity> selection = host->selected_entities();
  if (selection.empty()) return Task::none();
  return clipboard_write(quillmere::renderer::copy_selection(host->world_state(), *host->component_registry,
                                                             host->plugin_registry->plugins, selection));
}

Task handle(HandlerContext&, msg::PasteRequested&&) {
  return Task::toolkit(toolkit::ClipboardRead{[](std::optional<std::string> text) {
    return make_message<msg::PasteElements>(std::move(text));
  }});
}

Task handle(HandlerContext&, msg::PasteTextRequested&&) {
  return Task::toolkit(toolkit::ClipboardRead{[](std::optional<std::string> text) {
    return make_message<msg::PasteText>(std::move(text));
  }});
}

Task handle(HandlerContext& context, msg::PasteElements&& message) {
  if (!message.text || quillmere::utils::is_ascii_blank(*message.text)) return Task::none();
  Host* host = active_host(context.slots);
  if (!host || host->read_only) return Task::none();
  if (!has_select_tool(*host)) return Task::none();
  auto payload = prepare_element_paste(*message.text);
  if (!payload) return Task::none();
  (void)host->set_select_clipboard(*payload);
  host->paste_clipboard_payload(std::move(*payload));
  return Task::none();
}

Task handle(HandlerContext& context, msg::CopyEditedText&&) {
  return clipboard_write(editing_selected_text(context.slots));
}

// Deleting the selected text is asked for even without a selection: it then changes nothing.
Task handle(HandlerContext& context, msg::CutEditedText&&) {
  std::optional<std::string> text = editing_selected_text(context.slots);
  if (Host* host = active_host(context.slots)) (void)host->replace_editing_text("");
  return clipboard_write(std::move(text));
}

Task handle(HandlerContext& context, msg::PasteText&& message) {
  if (!message.text || message.text->empty()) return Task::none();
  Host* host = active_host(context.slots);
  if (!host) return Task::none();
  const std::string text = normalize_pasted_text(*message.text);
  if (edited_element(*host)) {
    (void)host->replace_editing_text(text);
    return Task::none();
  }
  const std::vector<quillmere::core::Entity> selection = host->selected_entities();
  if (selection.size() == 1) host->paste_text_into_element(selection.front(), text);
  return Task::none();
}

std::optional<quillmere::core::ClipboardPayload> prepare_element_paste(std::string_view text) {
  auto read = quillmere::core::read_pasted_clipboard(text);
  if (!read) {
    quillmere::utils::logger("quillmere_renderer::host").warn("paste_clipboard_payload rejected: {}", read.error());
    return std::nullopt;
  }
  return std::move(*read);
}

}  // namespace kavelo::app
