// A sticky note's "sticker" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/sticker/sticker_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::sticker;
  kavelo::fuzz::check_element_round_trip(StickerPlugin{}, "sticker", kavelo::fuzz::as_text(data, size));
  return 0;
}
