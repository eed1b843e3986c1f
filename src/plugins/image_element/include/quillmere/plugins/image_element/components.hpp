#pragma once

#include <string>
#include <string_view>

namespace quillmere::plugins::image_element {

// A bitmap placed on the board by address. Registry key "image.source". Replaced whole on every create,
// never changed in place.
struct ImageSource {
  static constexpr std::string_view type_path = "quillmere_plugin_image_element::components::ImageSource";
  static constexpr std::string_view registry_key = "image.source";

  static constexpr float default_size = 100.0f;

  std::string url{};  // what is loaded and shown; the only field that loading looks at
  std::string object_key{};  // the service's storage key of an uploaded file
  std::string filename{};  // the uploaded file's name
  // Local units before the transform's scale; when either is 0 or less the bitmap's own size is shown.
  float width = default_size;
  float height = default_size;
  float corner_radius = 0.0f;  // of the rounded mask, local units; never read from or written to JSON

  friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

}  // namespace quillmere::plugins::image_element
