/*
 * Holds the description of one video and turns it into component JSON when a card is placed.
 * configure fills the fields key by key; placed_components later reads them through
 * new_video_component. The fields outlive each call, so a key left out of the settings keeps the
 * value an earlier call gave it.
 */
#include "tool/video_tool.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::video_element {
namespace {

using nlohmann::json;

// A missing key or a value of another kind leaves the field alone, but an empty string does
// overwrite it, unlike the url, which must not be blank.
void read_string(const json& settings, std::string_view key, std::string& field) {
  if (const std::string* text = core::json_fields::string_member(settings, key)) field = *text;
}

// A JSON number narrowed to a 32-bit float and raised to at least `floor`; nothing for any other value.
void read_at_least(const json& settings, std::string_view key, float floor, float& field) {
  // With a floor of 1, a width of 0.25 becomes 1 and 320 stays 320.
  if (const auto number = core::json_fields::optional_f32(settings, key)) field = std::max(*number, floor);
}

}  // namespace

std::string_view VideoTool::id() const { return scene::tools::video.id; }

std::string_view VideoTool::icon() const { return scene::tools::video.icon; }

std::optional<std::string_view> VideoTool::shortcut() const { return scene::tools::video.shortcut; }

json VideoTool::new_video_component(float x, float y) const {
  // can_place is false until url_ is set, so the empty fallback matters only to code that calls
  // this public method directly.
  return json{{"type", std::string(VideoSource::registry_key)},
              {"url", url_.value_or("")},
              {"poster_url", poster_url_},
              {"object_key", object_key_},
              {"poster_object_key", poster_object_key_},
              {"filename", filename_},
              {"duration", core::f32_to_json(duration_)},
              {"width", core::f32_to_json(width_)},
              {"height", core::f32_to_json(height_)},
              {"x", core::f32_to_json(x)},
              {"y", core::f32_to_json(y)},
              {"zIndex", new_video_z_index}};
}

std::vector<json> VideoTool::placed_components(core::Vec2 center) const {
  return {new_video_component(center.x, center.y)};
}

void VideoTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const json* url = core::json_member(settings, "url"); url != nullptr && url->is_string()) {
    const std::string& text = url->get_ref<const std::string&>();
    // A blank address keeps the earlier one. Nothing here clears url_, so once can_place is true
    // it stays true.
    if (!utils::is_blank(text)) url_ = text;
  }
  read_string(settings, "poster_url", poster_url_);
  read_string(settings, "object_key", object_key_);
  read_string(settings, "poster_object_key", poster_object_key_);
  read_string(settings, "filename", filename_);
  read_at_least(settings, "duration", 0.0f, duration_);
  read_at_least(settings, "width", 1.0f, width_);
  read_at_least(settings, "height", 1.0f, height_);
  // This only arms the spawn; the card is built on a later frame from the fields stored above.
  read_spawn_setting(settings);
}

}  // namespace quillmere::plugins::video_element
