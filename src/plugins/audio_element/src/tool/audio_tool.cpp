/*
 * Holds the details of an uploaded audio file and turns them into the JSON of a new audio card.
 * configure fills the members from settings, and placed_components later reads them, so settings
 * have to arrive before the placement they are meant for.
 */
#include "quillmere/plugins/audio_element/tool/audio_tool.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::audio_element {

using nlohmann::json;

std::string_view AudioTool::id() const { return scene::tools::audio.id; }

std::string_view AudioTool::icon() const { return scene::tools::audio.icon; }

std::optional<std::string_view> AudioTool::shortcut() const { return scene::tools::audio.shortcut; }

// A missing url is written as an empty string, so the key is present either way. Size and stacking
// come from constants, not from settings.
json AudioTool::new_audio_element_components(float x, float y) const {
  return json{{"type", std::string(AudioSource::registry_key)},
              {"url", url_.value_or("")},
              {"object_key", object_key_},
              {"filename", filename_},
              {"duration", core::f32_to_json(duration_)},
              {"width", core::f32_to_json(new_card_width)},
              {"height", core::f32_to_json(new_card_height)},
              {"x", core::f32_to_json(x)},
              {"y", core::f32_to_json(y)},
              {"zIndex", new_card_z_index}};
}

std::vector<json> AudioTool::placed_components(core::Vec2 center) const {
  return {new_audio_element_components(center.x, center.y)};
}

void AudioTool::configure(const json& settings) {
  // Settings that are not an object change nothing.
  if (!settings.is_object()) return;
  read_uploaded_file(settings, url_, object_key_);
  // An absent key or one of another type leaves the earlier value standing, so settings can come
  // in parts.
  if (const json* name = core::json_member(settings, "filename"); name != nullptr && name->is_string()) {
    filename_ = name->get<std::string>();
  }
  if (const json* duration = core::json_member(settings, "duration"); duration != nullptr && duration->is_number()) {
    // fmax answers 0 for NaN; a length beyond a float's range is as long as a float goes.
    duration_ = std::fmax(static_cast<float>(duration->get<double>()), 0.0f);
  }
  read_spawn_setting(settings);
}

}  // namespace quillmere::plugins::audio_element
