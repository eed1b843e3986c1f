// Colours in every JSON form the records use.
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/utils/color.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = quillmere::core::json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (value) (void)quillmere::utils::parse_color(*value);
  return 0;
}
