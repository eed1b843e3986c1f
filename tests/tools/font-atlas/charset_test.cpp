/*
 * Checks how parse_charset turns lists of hexadecimal code points and ranges into a sorted set,
 * and what it refuses.
 */
#include "charset.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using kavelo::font_atlas::parse_charset;
using ::testing::ElementsAre;

TEST(Charset, RangesAndSinglesAreSortedAndDistinct) {
  auto set = parse_charset("41-43,2022,42,20");
  ASSERT_TRUE(set.has_value()) << set.error();
  EXPECT_THAT(*set, ElementsAre(U' ', U'A', U'B', U'C', U'\u2022'));
}

TEST(Charset, DefaultCoversLatinCyrillicNoBreakSpaceAndBullet) {
  auto set = parse_charset(kavelo::font_atlas::kDefaultCharset);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->size(), 95u + 96u + 256u + 1u);
  for (char32_t c : {U' ', U'~', U'\u00A0', U'\u00FF', U'\u0400', U'\u04FF', U'\u2022'}) {
    EXPECT_TRUE(std::binary_search(set->begin(), set->end(), c)) << std::hex << +c;
  }
}

TEST(Charset, FaultsAreRefused) {
  // In order: a non-hex digit, a reversed range, a value past 10FFFF, a surrogate, an empty item
  // and a range without a start.
  for (const char* bad : {"4G", "43-41", "110000", "D800", "41,,42", "-41"}) {
    EXPECT_FALSE(parse_charset(bad).has_value()) << bad;
  }
}

}  // namespace
