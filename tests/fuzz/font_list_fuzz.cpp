// The downloaded font list: whatever it names must stay a plain file name inside the font folder.
#include "fuzz_input.hpp"
#include "quillmere/plugins/text/fonts/font_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quillmere::plugins::text::parse_font_config({data, size});
  return 0;
}
