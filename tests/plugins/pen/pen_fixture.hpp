#pragma once

// A world with the core codecs and the pen stroke plug-in's registered beside them.

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/pen_element_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::pen::testing {

class PenWorld : public kavelo::test::PluginCodecWorld<PenElementPlugin> {
 protected:
  PenWorld() : PluginCodecWorld("pen.element.geometry") {}

  pen::PenGeometry geometry_of(core::Entity entity) const { return *world.get<pen::PenGeometry>(entity); }
};

}  // namespace quillmere::plugins::pen::testing
