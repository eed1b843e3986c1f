#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::file {

// A file the service keeps, shown on the board as a card: a document outline (the card's own Geometry,
// Fill and Stroke) with a type badge, the name and the size under it. Registry key "file". The engine never
// reads the file itself: the address and storage key are only stored and written back.
//
// Replaced whole by every create. The card system changes in place only a blank `label` (derived from the
// name) and the four child references, which name entities it makes on every client and which are never
// written to JSON.
struct FileElement {
  static constexpr std::string_view type_path = "quillmere_plugin_file::components::FileElement";
  static constexpr std::string_view registry_key = "file";

  std::string label{};  // the badge text ("PDF", "DOC")
  std::string file_name{};
  std::string url{};
  std::string object_key{};
  std::optional<core::Entity> badge_text{};
  std::optional<core::Entity> badge_shape{};
  std::optional<core::Entity> name_text{};
  std::optional<core::Entity> size_text{};
  std::uint64_t size_bytes = 0;
  utils::Color label_text_color{1.0f, 1.0f, 1.0f, 1.0f};
  utils::Color label_fill_color{0.0f, 0.0f, 0.0f, 1.0f};

  friend bool operator==(const FileElement&, const FileElement&) = default;
};

}  // namespace quillmere::plugins::file
