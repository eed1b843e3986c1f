#pragma once

// A text renderer set up on the null back end, with a fetch that records what it is asked for and fails
// it, and the engine context its loads run on.

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "quillmere/gpu/null.hpp"
#include "quillmere/plugins/text_element/render/text_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace kavelo::testing {

// A listed font with only its Regular style, drawn from both kinds of atlas.
inline quillmere::plugins::text::FontInfo regular_only_font(const std::string& id) {
  quillmere::plugins::text::FontInfo font;
  font.id = font.name = id;
  font.variants.regular = id + "-Regular";
  font.sdf = font.vector = true;
  return font;
}

struct NullTextRenderer {
  explicit NullTextRenderer(bool storage_buffers = false)
      : device(std::make_shared<quillmere::gpu::null::NullDevice>(
            quillmere::gpu::null::NullDeviceOptions{.storage_buffers = storage_buffers})),
        state(quillmere::renderer::headless_gpu_state(device)),
        renderer(quillmere::plugins::text::TaskSpawner(context), [this](std::string path, auto done) {
          fetched.push_back(path);
          done(std::unexpected(std::string("offline")));
        }) {}

  void run_loads() {
    context.restart();
    context.run();
  }
  std::size_t calls_named(std::string_view line) const {
    std::size_t count = 0;
    for (const auto& call : device->calls()) count += call == line ? 1 : 0;
    return count;
  }

  boost::asio::io_context context;
  std::vector<std::string> fetched;
  std::shared_ptr<quillmere::gpu::null::NullDevice> device;
  quillmere::renderer::GpuState state;
  quillmere::plugins::text_element::TextElementRenderer renderer;
};

}  // namespace kavelo::testing
