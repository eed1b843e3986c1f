#pragma once

#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::audio_element::testing {

// A world with the core codecs and "audio.source" beside them.
class AudioWorld : public kavelo::test::PluginCodecWorld<AudioElementPlugin> {
 protected:
  AudioWorld() : PluginCodecWorld("audio.source") {}
};

}  // namespace quillmere::plugins::audio_element::testing
