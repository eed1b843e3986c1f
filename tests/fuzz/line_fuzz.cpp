// A connector's "line" object and its "line.label": each read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/line/line_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quillmere::plugins::line::LinePlugin plugin;
  const std::string_view input = kavelo::fuzz::as_text(data, size);
  kavelo::fuzz::check_element_round_trip(plugin, "line", input);
  kavelo::fuzz::check_element_round_trip(plugin, "line.label", input);
  return 0;
}
