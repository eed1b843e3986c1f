#pragma once

// A world with the core codecs and the PDF plug-in's registered beside them.

#include "quillmere/plugins/pdf/components.hpp"
#include "quillmere/plugins/pdf/pdf_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::pdf::testing {

class PdfWorld : public kavelo::test::PluginCodecWorld<PdfPlugin> {
 protected:
  PdfWorld() : PluginCodecWorld("pdf.page") {}
};

}  // namespace quillmere::plugins::pdf::testing
