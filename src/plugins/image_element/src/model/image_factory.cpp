/*
 * Reads an image element's JSON into an ImageRecord and writes the source's strings back. The
 * overrides read and write_source plug these two steps into RectElementFactory, and read only
 * forwards to the free function read_image_record. A record is returned whole or not at all, so a
 * failed read leaves the caller nothing half-filled.
 */
#include "model/image_factory.hpp"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/rect_element_factory_impl.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::image_element {

namespace {

using core::json_member;
using nlohmann::json;

// Gives nullopt both for an absent key and for a value the conversion rejects, so callers fall
// back the same way in either case.
std::optional<float> image_number(const json* value) {
  if (value == nullptr) return std::nullopt;
  return core::finite_f32_from_json(*value);
}

struct ImageSize {
  float width = ImageSource::default_size;
  float height = ImageSource::default_size;
};

// "width" and "height" as a pair; else "size", an array [w, h] whose entries default one by one, or an
// object whose "width" and "height" count only together.
ImageSize read_image_size(const json& component) {
  // One usable side is not enough: {"width": 50, "size": [200, 80]} gives 200 × 80, and the 50 is
  // dropped.
  const auto width = image_number(json_member(component, "width"));
  const auto height = image_number(json_member(component, "height"));
  if (width && height) return {*width, *height};
  const json* size = json_member(component, "size");
  if (size == nullptr) return {};
  if (size->is_array()) {
    // The index is checked before the access, so [40] gives 40 with the default height, and
    // entries past the second are ignored.
    const auto entry = [&](std::size_t at) {
      return at < size->size() ? image_number(&(*size)[at]).value_or(ImageSource::default_size)
                               : ImageSource::default_size;
    };
    return {entry(0), entry(1)};
  }
  const auto inner_width = image_number(json_member(*size, "width"));
  const auto inner_height = image_number(json_member(*size, "height"));
  if (inner_width && inner_height) return {*inner_width, *inner_height};
  return {};
}

}  // namespace

std::expected<ImageRecord, std::string> read_image_record(const json& component) {
  const json* url = json_member(component, "url");
  if (url == nullptr || !url->is_string()) return std::unexpected(std::string("Missing image url"));
  ImageRecord record;
  // get<std::string> throws on a value of another type; the is_string test above rules that out.
  record.source.url = url->get<std::string>();
  record.source.object_key = core::json_fields::string_or(component, "object_key");
  const ImageSize size = read_image_size(component);
  record.source.width = size.width;
  record.source.height = size.height;
  record.source.filename = core::json_fields::string_or(component, "filename");
  core::read_rect_element_placement(component, record.placement, record.z_index);
  return record;
}

ImageFactory::ImageFactory() : RectElementFactory({element_kind_name, "image source"}) {}

std::expected<ImageRecord, std::string> ImageFactory::read(const json& component) const {
  return read_image_record(component);
}

// Width and height are not written here, only the three strings of the source.
void ImageFactory::write_source(json& out, const ImageSource& source) const {
  out["url"] = source.url;
  out["object_key"] = source.object_key;
  out["filename"] = source.filename;
}

}  // namespace quillmere::plugins::image_element

template class quillmere::core::RectElementFactory<quillmere::plugins::image_element::ImageSource>;
