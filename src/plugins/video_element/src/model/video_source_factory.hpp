#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/rect_element_factory.hpp"
#include "quillmere/plugins/video_element/components.hpp"

namespace quillmere::plugins::video_element {

// Everything a "video.source" JSON asks for, read before the world is touched.
using VideoRecord = core::RectElementRecord<VideoSource>;

// Reads a "video.source" JSON object. Only a missing or non-string "url" fails ("Missing video url"); a key
// of the wrong JSON type, or a number that a 32-bit float cannot hold, counts as absent and takes its
// default. The size is read as a pair: both "width" and "height" numbers, or 320 × 180.
std::expected<VideoRecord, std::string> read_video_record(const nlohmann::json& component);

// The codec of a video card under the registry key "video.source", element kind "video", made as every
// rectangle element's codec is. Every insert and removal is recorded as a change of its type, which is how
// the renderer learns of cards that appear, move or go. The aliases "posterUrl" and "posterObjectKey" are
// read but never written.
class VideoSourceFactory final : public core::RectElementFactory<VideoSource> {
 public:
  static constexpr std::string_view element_kind_name = "video";

  VideoSourceFactory();

 private:
  std::expected<Record, std::string> read(const nlohmann::json& component) const override;
  void write_source(nlohmann::json& out, const VideoSource& source) const override;
};

}  // namespace quillmere::plugins::video_element
