/*
 * Turns a video component's JSON into a VideoRecord and writes the source's descriptive fields
 * back. Only a missing or non-string url is reported as an error here. The factory's read forwards
 * to the free function, so both follow the same rules.
 */
#include "model/video_source_factory.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/rect_element_factory_impl.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::video_element {

namespace {

using core::json_member;
using nlohmann::json;

// The first spelling decides whenever it is present, even with a value of the wrong type; the second is
// read only when the first is absent altogether.
std::string video_aliased_text(const json& component, std::string_view key, std::string_view alias) {
  if (json_member(component, key) != nullptr) return core::json_fields::string_or(component, key);
  return core::json_fields::string_or(component, alias);
}

std::optional<float> video_number(const json* value) {
  if (value == nullptr) return std::nullopt;
  // An absent member and a value that yields no finite float both come out as nullopt, so callers
  // treat them alike.
  return core::finite_f32_from_json(*value);
}

float video_number_or(const json* value, float fallback) { return video_number(value).value_or(fallback); }

}  // namespace

std::expected<VideoRecord, std::string> read_video_record(const json& component) {
  const json* url = json_member(component, "url");
  // Only the type is checked, so an empty string passes.
  if (url == nullptr || !url->is_string()) return std::unexpected(std::string("Missing video url"));
  VideoRecord record;
  VideoSource& source = record.source;
  source.url = url->get<std::string>();
  source.poster_url = video_aliased_text(component, "poster_url", "posterUrl");
  source.object_key = core::json_fields::string_or(component, "object_key");
  source.poster_object_key = video_aliased_text(component, "poster_object_key", "posterObjectKey");
  source.filename = core::json_fields::string_or(component, "filename");
  source.duration = video_number_or(json_member(component, "duration"), 0.0f);
  const auto width = video_number(json_member(component, "width"));
  const auto height = video_number(json_member(component, "height"));
  // The size is taken as a pair or not at all: a width of 640 without a usable height leaves 320
  // by 180, not a mix of 640 by 180.
  if (width && height) {
    source.width = *width;
    source.height = *height;
  }
  core::read_rect_element_placement(component, record.placement, record.z_index);
  return record;
}

VideoSourceFactory::VideoSourceFactory() : RectElementFactory({element_kind_name, "video source"}) {}

std::expected<VideoRecord, std::string> VideoSourceFactory::read(const json& component) const {
  return read_video_record(component);
}

void VideoSourceFactory::write_source(json& out, const VideoSource& source) const {
  // Only the underscore spellings are written, the ones the reader looks for first. Width and
  // height are not written here.
  out["url"] = source.url;
  out["poster_url"] = source.poster_url;
  out["object_key"] = source.object_key;
  out["poster_object_key"] = source.poster_object_key;
  out["filename"] = source.filename;
  out["duration"] = core::f32_to_json(source.duration);
}

}  // namespace quillmere::plugins::video_element

// Generates the template's members in this file, from the implementation header included above. It
// stands outside the plug-in's namespace because an explicit instantiation must sit in a namespace
// that encloses the template.
template class quillmere::core::RectElementFactory<quillmere::plugins::video_element::VideoSource>;
