/*
 * Takes one counter through idle, begun and finished, checking that arrivals count only while a
 * fetch runs.
 */
#include "quillmere/renderer/host/load_progress.hpp"

#include <gtest/gtest.h>

namespace quillmere::renderer {
namespace {

TEST(LoadProgress, CountsArrivalsUpToTheTotalAndForgetsThemWhenDone) {
  LoadProgress progress;
  EXPECT_FALSE(progress.active());
  progress.advance(3);  // nothing is being fetched: nothing counts
  EXPECT_EQ(progress.loaded(), 0u);

  progress.begin(10);
  progress.advance(4);
  EXPECT_TRUE(progress.active());
  EXPECT_EQ(progress.loaded(), 4u);
  // 4 + 9 would make 13, but the count is held at the total of 10.
  progress.advance(9);
  EXPECT_EQ(progress.loaded(), 10u);
  EXPECT_EQ(progress.total(), 10u);

  progress.finish();
  EXPECT_FALSE(progress.active());
  EXPECT_EQ(progress.loaded(), 0u);
  EXPECT_EQ(progress.total(), 0u);
}

}  // namespace
}  // namespace quillmere::renderer
