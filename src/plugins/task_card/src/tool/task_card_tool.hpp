#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::task_card {

// Places one task card and hands over to the select tool at once, asking the host to select the card and
// start editing its title. A primary press places it under the pointer; a "spawn" setting places it at the
// view centre on the next frame. It reads nothing of the world: the card is its JSON for the codec.
class TaskCardTool final : public core::Tool {
 public:
  static constexpr float new_card_width = 340.0f;
  static constexpr float new_card_height = 168.0f;
  static constexpr int new_card_z_index = 1;

  // The tool's initial state for an engine: the default card colour, no spawn waiting.
  TaskCardTool();

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override;
  // "color": a string that is not blank once trimmed, kept as given. "spawn": exactly true arms one spawn.
  void configure(const nlohmann::json& settings) override;

  // The component list of a card centred on the point.
  std::vector<nlohmann::json> new_element_json(core::Vec2 center) const;

  const std::string& color() const { return color_; }
  bool spawn_pending() const { return spawn_pending_; }

 private:
  core::ToolResponse place_at(core::Vec2 center) const;

  std::string color_;
  bool spawn_pending_ = false;
};

}  // namespace quillmere::plugins::task_card
