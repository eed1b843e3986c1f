#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::plugins::animation {

// An animation element: the Lottie document it plays and how. Registry key "animation". Playback progress
// lives in the renderer, not here: `frame` is only where playback starts.
struct Animation {
  static constexpr std::string_view type_path = "quillmere_plugin_animation::Animation";
  static constexpr std::string_view registry_key = "animation";

  static constexpr float default_speed = 1.0f;
  static constexpr float default_target_fps = 60.0f;

  std::string file_path{};  // the document's path on the asset base; any text, the empty one included
  float frame = 0.0f;
  float speed = default_speed;            // stored as given, unclamped
  float target_fps = default_target_fps;  // stored as given; the renderer clamps its own copy
  float reserved = 0.0f;                  // never read
  bool playing = true;
  bool looping = true;

  friend bool operator==(const Animation&, const Animation&) = default;
};

// The second component every animation element carries. Its value is always absent and nothing reads it;
// it comes and goes with the element.
struct AnimationLinks {
  static constexpr std::string_view type_path = "quillmere_plugin_animation::AnimationLinks";

  std::optional<std::uint64_t> link{};

  friend bool operator==(const AnimationLinks&, const AnimationLinks&) = default;
};

}  // namespace quillmere::plugins::animation
