#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/svg/components.hpp"

namespace quillmere::plugins::svg {

// The tool state under which the icon tool keeps its drag's preview.
inline constexpr std::string_view svg_preview_state = "svg.preview";

// The icon a drag would place: its glyph, atlas and box in world units (centre and size).
struct SvgPreview {
  std::string icon;
  std::string atlas;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  friend bool operator==(const SvgPreview&, const SvgPreview&) = default;
};

// Places icon elements: a click places an icon of the click size centred on the pointer, a drag of more
// than 20 world units on both axes one that fills the dragged box, previewed while the button is held.
// Either way one new "svg.icon" element (not selected) and the select tool again. Without a configured
// icon name a press is consumed and places nothing. No shortcut.
class SvgTool final : public core::Tool {
 public:
  static constexpr float default_click_side = 48.0f;
  // A drag must exceed this on both axes to place the dragged box rather than a click-sized icon.
  static constexpr float drag_threshold = 20.0f;

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return std::nullopt; }
  // "iconName" (else "icon") as text, "atlas" as text, "width" and "height" (at least 1), then "size" (at
  // least 1, both sides); a key of another type leaves its field.
  void configure(const nlohmann::json& settings) override;

  const std::string& icon_name() const { return icon_name_; }
  const std::string& atlas() const { return atlas_; }
  float click_width() const { return click_width_; }
  float click_height() const { return click_height_; }
  bool dragging() const { return dragging_; }

 private:
  core::ToolResponse on_release(core::ToolCallContext& context);
  core::ToolResponse cancel(core::ToolCallContext& context);

  std::string icon_name_;
  std::string atlas_ = std::string(icon_atlas_url);
  float click_width_ = default_click_side;
  float click_height_ = default_click_side;
  core::Vec2 drag_start_;
  core::Vec2 drag_current_;
  bool dragging_ = false;
};

}  // namespace quillmere::plugins::svg
