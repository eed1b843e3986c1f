// Both files of a distance-field atlas: the first byte says how much of the rest is the metadata text; the
// remainder is the image.
#include "fuzz_input.hpp"
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t metadata = std::min<std::size_t>(std::size_t{data[0]} * 4, size - 1);
  (void)quillmere::plugins::text::parse_sdf_atlas(kavelo::fuzz::as_text(data + 1, metadata),
                                                  {data + 1 + metadata, size - 1 - metadata});
  return 0;
}
