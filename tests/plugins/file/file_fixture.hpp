#pragma once

// A world with the core codecs and the file plug-in's registered beside them.

#include "quillmere/plugins/file/components.hpp"
#include "quillmere/plugins/file/file_plugin.hpp"
#include "support/plugin_codec_world.hpp"

namespace quillmere::plugins::file::testing {

class FileWorld : public kavelo::test::PluginCodecWorld<FilePlugin> {
 protected:
  FileWorld() : PluginCodecWorld("file") {}

  FileElement file_of(core::Entity entity) const { return *world.get<FileElement>(entity); }
};

}  // namespace quillmere::plugins::file::testing
