// A pen or highlighter stroke's JSON, read by both kinds' codecs: read, written and read again to the same
// JSON.
#include "element_round_trip.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/plugins/highlighter/components.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/pen_element_plugin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kavelo::fuzz::as_text(data, size);
  kavelo::fuzz::check_element_round_trip(quillmere::plugins::pen::PenElementPlugin{},
                                         quillmere::plugins::pen::pen_geometry_key, input);
  kavelo::fuzz::check_element_round_trip(quillmere::plugins::highlighter::HighlighterPlugin{},
                                         quillmere::plugins::highlighter::highlighter_geometry_key, input);
  return 0;
}
