#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::core {
struct WorldContext;
}

// How shapes answer the select tool and containers: their frame, their own resizing and, for labelled
// shapes, in-place editing of the label through the shared text box hooks.
namespace quillmere::plugins::shape {

// The Geometry at w × h (each at least 1; a circle takes the smaller side as its diameter, a roundedRect and
// a document keep their third value) and the BoundingBox around it; each marked changed only when it differs.
void set_geometry_size(core::WorldContext& world, core::Entity entity, float width, float height);

// The Transform's scale brought to (±1, ±1) by the signs of its axes, when it lies farther than 1e-4 in
// squared distance from that.
void reset_scale_to_sign(core::WorldContext& world, core::Entity entity);

// Resizes the shape to w × h (each at least 1): the Geometry (a circle takes the smaller side as its
// diameter), the BoundingBox, the outline and rings at the current scale, and the label's text area.
// A "layout" entity's scale is brought back to ±1. Always true.
bool shape_set_size(float width, float height, core::WorldContext& world, core::Entity entity);

// Puts the label back into the kind's text area before editing starts; the text box is marked changed
// only when a setting differed.
void sync_shape_text_box(core::WorldContext& world, core::Entity entity);

// The frame of a shape: the Geometry's own local bounds (or `local` without one), scaled and placed by the
// transform, at the transform's rotation.
core::OrientedRect shape_oriented_bounds(const core::BoundingBox& local, const core::Transform& transform,
                                         const core::WorldContext& world, core::Entity entity);

// A shape without a label (it carries DisableShapeText): it has no text box, so the editing hooks do nothing.
class ShapeBehavior : public text::EmbeddedTextBoxBehavior {
 public:
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  void set_size(float width, float height, bool flag, core::WorldContext& world, core::Entity entity) const override;
  bool set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                          core::Entity entity) const override;
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  std::vector<std::string> snapshot_component_types() const override;
  bool selection_answers_uniform() const override { return true; }

 protected:
  std::optional<core::Entity> text_box_entity(const core::WorldContext& world, core::Entity entity) const override;
};

// A shape whose label is edited in place: the "shape" record carries the edited text.
class ShapeTextBehavior final : public ShapeBehavior {
 public:
  std::optional<std::string> text_component_type() const override;
  // The label is put back into the kind's text area before editing starts or a word is selected.
  void begin_editing(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) const override;
  void select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;

 protected:
  std::optional<core::Entity> text_box_entity(const core::WorldContext& world, core::Entity entity) const override;
};

// A Geometry and a TextBoxContent, without DisableShapeText.
bool matches_text_shape(const core::WorldContext& world, core::Entity entity);
// A Geometry and DisableShapeText.
bool matches_plain_shape(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::shape
