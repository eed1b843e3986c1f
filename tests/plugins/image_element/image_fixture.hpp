#pragma once

// A world with the core codecs and the image plug-in's registered beside them, and pictures written in
// memory for the loader's tests.

#include <cstdint>
#include <vector>

#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/plugins/image_element/image_element_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::image_element::testing {

class ImageWorld : public kavelo::test::PluginCodecWorld<ImageElementPlugin> {
 protected:
  ImageWorld() : PluginCodecWorld("image.source") {}
};

// PNG bytes through libpng's simplified writer: 8-bit RGBA as given, 16-bit RGBA (each channel widened),
// or a colour-mapped file of the picture's colours.
enum class PngForm { Rgba8, Rgba16, Palette };
std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                                    PngForm form);

}  // namespace quillmere::plugins::image_element::testing
