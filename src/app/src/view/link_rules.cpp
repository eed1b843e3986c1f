/*
 * Reads the link of a selected element and writes a new one to the whole selection. An edited
 * address is trimmed, then turned into one command per selected entity, and the commands go to the
 * active host as one batch. Whether an address is left after trimming decides between setting and
 * removing the link.
 */
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/active_host.hpp"
#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/renderer/host/host.hpp"

// Links on elements: the address the link controls show, the link component a new address sets, and the
// board's own origin and id, which the link plug-in needs to tell links to this very board apart.
namespace kavelo::app {

namespace {

std::string_view without_outer_space(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  // For two spaces, "a b" and one more space, first is 2 and last is 4, so the length is 3 and the
  // inner space stays.
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> selected_link_url(Selection items) {
  namespace json_fields = quillmere::core::json_fields;
  // Several selected elements may have different links, so an address is given only for exactly
  // one.
  if (items.size() != 1) return std::nullopt;
  const nlohmann::json& ui = items.front().ui.get();
  const auto* link = json_fields::member(ui, "link");
  if (!link) return std::nullopt;
  const auto* url = json_fields::member(*link, "url");
  if (!url || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

void apply_link_favicon(UiThreadSlots& slots, std::string_view api_base, std::string_view url) {
  namespace core = quillmere::core;
  quillmere::renderer::Host* host = active_host(slots);
  if (!host) return;
  // This is a view into url, so the text is copied into each link below.
  const std::string_view trimmed = without_outer_space(url);
  const auto favicon = favicon_url_for(api_base, trimmed);
  const auto selection = host->selected_entities();
  // With nothing selected or no component registry, it returns before building commands.
  if (selection.empty() || !host->component_registry) return;
  std::vector<core::WorldCommand> commands;
  commands.reserve(selection.size());
  for (const core::Entity entity : selection) {
    // An address that is empty or only spaces means the link is to be removed.
    if (trimmed.empty()) {
      commands.emplace_back(core::WorldCommand::RemoveComponent{entity, "link"});
      continue;
    }
    nlohmann::json link = {{"type", "link"}, {"url", std::string(trimmed)}};
    // With no favicon the member is left out, not set to null.
    if (favicon) link["faviconUrl"] = *favicon;
    commands.emplace_back(core::WorldCommand::SetComponent{entity, std::move(link)});
  }
  host->apply_commands(std::move(commands));
  host->flush_events();
}

ElementKindRules link_rules() {
  ElementKindRules rules;
  rules.kind = "link";
  rules.resolves_board_links = true;
  return rules;
}

}  // namespace kavelo::app
