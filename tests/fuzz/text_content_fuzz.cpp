// A text element's record: read, written back and read again to a finite box.
#include <cmath>

#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/plugins/text/model/text_content_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::core;
  auto value = json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  // The reader returns a record rather than an optional, so any JSON that parses, object or not,
  // has to come out with a usable box.
  const auto record = quillmere::plugins::text::text_content_from_json(*value);
  if (!std::isfinite(record.box_width) || !std::isfinite(record.box_height)) kavelo::fuzz::fail("box not finite");
  // The box is not handed to the writer: just the content, position and z-index are written for
  // the second read.
  const auto written =
      quillmere::plugins::text::text_content_to_json(record.content, record.x, record.y, record.z_index);
  (void)quillmere::plugins::text::text_content_from_json(written);
  return 0;
}
