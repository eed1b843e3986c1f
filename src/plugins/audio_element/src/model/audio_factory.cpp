#include "model/audio_factory.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/rect_element_factory_impl.hpp"

namespace quillmere::plugins::audio_element {

namespace {

using core::json_member;
using nlohmann::json;

std::string audio_text(const json& component, std::string_view key) {
  const json* value = json_member(component, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string{};
}

std::optional<float> audio_number(const json& component, std::string_view key) {
  const json* value = json_member(component, key);
  if (value == nullptr) return std::nullopt;
  return core::finite_f32_from_json(*value);
}

}  // namespace

std::expected<AudioRecord, std::string> read_audio_record(const json& component) {
  const json* url = json_member(component, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected(std::string("Missing audio url"));
  AudioRecord record;
  AudioSource& source = record.source;
  source.url = url->get<std::string>();
  source.object_key = audio_text(component, "object_key");
  source.filename = audio_text(component, "filename");
  source.duration = audio_number(component, "duration").value_or(0.0f);
  const auto width = audio_number(component, "width");
  const auto height = audio_number(component, "height");
  if (width && height) {
    source.width = *width;
    source.height = *height;
  }
  core::read_rect_element_placement(component, record.placement, record.z_index);
  return record;
}

AudioFactory::AudioFactory() : RectElementFactory({element_kind_name, "audio source"}) {}

std::expected<AudioRecord, std::string> AudioFactory::read(const json& component) const {
  return read_audio_record(component);
}

void AudioFactory::write_source(json& out, const AudioSource& source) const {
  out["url"] = source.url;
  out["object_key"] = source.object_key;
  out["filename"] = source.filename;
  out["duration"] = core::f32_to_json(source.duration);
}

}  // namespace quillmere::plugins::audio_element

template class quillmere::core::RectElementFactory<quillmere::plugins::audio_element::AudioSource>;
