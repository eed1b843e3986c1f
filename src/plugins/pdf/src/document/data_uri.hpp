#pragma once

// Raster images written into a page as Base64 data URIs, and masks applied to them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "document/model.hpp"

namespace quillmere::plugins::pdf {

// Lenient Base64: the first "=" ends the data, every character outside the alphabet (white space, line
// breaks, "-", "_") is skipped, and leftover bits at the end are dropped. Never fails.
std::vector<std::uint8_t> decode_base64_lenient(std::string_view text);

// The element's href after its first "base64,", decoded and read by the raster decoder (format from the
// bytes). Nothing without an href, without "base64,", without bytes, or when the decoder refuses them.
std::optional<DecodedImage> decode_data_uri_image(const pugi::xml_node& element);

// Every pixel's alpha times the red byte of the mask pixel at the proportional row and column, / 255.
// Unchanged when a side of either is 0 or either holds fewer bytes than its size needs.
void apply_image_mask(DecodedImage& image, const DecodedImage& mask);

// Width × height × 4 bytes and no side of 0: the only images worth placing.
bool image_is_complete(const DecodedImage& image);

}  // namespace quillmere::plugins::pdf
