#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/placement_tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::task_card {

// Places one task card and hands over to the select tool at once, asking the host to select the card and
// start editing its title. A primary press places it under the pointer; a "spawn" setting places it at the
// view centre on the next frame. It reads nothing of the world: the card is its JSON for the codec.
class TaskCardTool final : public core::PlacementTool {
 public:
  static constexpr float new_card_width = 340.0f;
  static constexpr float new_card_height = 168.0f;
  static constexpr int new_card_z_index = 1;

  // The tool's initial state for an engine: the default card colour, no spawn waiting.
  TaskCardTool();

  std::string_view id() const override;
  std::string_view icon() const override;
  std::optional<std::string_view> shortcut() const override;
  // "color": a string that is not blank once trimmed, kept as given. "spawn": exactly true arms one spawn.
  void configure(const nlohmann::json& settings) override;

  // The component list of a card centred on the point.
  std::vector<nlohmann::json> new_element_json(core::Vec2 center) const;

  const std::string& color() const { return color_; }

 private:
  std::vector<nlohmann::json> placed_components(core::Vec2 center) const override { return new_element_json(center); }

  std::string color_;
};

}  // namespace quillmere::plugins::task_card
