/*
 * Fetches bytes and accepts them as text only if they are well-formed UTF-8; utf8_error describes
 * the first fault it meets, or returns no value when there is none.
 */
#include "quillmere/plugins/text/fonts/fetch.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text {

std::optional<std::string> utf8_error(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    const unsigned char lead = data[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The least code point of each length: a smaller one is an overlong form.
    constexpr std::uint32_t minimums[] = {0, 0, 0x80, 0x800, 0x10000};
    const std::size_t length = utils::utf8_lead_length(lead);
    if (length < 2) return fmt::format("invalid UTF-8 lead byte 0x{:02X} at byte {}", lead, at);
    // Keeps the payload bits of the lead byte: for 0xC3, length 2 gives the mask 0x1F and the
    // value 3; adding 0xA9 then yields 0xE9.
    std::uint32_t code = lead & (0xFFu >> (length + 1));
    const std::uint32_t minimum = minimums[length];
    if (size - at < length) {
      return fmt::format("incomplete UTF-8 sequence at byte {}", at);
    }
    for (std::size_t i = 1; i < length; ++i) {
      if (!utils::is_utf8_continuation(data[at + i])) {
        return fmt::format("invalid UTF-8 sequence of {} bytes at byte {}", i + 1, at);
      }
      code = (code << 6) | (data[at + i] & 0x3F);
    }
    // Well-shaped bytes can still encode a forbidden value: E0 80 AF gives 0x2F, below the
    // three-byte minimum 0x800, and ED A0 80 gives the surrogate 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return fmt::format("invalid UTF-8 sequence of {} bytes at byte {}", length, at);
    }
    at += length;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> fetch_text(const FetchBytes& fetch, const std::string& url) {
  auto bytes = fetch(url);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  if (auto fault = utf8_error(text)) return std::unexpected("UTF-8 decode error: " + *fault);
  return text;
}

}  // namespace quillmere::plugins::text
