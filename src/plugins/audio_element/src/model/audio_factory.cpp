/*
 * Converts an audio card between its JSON form and an AudioRecord. AudioFactory::read hands the
 * object to read_audio_record, which gives up at once if the url is unusable and otherwise fills
 * in the source first and the placement last. write_source puts the url, object key, file name and
 * duration back under the keys they were read from.
 */
#include "model/audio_factory.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/rect_element_factory_impl.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::audio_element {

namespace {

using core::json_member;
using nlohmann::json;

}  // namespace

std::expected<AudioRecord, std::string> read_audio_record(const json& component) {
  const json* url = json_member(component, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected(std::string("Missing audio url"));
  AudioRecord record;
  AudioSource& source = record.source;
  source.url = url->get<std::string>();
  source.object_key = core::json_fields::string_or(component, "object_key");
  source.filename = core::json_fields::string_or(component, "filename");
  source.duration = core::json_fields::optional_finite_f32(component, "duration").value_or(0.0f);
  const auto width = core::json_fields::optional_finite_f32(component, "width");
  const auto height = core::json_fields::optional_finite_f32(component, "height");
  // A lone dimension is dropped: {"width": 500} without a height leaves both at the record's
  // defaults, not 500 beside a default height.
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

// Emits the template's members for AudioSource in this translation unit, which needs their
// definitions visible here.
template class quillmere::core::RectElementFactory<quillmere::plugins::audio_element::AudioSource>;
