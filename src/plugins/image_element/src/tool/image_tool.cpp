#include "quillmere/plugins/image_element/tool/image_tool.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::image_element {
namespace {

namespace te = core::tool_event;
using nlohmann::json;

constexpr std::string_view tool_after_placement = "select";

core::ToolResponse handed_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placement);
  return response;
}

}  // namespace

std::string_view ImageTool::id() const { return scene::tools::image.id; }

std::string_view ImageTool::icon() const { return scene::tools::image.icon; }

std::optional<std::string_view> ImageTool::shortcut() const { return scene::tools::image.shortcut; }

json ImageTool::new_image_components(float x, float y) const {
  return json{{"type", std::string(ImageSource::registry_key)},
              {"url", url_.value_or("")},
              {"object_key", object_key_},
              {"width", core::f32_to_json(width_)},
              {"height", core::f32_to_json(height_)},
              {"x", core::f32_to_json(x)},
              {"y", core::f32_to_json(y)},
              {"zIndex", new_image_z_index}};
}

core::ToolResponse ImageTool::place_at(core::Vec2 center) const {
  core::ToolResponse response = handed_to_select();
  core::SpawnRequest spawn;
  spawn.components = {new_image_components(center.x, center.y)};
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

core::ToolResponse ImageTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    // Without a picture the press is still the tool's: nothing below it is selected by accident.
    if (!url_) return core::ToolResponse::handled();
    return place_at(context.input.world_position);
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (key->key != "Escape" && key->code != "Escape") return core::ToolResponse::ignored();
    return handed_to_select();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse ImageTool::update(core::ToolCallContext& context) {
  if (!spawn_pending_) return core::ToolResponse::ignored();
  spawn_pending_ = false;
  if (!url_) return core::ToolResponse::ignored();
  return place_at(context.input.view_center);
}

void ImageTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void ImageTool::deactivate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

void ImageTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const json* url = core::json_member(settings, "url"); url != nullptr && url->is_string()) {
    const std::string& text = url->get_ref<const std::string&>();
    if (!utils::is_blank(text)) url_ = text;
  }
  if (const json* key = core::json_member(settings, "object_key"); key != nullptr && key->is_string()) {
    object_key_ = key->get<std::string>();
  }
  if (const json* width = core::json_member(settings, "width"); width != nullptr && width->is_number()) {
    width_ = std::max(width->get<float>(), 1.0f);
  }
  if (const json* height = core::json_member(settings, "height"); height != nullptr && height->is_number()) {
    height_ = std::max(height->get<float>(), 1.0f);
  }
  if (const json* spawn = core::json_member(settings, "spawn");
      spawn != nullptr && spawn->is_boolean() && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

}  // namespace quillmere::plugins::image_element
