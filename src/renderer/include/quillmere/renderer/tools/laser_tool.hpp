#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "quillmere/core/interaction/tool.hpp"

namespace quillmere::utils {
class Clock;
}

namespace quillmere::renderer {

// The laser pointer: while a button is held the pointer leaves a fading trail under "local" in the world's
// LaserTrails and announces each point as a "preview" event; otherwise it announces only the cursor. It
// never changes the board.
class LaserTool final : public core::Tool {
 public:
  static constexpr std::string_view tool_id = "laser";
  static constexpr std::array<float, 3> default_color{0.94f, 0.27f, 0.27f};

  // Trail points are stamped with this clock's wall time, the one the overlay fades them by. Must outlive
  // the tool.
  explicit LaserTool(const utils::Clock& clock) : clock_(&clock) {}

  std::string_view id() const override { return tool_id; }
  std::string_view icon() const override { return "laser"; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  // Drops points that have aged out.
  core::ToolResponse update(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return "KeyL"; }
  // Reads "color": exactly three numbers, taken as 0..255 when any exceeds 1, else as 0..1.
  void configure(const nlohmann::json& settings) override;

  const std::array<float, 3>& color() const { return color_; }
  bool pressed() const { return pressed_; }

 private:
  core::ToolResponse add_point(core::ToolCallContext& context);

  const utils::Clock* clock_;
  std::array<float, 3> color_ = default_color;
  bool pressed_ = false;
};

}  // namespace quillmere::renderer
