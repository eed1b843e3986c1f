#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::plugins::audio_element {

// An audio card on the board: the description of a sound file the service keeps. Registry key
// "audio.source". The card layout rewrites `height` to fit the title; the application fills in `duration`
// once the player knows it.
struct AudioSource {
  static constexpr std::string_view type_path = "quillmere_plugin_audio_element::components::AudioSource";
  static constexpr std::string_view registry_key = "audio.source";

  static constexpr float default_width = 300.0f;
  static constexpr float default_height = 102.0f;

  std::string url{};         // what the application fetches and plays
  std::string object_key{};  // the service's storage key; empty when absent
  std::string filename{};    // the card's title; empty when absent
  float width = default_width;  // local units, before the Transform's scale; the card is proportional to it
  float height = default_height;
  float duration = 0.0f;  // seconds; 0 until a length is known

  friend bool operator==(const AudioSource&, const AudioSource&) = default;
};

// What the application's player reports for the card while its sound is loaded. Never written to board
// JSON; a card without it shows position 0, not playing.
struct AudioPlayback {
  static constexpr std::string_view type_path = "quillmere_plugin_audio_element::components::AudioPlayback";

  float position = 0.0f;     // seconds
  std::uint8_t playing = 0;  // non-zero while the sound plays

  friend bool operator==(const AudioPlayback&, const AudioPlayback&) = default;
};

// A short text of the application's that the card shows in place of its time (the sound could not start).
// Never written to board JSON.
struct AudioNotice {
  static constexpr std::string_view type_path = "quillmere_plugin_audio_element::components::AudioNotice";

  std::string text{};

  friend bool operator==(const AudioNotice&, const AudioNotice&) = default;
};

// An invisible click area over a card's play button or progress bar. Never written to board JSON.
struct AudioHitTarget {
  static constexpr std::string_view type_path = "quillmere_plugin_audio_element::components::AudioHitTarget";

  core::Entity owner{};

  friend bool operator==(const AudioHitTarget&, const AudioHitTarget&) = default;
};

// Marks an entity the card layout made for a card; a card has at most one of each role, found again by
// (owner, role). Never written to board JSON.
struct AudioOwned {
  static constexpr std::string_view type_path = "quillmere_plugin_audio_element::components::AudioOwned";

  static constexpr std::uint8_t play_area_role = 0;
  static constexpr std::uint8_t seek_area_role = 1;
  static constexpr std::uint8_t title_role = 10;
  static constexpr std::uint8_t time_role = 11;

  core::Entity owner{};
  std::uint8_t role = 0;

  friend bool operator==(const AudioOwned&, const AudioOwned&) = default;
};

}  // namespace quillmere::plugins::audio_element
