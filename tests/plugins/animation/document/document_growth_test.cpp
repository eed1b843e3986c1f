// Reading and converting a Lottie file costs in proportion to its text, in time and in memory, and nesting
// far past the limit is refused without walking it.
#include <gtest/gtest.h>

#include <string>

#include "document/model/layers.hpp"
#include "document/read/document.hpp"
#include "lottie_test_support.hpp"
#include "support/allocation_meter.hpp"
#include "support/cpu_timing.hpp"

namespace quillmere::plugins::animation::lottie {
namespace {

// `layers` shape layers, each with a keyframed position and a group of a path, a rectangle and a fill.
std::string document_of(std::size_t layers) {
  // Every layer has the same content apart from its number, so the text grows evenly with the
  // count. The line break inside the raw string is plain white space to JSON.
  std::string list;
  for (std::size_t i = 0; i < layers; ++i) {
    if (i > 0) list += ", ";
    list += R"({"ty": 4, "ind": )" + std::to_string(i + 1) +
            R"(, "ks": {"p": {"a": 1, "k": [{"t": 0, "s": [1.5, 2.5], "o": {"x": 0.3, "y": 0}, "i": {"x": 0.7, "y": 1}}, {"t": 30, "s": [9.5, 3.25]}]}},
               "shapes": [{"ty": "gr", "nm": "g", "it": [{"ty": "sh", "ks": {"k": {"v": [[0, 0], [10.5, 0], [10, 10.25]], "i": [], "o": [], "c": true}}},
               {"ty": "rc", "p": {"k": [1, 2]}, "s": {"k": [3, 4]}}, {"ty": "fl", "c": {"k": [1, 0, 0]}, "o": {"k": 100}}, {"ty": "tr"}]}]})";
  }
  return test::document_text(R"("layers": [)" + list + "]");
}

// Covers reading and conversion together. The layer count is checked so that a measurement cannot
// look cheap because layers were dropped.
void read_and_convert(const std::string& text, std::size_t layers) {
  auto document = read_lottie_json(text);
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_EQ(parse_lottie_document(*document).layers.size(), layers);
}

TEST(LottieDocumentGrowth, EightTimesTheLayersTakeAtMostTwelveTimesTheTimeAndTenTimesTheMemory) {
  // From 400 to 3200 layers, work in proportion to the text grows 8 times and quadratic work 64
  // times. The limits of 12 and 10 lie between the two, with room for noise.
  constexpr std::size_t n = 400;
  // Both texts are built before measuring, so their own cost is not counted.
  const std::string small = document_of(n);
  const std::string large = document_of(8 * n);
  const double small_seconds = kavelo::testing::best_cpu_seconds([&] { read_and_convert(small, n); });
  const double large_seconds = kavelo::testing::best_cpu_seconds([&] { read_and_convert(large, 8 * n); });
  // The fixed tenth of a second, stretched for instrumented builds, keeps a very short first time
  // from making the limit too tight.
  EXPECT_LE(large_seconds, 12 * small_seconds + 0.1 * kavelo::testing::instrumented_slowdown)
      << small_seconds << " s at n, " << large_seconds << " s at 8n";

  std::size_t small_bytes = 0;
  {
    // The block ends this meter before the next one starts, so the two counts stay apart.
    const kavelo::test::AllocationMeter meter;
    read_and_convert(small, n);
    small_bytes = meter.total_bytes();
  }
  const kavelo::test::AllocationMeter meter;
  read_and_convert(large, 8 * n);
  EXPECT_LE(meter.total_bytes(), 10 * small_bytes) << small_bytes << " bytes at n";
}

TEST(LottieDocumentGrowth, NestingFarPastTheLimitIsRefusedCheaply) {
  // The brackets sit under a key the reader does not know, which shows that the limit also holds
  // for content that is skipped.
  const std::size_t depth = 200'000;
  const std::string deep = test::document_text(R"("zz": )" + std::string(depth, '[') + std::string(depth, ']'));
  // Taken after the text is built, so the time covers the read alone.
  const double start = kavelo::testing::thread_cpu_seconds();
  const auto document = read_lottie_json(deep);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().kind, LottieReadErrorKind::Syntax);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message and leaves its ending open.
  EXPECT_EQ(document.error().message.rfind("recursion limit exceeded", 0), 0u);
  EXPECT_LT(kavelo::testing::thread_cpu_seconds() - start, 1.0 * kavelo::testing::instrumented_slowdown);
}

}  // namespace
}  // namespace quillmere::plugins::animation::lottie
