// An icon element's "svg.icon" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/svg/components.hpp"
#include "quillmere/plugins/svg/svg_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::svg;
  kavelo::fuzz::check_element_round_trip(SvgPlugin{}, svg_icon_key, kavelo::fuzz::as_text(data, size));
  return 0;
}
