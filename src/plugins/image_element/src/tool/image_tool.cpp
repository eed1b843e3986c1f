/*
 * Holds the picture and size for the next image to place, and turns them into component JSON at a
 * given point. Calling configure updates this state from a settings object, and placed_components
 * then builds a single image from whatever is stored, so settings have to arrive before the
 * placement they are meant for.
 */
#include "quillmere/plugins/image_element/tool/image_tool.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"

namespace quillmere::plugins::image_element {
using nlohmann::json;

std::string_view ImageTool::id() const { return scene::tools::image.id; }

std::string_view ImageTool::icon() const { return scene::tools::image.icon; }

std::optional<std::string_view> ImageTool::shortcut() const { return scene::tools::image.shortcut; }

json ImageTool::new_image_components(float x, float y) const {
  // With no url set the key is still written, holding an empty string.
  return json{{"type", std::string(ImageSource::registry_key)},
              {"url", url_.value_or("")},
              {"object_key", object_key_},
              {"width", core::f32_to_json(width_)},
              {"height", core::f32_to_json(height_)},
              {"x", core::f32_to_json(x)},
              {"y", core::f32_to_json(y)},
              {"zIndex", new_image_z_index}};
}

std::vector<json> ImageTool::placed_components(core::Vec2 center) const {
  return {new_image_components(center.x, center.y)};
}

// Settings that are not an object change nothing. A missing or non-numeric side keeps its stored
// value, and a number below 1 is raised, so a width of 0 is kept as 1.
void ImageTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  read_uploaded_file(settings, url_, object_key_);
  if (const json* width = core::json_member(settings, "width"); width != nullptr && width->is_number()) {
    width_ = std::max(width->get<float>(), 1.0f);
  }
  if (const json* height = core::json_member(settings, "height"); height != nullptr && height->is_number()) {
    height_ = std::max(height->get<float>(), 1.0f);
  }
  read_spawn_setting(settings);
}

}  // namespace quillmere::plugins::image_element
