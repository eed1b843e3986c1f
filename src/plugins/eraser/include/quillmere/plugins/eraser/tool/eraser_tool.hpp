#pragma once

#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct InteractionState;
}

namespace quillmere::plugins::eraser {

// One piece of the path the eraser swept, in world units, stamped with the wall-clock time of its step.
struct EraserTrailSegment {
  core::Vec2 from;
  core::Vec2 to;
  double time_ms = 0.0;

  friend constexpr bool operator==(const EraserTrailSegment&, const EraserTrailSegment&) = default;
};

// The eraser ("eraser", "KeyE"): while the primary button is held it collects every pen, highlighter and
// brush stroke that its disc of 8 screen pixels touches along the swept path; the release deletes them all
// in one response, so one drag is one undo step. Until then the strokes stay as they are. It shows a grey
// ring at the pointer while the button is up and a trail of the swept path that fades over 250 ms; the
// host's per-frame update keeps redrawing the trail while it fades. Time is the world's clock (WorldClock).
class EraserTool final : public core::Tool {
 public:
  static constexpr double trail_lifetime_ms = 250.0;

  std::string_view id() const override;
  std::string_view icon() const override;
  core::ToolResponse handle_event(const core::ToolEvent& event, core::ToolCallContext& context) override;
  core::ToolResponse update(core::ToolCallContext& context) override;
  void activate(core::ToolCallContext& context) override;
  void deactivate(core::ToolCallContext& context) override;
  std::optional<std::string_view> shortcut() const override;
  // The eraser has no settings.
  void configure(const nlohmann::json& settings) override { (void)settings; }

  // Adds to the erased set every stroke of the context's world that the disc of `radius` around the world
  // point touches, in the order pen strokes, highlighter strokes, brush strokes. Locked strokes and strokes
  // another user holds are passed over.
  void erase_at(const core::ToolCallContext& context, core::Vec2 point, float radius);

  // The strokes collected during the current press, in the order they were first touched.
  const std::vector<core::Entity>& erased() const { return erased_; }
  const std::vector<EraserTrailSegment>& trail() const { return trail_; }
  std::optional<core::Vec2> last_point() const { return last_point_; }
  bool pressed() const { return pressed_; }

 private:
  // Applies the disc at every point of the list against the strokes near any of them.
  void erase_along(const core::ToolCallContext& context, const std::vector<core::Vec2>& points, float radius);
  void collect(core::Entity entity);
  void prune_trail(double now_ms);
  void redraw_preview(core::InteractionState& interaction, double now_ms, core::Vec2 at);
  void abandon();
  core::ToolResponse release(core::InteractionState& interaction);

  std::vector<EraserTrailSegment> trail_;
  std::vector<core::Entity> erased_;
  std::unordered_set<core::Entity> erased_members_;
  std::optional<core::Vec2> last_point_;
  bool pressed_ = false;
  // A trail was swept since the preview was last taken away: once it has faded, the per-frame update takes
  // the preview away, once.
  bool fading_ = false;
};

}  // namespace quillmere::plugins::eraser
