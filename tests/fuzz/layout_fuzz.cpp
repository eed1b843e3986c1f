// A container's "layout" JSON and a member's "layout-item" JSON, each read, written and read again to the
// same JSON through the layout plug-in's codecs.
#include "element_round_trip.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::layout;
  const LayoutPlugin plugin;
  const auto input = kavelo::fuzz::as_text(data, size);
  kavelo::fuzz::check_element_round_trip(plugin, LayoutContainer::registry_key, input);
  kavelo::fuzz::check_element_round_trip(plugin, LayoutItem::registry_key, input);
  return 0;
}
