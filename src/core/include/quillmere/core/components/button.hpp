#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/utils/color.hpp"

// The components of a button: board buttons, sticky-note reaction buttons and vote badges all carry the
// marker, and through it come under the button plug-in's behaviour and renderer upkeep. They live in the core
// because the kinds that reuse them must not depend on the button plug-in. No registry key: a board button's
// data is the plug-in's "button" JSON, which its factory expands into these and the shape components.
namespace quillmere::core {

struct WorldContext;
struct WorldError;

// An entity of the button kind. A vote badge carries only this.
struct ButtonMarker {
  static constexpr std::string_view type_path = "quillmere_plugin_button::components::ButtonMarker";

  friend constexpr bool operator==(const ButtonMarker&, const ButtonMarker&) = default;
};

// A button's own state. Its size, corner radius and fill live in its Geometry and Fill, its label's text,
// size and colour in the label child's TextContent; this holds no copy of them, only what the board data
// names and the children it was expanded into.
struct ButtonConfig {
  static constexpr std::string_view type_path = "quillmere_plugin_button::components::ButtonConfig";

  // Icon name in the atlas and the atlas URL; kept as read even when no icon child was made.
  std::optional<std::string> icon;
  std::optional<std::string> icon_atlas;
  // The label text as read; kept even after the label child is gone.
  std::optional<std::string> label;
  // The fill while the pointer is on the button.
  utils::Color hover_color{0.941f, 0.941f, 0.941f, 1.0f};
  std::optional<Entity> icon_entity;
  std::optional<Entity> label_entity;
  // The button's own fill colour, when the button owns its hover colour: the renderer puts it back once the
  // pointer has left, and the board data's "color" is written from it so a hover never gets saved. Absent
  // on buttons whose owner manages the fill itself (reaction buttons).
  std::optional<utils::Color> base_color;

  friend bool operator==(const ButtonConfig&, const ButtonConfig&) = default;
};

// Inserts or replaces the entity's ButtonConfig, marking it changed, and gives the entity the ButtonMarker
// when it has none (a config without the marker would reach neither the behaviour nor the renderer). Fails
// with the world's error when the entity is not alive.
std::expected<void, WorldError> insert_button_bundle(WorldContext& world, Entity entity, ButtonConfig config);

}  // namespace quillmere::core
