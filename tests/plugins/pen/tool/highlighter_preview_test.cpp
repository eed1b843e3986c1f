// The highlighter's incremental preview: when its stable prefix forms, how the time gate holds it back, and
// what the polyline after it holds. Times are given explicitly, as a manual clock would read them.

#include <gtest/gtest.h>

#include <vector>

#include "quillmere/plugins/pen/tool/highlighter_preview.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

namespace quillmere::plugins::pen {
namespace {

using core::Vec2;
using Points = std::vector<Vec2>;

constexpr double start_ms = 1'700'000'000'000.0;

// Samples one unit apart on a line: simplification would keep only the ends, so an unsimplified prefix is
// told apart by its point count.
Vec2 sample_at(std::size_t i) { return {static_cast<float>(i), 0.0f}; }

class HighlighterPreview : public ::testing::Test {
 protected:
  HighlighterPreview() { cache.begin_stroke(); }

  // Accepts one more sample and updates the preview at the time given.
  std::optional<std::span<const Vec2>> add(double now_ms) {
    samples.push_back(sample_at(samples.size()));
    cache.dirty = true;
    return update_highlighter_preview(cache, samples, now_ms, 1.0f);
  }

  HighlighterPreviewCache cache;
  Points samples;
};

TEST_F(HighlighterPreview, OneSampleGivesNoPreview) {
  EXPECT_FALSE(add(start_ms).has_value());
}

TEST_F(HighlighterPreview, FourteenSamplesGiveNoPrefixAndFifteenCoverTheFirstFour) {
  add(start_ms);
  for (int i = 1; i < 13; ++i) add(start_ms);
  // The gate opens for the fourteenth sample, but two samples before the raw tail are not enough.
  ASSERT_TRUE(add(start_ms + 300).has_value());
  EXPECT_EQ(samples.size(), 14u);
  EXPECT_EQ(cache.prefix_count, 0u);
  EXPECT_TRUE(cache.stable_prefix.empty());

  add(start_ms + 600);
  EXPECT_EQ(cache.prefix_count, 3u);
  EXPECT_EQ(cache.stable_prefix, (Points{sample_at(0), sample_at(1), sample_at(2), sample_at(3)}))
      << "four points are not simplified";
}

TEST_F(HighlighterPreview, ThePrefixIsRebuiltAtMostOncePerThreeHundredMilliseconds) {
  // A sample every 25 ms: the first update opens the gate, then every twelfth update does.
  std::vector<std::size_t> prefix_counts;
  for (int i = 0; i < 50; ++i) {
    add(start_ms + 25.0 * i);
    prefix_counts.push_back(cache.prefix_count);
    ASSERT_TRUE(cache.prefix_count == 0 || cache.prefix_count + 12 <= samples.size())
        << "the newest 12 samples joined the prefix at " << samples.size();
  }
  // At 14 samples the gate opens with nothing to cover; at 26 the prefix takes samples 0 to 14, at 38 to 26.
  EXPECT_EQ(prefix_counts[24], 0u);
  EXPECT_EQ(prefix_counts[25], 14u);
  EXPECT_EQ(prefix_counts[36], 14u) << "the prefix lags while samples come faster than the gate opens";
  EXPECT_EQ(prefix_counts[37], 26u);
  EXPECT_EQ(prefix_counts[49], 38u);
}

TEST_F(HighlighterPreview, ThePreviewJoinsThePrefixToTheRawSamplesAfterIt) {
  add(start_ms);
  for (int i = 1; i < 30; ++i) add(start_ms + 300.0 * i);
  ASSERT_GT(cache.prefix_count, 0u);
  const auto preview = add(start_ms + 300.0 * 31);
  ASSERT_TRUE(preview.has_value());
  // The prefix of a straight line is simplified to its two ends; the raw samples follow it, the sample
  // that ended the prefix only once.
  EXPECT_EQ(cache.stable_prefix.size(), 2u);
  const std::size_t raw = samples.size() - cache.prefix_count - 1;
  EXPECT_EQ(preview->size(), cache.stable_prefix.size() + raw);
  EXPECT_EQ(preview->front(), samples.front());
  EXPECT_EQ(preview->back(), samples.back());
}

TEST_F(HighlighterPreview, CoincidentFirstSamplesAreNotYetAPreview) {
  samples = {{4, 4}, {4, 4}};
  cache.dirty = true;
  EXPECT_FALSE(update_highlighter_preview(cache, samples, start_ms, 1.0f).has_value());
}

TEST_F(HighlighterPreview, AnUpdateWithoutANewSampleAnswersAsBefore) {
  add(start_ms);
  add(start_ms);
  const auto first = add(start_ms);
  ASSERT_TRUE(first.has_value());
  const Points before(first->begin(), first->end());
  const auto again = update_highlighter_preview(cache, samples, start_ms + 1000, 1.0f);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(Points(again->begin(), again->end()), before);
  EXPECT_EQ(cache.accumulated_ms, 0.0) << "an update without a change does not move the gate";
}

TEST_F(HighlighterPreview, ItsListsKeepTheirStorageBetweenStrokes) {
  EXPECT_GE(cache.stable_prefix.capacity(), HighlighterPreviewCache::initial_capacity);
  // A zigzag that simplification cannot thin, so that the prefix outgrows its first storage.
  for (int i = 0; i < 600; ++i) {
    samples.push_back({static_cast<float>(i) * 2.0f, (i % 2) * 5.0f});
    cache.dirty = true;
    update_highlighter_preview(cache, samples, start_ms + 300.0 * i, 1.0f);
  }
  const std::size_t grown = cache.stable_prefix.capacity();
  ASSERT_GT(grown, HighlighterPreviewCache::initial_capacity);
  cache.clear();
  cache.begin_stroke();
  EXPECT_TRUE(cache.stable_prefix.empty());
  EXPECT_EQ(cache.prefix_count, 0u);
  EXPECT_EQ(cache.last_update_ms, 0.0);
  EXPECT_EQ(cache.stable_prefix.capacity(), grown);
}

}  // namespace
}  // namespace quillmere::plugins::pen
