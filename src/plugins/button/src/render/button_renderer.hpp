#pragma once

// The renderer of the "button" kind draws nothing: the shape renderer draws a button's body and shadow, the
// icon renderer its icon child and the text renderer its label child. It keeps them up to date inside the
// frame's world update, for every entity that carries the button marker (board buttons, reaction buttons,
// vote badges): it folds a scaled transform into the button's size, gives the hovered button its hover
// colour and a button the pointer has left its own colour back, and keeps the icon and the label centred
// together on the button. Every write compares first, so a settled board records no change.

#include <optional>
#include <span>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::button {

// How far from 1 a scale factor must be before it is folded into the size.
inline constexpr float scale_fold_threshold = 0.001f;

class ButtonElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "button";

  std::string_view name() const override { return renderer_name; }
  // Puts an empty hover record into the world when it has none (no entity hovered, pointer (0, 0), zoom 0).
  void init_world(core::WorldContext& world) override;
  // The first update visits every button in the world (a board loaded before the renderer ran); later ones
  // the handed-over entities that are buttons, in their order.
  void update_world(core::WorldContext& world, std::span<const core::Entity> entities) override;
  // The hovered button takes its hover colour, so a change of the hovered entity alone is reason to run.
  bool updates_on_hover_change() const override { return true; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // Only the marker: the renderer asks for no other wake-ups and no per-frame updates.
  std::span<const core::TypeId> watched_components() const override;

  // Yes until the first world update has run.
  bool needs_full_scan = true;

 private:
  void keep_up(core::WorldContext& world, core::Entity button, std::optional<core::Entity> hovered) const;

  // The button that had its hover colour after the last update: it gets its own colour back once the
  // pointer has left it, even on an update that does not hand it over.
  std::optional<core::Entity> hover_coloured_;
};

}  // namespace quillmere::plugins::button
