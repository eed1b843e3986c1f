#pragma once

// A world with the core codecs and the brush plug-in's registered beside them.

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::freedraw::testing {

class FreedrawWorld : public kavelo::test::PluginCodecWorld<FreedrawPlugin> {
 protected:
  FreedrawWorld() : PluginCodecWorld("freedraw.stroke") {}

  FreedrawGeometry geometry_of(core::Entity entity) const { return *world.get<FreedrawGeometry>(entity); }
};

}  // namespace quillmere::plugins::freedraw::testing
