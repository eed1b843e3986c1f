// The files of a vector atlas: the metadata text up to the first NUL byte, then the four tables, each
// introduced by its length in one byte (times 16).
#include <span>

#include "fuzz_input.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size && data[at] != 0) ++at;
  const auto metadata = kavelo::fuzz::as_text(data, at);
  if (at < size) ++at;
  std::span<const std::uint8_t> tables[4];
  for (auto& table : tables) {
    std::size_t length = 0;
    if (at < size) {
      // The length byte is taken before what is left is counted: as two arguments of one call, the order
      // of the two would be the compiler's, and the table could end one byte past the input.
      const std::size_t wanted = std::size_t{data[at++]} * 16;
      length = std::min(wanted, size - at);
    }
    table = {data + at, length};
    at += length;
  }
  (void)quillmere::plugins::text::parse_vector_atlas(metadata, tables[0], tables[1], tables[2], tables[3]);
  return 0;
}
