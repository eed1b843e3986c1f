#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/local_z.hpp"

// Small per-element records that tools, pointer routing and the text plug-in read. None of them has a registry
// key: plug-ins create them locally, they never travel as JSON.
namespace quillmere::core {

// A click on the element triggers this action instead of selecting it.
struct ClickAction {
  static constexpr std::string_view type_path = "quillmere_core::components::click_action::ClickAction";

  std::string action;
  std::optional<nlohmann::json> payload;

  friend bool operator==(const ClickAction&, const ClickAction&) = default;
};

// The selection outline of the element has no rotation handle.
struct NoRotation {
  static constexpr std::string_view type_path = "quillmere_core::components::markers::NoRotation";
  friend constexpr bool operator==(const NoRotation&, const NoRotation&) = default;
};

// Pointer selection passes over the element.
struct NonSelectable {
  static constexpr std::string_view type_path = "quillmere_core::components::markers::NonSelectable";
  friend constexpr bool operator==(const NonSelectable&, const NonSelectable&) = default;
};

// The text scale of the element is not baked into its layout when it is resized.
struct SkipTextScaleBake {
  static constexpr std::string_view type_path = "quillmere_core::components::markers::SkipTextScaleBake";
  friend constexpr bool operator==(const SkipTextScaleBake&, const SkipTextScaleBake&) = default;
};

// Raised by an element whose interactive state changed; the host's per-frame update clears it and tells the
// panels.
struct InteractiveChanged {
  static constexpr std::string_view type_path = "quillmere_core::components::markers::InteractiveChanged";

  bool changed = true;

  friend constexpr bool operator==(const InteractiveChanged&, const InteractiveChanged&) = default;
};

// The id of the user who owns the element.
struct EntityOwner {
  static constexpr std::string_view type_path = "quillmere_core::components::entity_owner::EntityOwner";

  std::string user_id;

  friend bool operator==(const EntityOwner&, const EntityOwner&) = default;
};

}  // namespace quillmere::core
