// The downloaded plug-in list.
#include "fuzz_input.hpp"
#include "quillmere/scene/plugin_config.hpp"

// The result is dropped: a refused list is as good as an accepted one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quillmere::scene::read_plugin_config(kavelo::fuzz::as_text(data, size));
  return 0;
}
