#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::pen {

// The settings a stroke tool draws with; they persist across strokes until the next configure.
struct StrokeToolSettings {
  utils::Color color;
  float thickness = 5.0f;
  float opacity = 1.0f;

  friend bool operator==(const StrokeToolSettings&, const StrokeToolSettings&) = default;
};

// Applies the application's tool settings, each key on its own ("thickness" at least 1, "opacity" clamped
// to 0..1, "color" as "#RRGGBB" text or an {r, g, b, a} object); an absent key or a value of the wrong type
// keeps the setting. A "color" that is present but unreadable gives `fallback_color`.
void configure_stroke_settings(StrokeToolSettings& settings, const nlohmann::json& json,
                               const utils::Color& fallback_color);

// The preview record of final points drawn with the settings: handles derived, alpha from the opacity.
StrokePreview stroke_preview_of(std::vector<core::Vec2> points, const StrokeToolSettings& settings);

// The component object a stroke is committed with under `registry_key`: points, handles (null without),
// the colour with the clamped opacity as alpha, and the thickness.
nlohmann::json stroke_component_json(std::string_view registry_key, const StrokePreview& stroke);

// What the pen and highlighter tools share: a stroke is drawn while the primary button is held, its
// preview lives in a named tool state, and the release answers with exactly one world command: the spawn of
// the stroke's element, carrying its one component. The two kinds differ in their pipeline and their preview.
class StrokeTool : public core::Tool {
 public:
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  void configure(const nlohmann::json& settings) override;

  const StrokeToolSettings& settings() const { return settings_; }
  const std::vector<core::Vec2>& samples() const { return samples_; }
  bool drawing() const { return drawing_; }

 protected:
  StrokeToolSettings settings_;
  std::vector<core::Vec2> samples_;
  float zoom_ = 1.0f;
  bool drawing_ = false;

  // The colour an unreadable "color" setting gives.
  virtual utils::Color fallback_color() const = 0;
  virtual std::string_view preview_state() const = 0;
  virtual std::string_view registry_key() const = 0;
  // A stroke begins: the samples are already emptied.
  virtual void begin_stroke() {}
  // After every accepted sample: publishes or removes the preview.
  virtual void update_preview(core::InteractionState& interaction) = 0;
  // The final points of the whole stroke, from every sample.
  virtual std::vector<core::Vec2> final_points() const = 0;
  // The stroke ended (committed, cancelled or dropped): the samples are already emptied.
  virtual void end_stroke() {}

  // Stores a preview of the points under the tool's state, or removes it below two points.
  void publish_preview(core::InteractionState& interaction, std::vector<core::Vec2> points) const;

 private:
  void add_sample(core::Vec2 point, core::InteractionState& interaction);
  core::ToolResponse commit(core::WorldContext& world, core::InteractionState& interaction);
  void stop(core::InteractionState& interaction);
};

}  // namespace quillmere::plugins::pen
