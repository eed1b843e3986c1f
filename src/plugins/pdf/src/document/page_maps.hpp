#pragma once

// The identifiers of one page, gathered by the page reader and handed to the element walker; they live
// only while that page is read. Nodes point into the page's parsed XML, which must outlive the maps.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "document/model.hpp"

namespace quillmere::plugins::pdf {

// Transparent hashing: lookups by string_view allocate nothing.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};

struct PageMaps {
  // Hashed: the walk looks up one id per glyph use, thousands per page. Never iterated, so order is moot.
  template <class Value>
  using ById = std::unordered_map<std::string, Value, IdHash, std::equal_to<>>;

  ById<pugi::xml_node> elements_by_id;  // first in document order wins
  ById<std::uint32_t> glyphs_by_id;     // "id" of a "path" → glyph index; first wins
  ById<ClipQuad> clips_by_id;           // "id" of a "clipPath"; last wins
  ById<DecodedImage> images_by_id;      // "id" of an "image"; first wins
  ById<DecodedImage> masks_by_id;       // "id" of a "mask"; last wins

  void add_element(std::string_view id, pugi::xml_node element);
  void add_glyph(std::string_view id, std::uint32_t glyph);
  void add_clip(std::string_view id, const ClipQuad& clip);
  void add_image(std::string_view id, DecodedImage image);
  void add_mask(std::string_view id, DecodedImage mask);
};

}  // namespace quillmere::plugins::pdf
