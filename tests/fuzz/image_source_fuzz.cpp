// An image element's "image.source" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/image_element/components.hpp"
#include "quillmere/plugins/image_element/image_element_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::image_element;
  kavelo::fuzz::check_element_round_trip(ImageElementPlugin{}, ImageSource::registry_key,
                                         kavelo::fuzz::as_text(data, size));
  return 0;
}
