/*
 * Checks a cache that holds a loading, ready or failed state per media address and reports whether
 * the addresses in use have all finished loading. The tests put states in, settle the cache
 * against a small list of addresses, and count the walks over that list to see when the stored
 * answer is reused.
 */
#include "quillmere/renderer/runtime/media_cache.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillmere::renderer {
namespace {

struct Loading {};
struct Ready {
  int texture = 0;
};
struct Failed {
  std::string message;
};
using Cache = MediaCache<Loading, Ready, Failed>;

// Settles the cache over `addresses` and counts how often the addresses were walked.
struct World {
  std::vector<std::string> addresses;
  int walks = 0;

  // The counter stands for the world's version, and the callback walks the addresses, stopping at
  // the first one not covered. One callback run counts as one walk, however many addresses it
  // reaches.
  void settle(Cache& cache, std::uint64_t counter) {
    cache.update_settled(counter, [this](const auto& covered) {
      ++walks;
      for (const std::string& address : addresses) {
        if (!covered(address)) return false;
      }
      return true;
    });
  }
};

TEST(MediaCache, AnAddressIsSettledOnceItsLoadEndsReadyOrFailed) {
  Cache cache;
  World world{{"a", "b"}};
  world.settle(cache, 1);
  EXPECT_FALSE(cache.settled());  // neither known yet
  cache.start_loading("a");
  cache.start_loading("b");
  EXPECT_TRUE(cache.any_loading());
  world.settle(cache, 1);
  EXPECT_FALSE(cache.settled());
  cache.put("a", Ready{7});
  cache.put("b", Failed{"404"});
  // The counter is still 1, so the answer can turn true only because the cache noticed its own
  // changes.
  world.settle(cache, 1);
  EXPECT_TRUE(cache.settled());
  EXPECT_FALSE(cache.any_loading());
  ASSERT_NE(nullptr, cache.find("a"));
  EXPECT_EQ(7, std::get<Ready>(*cache.find("a")).texture);
  EXPECT_EQ(nullptr, cache.find("c"));
}

TEST(MediaCache, SettlingWalksTheWorldAgainOnlyAfterTheWorldOrTheCacheChanged) {
  Cache cache;
  World world{{"a"}};
  cache.put("a", Ready{});
  world.settle(cache, 5);
  // Neither the counter nor the cache has moved since the last call, so no second walk takes
  // place.
  world.settle(cache, 5);
  EXPECT_EQ(1, world.walks);
  world.addresses.push_back("b");
  // The cache cannot see the list grow; the step from 5 to 6 is what tells it.
  world.settle(cache, 6);  // the world changed
  EXPECT_EQ(2, world.walks);
  EXPECT_FALSE(cache.settled());
  cache.put("b", Ready{});
  world.settle(cache, 6);  // the cache changed
  EXPECT_EQ(3, world.walks);
  EXPECT_TRUE(cache.settled());
}

TEST(MediaCache, KeepingOnlyUsedAddressesRaisesTheGenerationOnlyWhenSomethingGoes) {
  Cache cache;
  cache.put("a", Ready{});
  cache.put("b", Failed{"gone"});
  const std::uint64_t before = cache.generation();
  // Both entries are in the kept set, so nothing is dropped and the generation must stand still.
  cache.keep_only({"a", "b"});
  EXPECT_EQ(before, cache.generation());
  cache.keep_only({"a"});
  EXPECT_GT(cache.generation(), before);
  EXPECT_EQ(1u, cache.entries().size());
  EXPECT_EQ(nullptr, cache.find("b"));  // a failed address may be tried again once dropped
}

}  // namespace
}  // namespace quillmere::renderer
