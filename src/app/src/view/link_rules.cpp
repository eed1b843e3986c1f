#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "quillmere/core/json/json_fields.hpp"

// Links on elements: the address the link controls show.
namespace kavelo::app {

std::optional<std::string> selected_link_url(Selection items) {
  namespace json_fields = quillmere::core::json_fields;
  if (items.size() != 1) return std::nullopt;
  const nlohmann::json& ui = items.front().ui.get();
  const auto* link = json_fields::member(ui, "link");
  if (!link) return std::nullopt;
  const auto* url = json_fields::member(*link, "url");
  if (!url || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

}  // namespace kavelo::app
