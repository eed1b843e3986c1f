#include "tool/file_tool.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "geometry/card_geometry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::file {

namespace {

namespace te = core::tool_event;
using nlohmann::json;

constexpr std::string_view tool_after_placement = "select";
constexpr float smallest_side = 1.0f;

core::ToolResponse handed_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placement);
  return response;
}

const std::string* string_setting(const json& settings, std::string_view key) {
  const json* value = core::json_member(settings, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

void read_side(const json& settings, std::string_view key, float& side) {
  const json* value = core::json_member(settings, key);
  if (value == nullptr || !value->is_number()) return;
  side = static_cast<float>(std::max(value->get<double>(), static_cast<double>(smallest_side)));
}

}  // namespace

std::string_view FileTool::id() const { return scene::tools::file.id; }

std::string_view FileTool::icon() const { return scene::tools::file.icon; }

std::optional<std::string_view> FileTool::shortcut() const { return scene::tools::file.shortcut; }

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

core::ToolResponse FileTool::place_at(core::Vec2 at) const {
  core::ToolResponse response = handed_to_select();
  core::SpawnRequest spawn;
  spawn.components.push_back(card_json(at));
  spawn.select = true;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

core::ToolResponse FileTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    return place_at(context.input.world_position);
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (key->key != "Escape" && key->code != "Escape") return core::ToolResponse::ignored();
    return handed_to_select();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse FileTool::update(core::ToolCallContext& context) {
  if (!spawn_) return core::ToolResponse::ignored();
  spawn_ = false;
  return place_at(context.input.view_center);
}

void FileTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void FileTool::deactivate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

void FileTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  read_side(settings, "width", width_);
  read_side(settings, "height", height_);
  const std::string* label = string_setting(settings, "label");
  if (label != nullptr) label_ = *label;
  if (const std::string* url = string_setting(settings, "url"); url != nullptr && !utils::is_blank(*url)) url_ = *url;
  if (const std::string* key = string_setting(settings, "object_key")) object_key_ = *key;
  if (const std::string* name = string_setting(settings, "fileName")) {
    file_name_ = *name;
    if (label == nullptr) {
      if (auto derived = file_type_label(file_name_)) label_ = std::move(*derived);
    }
  }
  if (const json* size = core::json_member(settings, "sizeBytes")) {
    if (const auto bytes = core::json_non_negative_integer(*size)) size_bytes_ = *bytes;
  }
  if (const json* spawn = core::json_member(settings, "spawn"); spawn != nullptr && spawn->is_boolean() && spawn->get<bool>()) {
    spawn_ = true;
  }
}

}  // namespace quillmere::plugins::file
