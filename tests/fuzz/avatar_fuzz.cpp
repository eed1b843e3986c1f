// Profile pictures from the service, uploaded by anyone: read within the avatar's pixel budget or refused,
// and when read always the 72 × 72 round picture.
#include "fuzz_input.hpp"
#include "kavelo/app/view/avatar_picture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto thumb = kavelo::app::avatar_thumbnail({data, size});
  if (thumb && thumb->size() != std::size_t{kavelo::app::avatar_side} * kavelo::app::avatar_side * 4) {
    kavelo::fuzz::fail("an avatar is not 72 x 72 RGBA");
  }
  return 0;
}
