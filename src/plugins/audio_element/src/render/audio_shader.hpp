#pragma once

#include "quillmere/gpu/device.hpp"

namespace quillmere::plugins::audio_element {

// "audio_shader": the card body from one AudioUniform, GLSL 3.30, with the card's proportions from
// audio_card_metrics.hpp written in as defines. Camera at group 0, the card at group 1, both at binding 0.
gpu::ShaderModuleDescriptor audio_shader_descriptor();

}  // namespace quillmere::plugins::audio_element
