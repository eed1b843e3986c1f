/*
 * Turns JSON settings into stored fields, and those fields into the JSON of a card. Successive
 * configure calls add up, since each overwrites just the fields for which its settings hold a
 * usable value. card_json reads whatever has accumulated at the moment the header's
 * placed_components hook runs, and it changes nothing, so one configuration can serve several
 * cards.
 */
#include "tool/file_tool.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "geometry/card_geometry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::file {

namespace {

using nlohmann::json;

constexpr float smallest_side = 1.0f;

void read_side(const json& settings, std::string_view key, float& side) {
  const auto number = core::json_fields::optional_number(settings, key);
  // Clamped as a double before narrowing: 0.25 and -40 both become 1, while 300 stays 300. A
  // missing number leaves the caller's side as it was.
  if (number) side = static_cast<float>(std::max(*number, static_cast<double>(smallest_side)));
}

}  // namespace

std::string_view FileTool::id() const { return scene::tools::file.id; }

std::string_view FileTool::icon() const { return scene::tools::file.icon; }

std::optional<std::string_view> FileTool::shortcut() const { return scene::tools::file.shortcut; }

// An unset URL is written as an empty string, so the "url" key is present either way.
json FileTool::card_json(core::Vec2 at) const {
  return json{{"type", std::string(FileElement::registry_key)},
              {"x", core::f32_to_json(at.x)},
              {"y", core::f32_to_json(at.y)},
              {"width", core::f32_to_json(width_)},
              {"height", core::f32_to_json(height_)},
              {"label", label_},
              {"url", url_.value_or("")},
              {"object_key", object_key_},
              {"fileName", file_name_},
              {"sizeBytes", size_bytes_}};
}

void FileTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  read_side(settings, "width", width_);
  read_side(settings, "height", height_);
  const std::string* label = core::json_fields::string_member(settings, "label");
  if (label != nullptr) label_ = *label;
  if (const std::string* url = core::json_fields::string_member(settings, "url");
      url != nullptr && !utils::is_blank(*url)) {
    url_ = *url;
  }
  if (const std::string* key = core::json_fields::string_member(settings, "object_key")) object_key_ = *key;
  if (const std::string* name = core::json_fields::string_member(settings, "fileName")) {
    file_name_ = *name;
    // Tests the label given in these settings, not the stored one: an explicit label wins even
    // when empty, and a name without a derivable type keeps the earlier label.
    if (label == nullptr) {
      if (auto derived = file_type_label(file_name_)) label_ = std::move(*derived);
    }
  }
  if (const json* size = core::json_member(settings, "sizeBytes")) {
    if (const auto bytes = core::json_non_negative_integer(*size)) size_bytes_ = *bytes;
  }
  read_spawn_setting(settings);
}

}  // namespace quillmere::plugins::file
