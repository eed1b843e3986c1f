// A video card's "video.source" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/plugins/video_element/video_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::video_element;
  kavelo::fuzz::check_element_round_trip(VideoPlugin{}, VideoSource::registry_key, kavelo::fuzz::as_text(data, size));
  return 0;
}
