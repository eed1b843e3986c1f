// A button's "button" JSON: read (with its icon and label children), written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/button/button_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::button;
  kavelo::fuzz::check_element_round_trip(ButtonPlugin{}, "button", kavelo::fuzz::as_text(data, size));
  return 0;
}
