#include "quillmere/utils/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

TEST(Utf8, ValidatesStrictly) {
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ascii", "board", true},
      {"cyrillic", "\xD0\x91\xD0\xB5\xD0\xB7", true},
      {"four byte", "\xF0\x9F\x98\x80", true},
      {"lone continuation", "\x80", false},
      {"truncated", "\xD0", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above max", "\xF4\x90\x80\x80", false},
      {"invalid lead", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quillmere::utils::is_valid_utf8(c.bytes), c.valid) << c.name;
}

}  // namespace
