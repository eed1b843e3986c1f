#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/rect_element_factory.hpp"
#include "quillmere/plugins/image_element/components.hpp"

namespace quillmere::plugins::image_element {

// Everything an "image.source" JSON asks for, read before the world is touched.
using ImageRecord = core::RectElementRecord<ImageSource>;

// Reads an "image.source" JSON object. Only a missing or non-string "url" fails ("Missing image url").
// The size is "width" and "height" when both are numbers, else what "size" says (an array [w, h] or an
// object {"width", "height"}), else 100 × 100; any other malformed key takes its default.
std::expected<ImageRecord, std::string> read_image_record(const nlohmann::json& component);

// The codec of an image element under the registry key "image.source", element kind "image", made as every
// rectangle element's codec is (its marker a recorded change). It writes "url", "object_key" and
// "filename"; the corner radius is never written.
class ImageFactory final : public core::RectElementFactory<ImageSource> {
 public:
  static constexpr std::string_view element_kind_name = "image";

  ImageFactory();

 private:
  std::expected<Record, std::string> read(const nlohmann::json& component) const override;
  void write_source(nlohmann::json& out, const ImageSource& source) const override;
};

}  // namespace quillmere::plugins::image_element
