#pragma once

// A world with the core codecs and the video plug-in's registered beside them.

#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/plugins/video_element/video_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::video_element::testing {

class VideoWorld : public kavelo::test::PluginCodecWorld<VideoPlugin> {
 protected:
  VideoWorld() : PluginCodecWorld("video.source") {}
};

}  // namespace quillmere::plugins::video_element::testing
