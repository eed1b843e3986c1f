/*
 * Fills the id maps of one page, copying each id into an owned string; try_emplace keeps the first
 * value given for a repeated id, while insert_or_assign replaces it with the latest.
 */
#include "document/page_maps.hpp"

#include <utility>

namespace quillmere::plugins::pdf {

void PageMaps::add_element(std::string_view id, pugi::xml_node element) {
  elements_by_id.try_emplace(std::string(id), element);
}

void PageMaps::add_glyph(std::string_view id, std::uint32_t glyph) {
  glyphs_by_id.try_emplace(std::string(id), glyph);
}

void PageMaps::add_clip(std::string_view id, const ClipQuad& clip) {
  clips_by_id.insert_or_assign(std::string(id), clip);
}

void PageMaps::add_image(std::string_view id, DecodedImage image) {
  images_by_id.try_emplace(std::string(id), std::move(image));
}

void PageMaps::add_mask(std::string_view id, DecodedImage mask) {
  masks_by_id.insert_or_assign(std::string(id), std::move(mask));
}

}  // namespace quillmere::plugins::pdf
