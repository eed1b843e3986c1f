#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::video_element {

// A video on the board: the description of a file the service keeps (the engine never reads the file
// itself). Registry key "video.source". Replaced whole on every create, never changed in place.
struct VideoSource {
  static constexpr std::string_view type_path = "quillmere_plugin_video_element::components::VideoSource";
  static constexpr std::string_view registry_key = "video.source";

  static constexpr float default_width = 320.0f;
  static constexpr float default_height = 180.0f;

  std::string url{};  // what the application plays on a click
  std::string poster_url{};  // the still shown on the card; empty for none
  std::string object_key{};  // the service's storage key of the video
  std::string poster_object_key{};  // and of its poster; loading never uses it
  std::string filename{};  // the card's title
  float width = default_width;  // world units; zero and negative sizes are kept as given
  float height = default_height;
  float duration = 0.0f;  // seconds

  friend bool operator==(const VideoSource&, const VideoSource&) = default;
};

// Marks a label entity that the renderer made for a card's texts. A card has at most one label of each
// role, found again by (owner, role). Never written to board JSON.
struct VideoOwned {
  static constexpr std::string_view type_path = "quillmere_plugin_video_element::components::VideoOwned";
  static constexpr std::uint8_t title_role = 10;
  static constexpr std::uint8_t duration_role = 11;

  core::Entity owner{};
  std::uint8_t role = 0;

  friend bool operator==(const VideoOwned&, const VideoOwned&) = default;
};

// Tested for presence only: an entity carrying it gets the fixed, unturned box behaviour. Cards and their
// labels never carry it. Never written to board JSON.
struct VideoHitTarget {
  static constexpr std::string_view type_path = "quillmere_plugin_video_element::components::VideoHitTarget";

  friend bool operator==(const VideoHitTarget&, const VideoHitTarget&) = default;
};

}  // namespace quillmere::plugins::video_element
