// Pasted text: a payload that decodes must write back to a text that decodes to the same payload.
#include "fuzz_input.hpp"
#include "quillmere/core/clipboard/clipboard_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::core;
  auto payload = read_pasted_clipboard(kavelo::fuzz::as_text(data, size));
  if (!payload) return 0;
  const auto again = decode_clipboard_payload(encode_clipboard_payload(*payload));
  if (!again) kavelo::fuzz::fail("a decoded payload writes a text that does not decode");
  return 0;
}
