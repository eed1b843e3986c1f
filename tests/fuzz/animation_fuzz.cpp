// An animation element's "animation" JSON: read, written and read again to the same JSON.
#include "element_round_trip.hpp"
#include "quillmere/plugins/animation/animation_plugin.hpp"
#include "quillmere/plugins/animation/components.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::animation;
  kavelo::fuzz::check_element_round_trip(AnimationPlugin{}, Animation::registry_key, kavelo::fuzz::as_text(data, size));
  return 0;
}
