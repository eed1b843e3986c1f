#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/rect_element_factory.hpp"
#include "quillmere/plugins/audio_element/components.hpp"

namespace quillmere::plugins::audio_element {

// Everything an "audio.source" JSON asks for, read before the world is touched.
using AudioRecord = core::RectElementRecord<AudioSource>;

// Reads an "audio.source" JSON object. Only a missing or non-string "url" fails ("Missing audio url"); any
// other key of the wrong JSON type, or a number a 32-bit float cannot hold, counts as absent and takes its
// default. The size is read as a pair: both "width" and "height" numbers, or 300 × 102.
std::expected<AudioRecord, std::string> read_audio_record(const nlohmann::json& component);

// The codec of an audio card under the registry key "audio.source", element kind "audio", made as every
// rectangle element's codec is: an existing Transform is kept, an update that the JSON refuses leaves the
// card as it was, and neither the playback state nor the bounds are ever written.
class AudioFactory final : public core::RectElementFactory<AudioSource> {
 public:
  static constexpr std::string_view element_kind_name = "audio";

  AudioFactory();

 private:
  std::expected<Record, std::string> read(const nlohmann::json& component) const override;
  void write_source(nlohmann::json& out, const AudioSource& source) const override;
};

}  // namespace quillmere::plugins::audio_element
