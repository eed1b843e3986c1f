#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::core {

// A link carried by an element: a web address or an in-board link ("/board/<id>?entity_id=..."). Kept in the
// core: its in-board link index and the engine's selection and link clicks read it. The link plug-in owns its
// JSON codec and names its record (link/components.hpp).
struct EntityLink {
  static constexpr std::string_view type_path = "quillmere_core::components::entity_link::EntityLink";

  std::string url;  // may be empty: no link
  std::optional<std::string> favicon_url;
  bool locked = false;

  friend bool operator==(const EntityLink&, const EntityLink&) = default;
};

}  // namespace quillmere::core
