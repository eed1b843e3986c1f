#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/plugins/freedraw/model/stroke_outline.hpp"

namespace quillmere::plugins::freedraw {

// Applies the application's brush settings, each key on its own: "size" at least 1; "thinning",
// "smoothing", "streamline", "taperStart", "taperEnd" clamped to 0..1; "color" as a hexadecimal text (red in
// bits 16–23) or an {r, g, b, a} object, anything else (an unreadable text included) black. An absent key
// or a value of the wrong type keeps the setting.
void configure_brush(FreedrawOptions& options, const nlohmann::json& settings);

// The brush ("freedraw", no shortcut): while the primary button is held it samples the pointer with its
// pressure and keeps the outline of the samples so far as the "freedraw.preview" tool state; the release
// commits that outline as one brush stroke, whose entity the host supplies.
class FreedrawTool final : public core::Tool {
 public:
  std::string_view id() const override { return "freedraw"; }
  std::string_view icon() const override { return ""; }
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override { return std::nullopt; }
  void configure(const nlohmann::json& settings) override;

  // Appends the sample (pressure clamped to 0..1) unless two samples exist and it lies closer to the last
  // one than the spacing of the zoom: 2 screen units, between 0.5 and 5 world units.
  bool accept_brush_sample(float x, float y, float pressure);
  // Stores the outline of the samples as the preview; below two samples removes it. When the samples give
  // no outline, the previous preview stays.
  void update_brush_preview(core::InteractionState& interaction) const;
  static void clear_brush_preview(core::InteractionState& interaction);

  const FreedrawOptions& options() const { return options_; }
  // Sets the options as they are, without configure's limits.
  void set_options(const FreedrawOptions& options) { options_ = options; }
  const std::vector<StrokeSample>& samples() const { return samples_; }
  bool drawing() const { return drawing_; }
  void set_zoom(float zoom) { zoom_ = zoom; }

 private:
  core::ToolResponse commit(core::InteractionState& interaction);
  void stop(core::InteractionState& interaction);

  std::vector<StrokeSample> samples_;
  FreedrawOptions options_;
  float zoom_ = 1.0f;
  bool drawing_ = false;
};

// The component object a brush stroke is committed with: its outline and the colour as {r, g, b, a}.
nlohmann::json brush_stroke_json(const std::vector<core::Vec2>& outline, const utils::Color& color);

}  // namespace quillmere::plugins::freedraw
