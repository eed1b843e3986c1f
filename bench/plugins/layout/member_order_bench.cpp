// Ordering a container's members: by a text sort key through the world (each comparison looks both
// members' metadata up and compares their lower case), beside the plain order-then-entity sort of the
// plug-in's member records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/member_order.hpp"

namespace {

using namespace quillmere;
using plugins::layout::LayoutMemberKey;
using plugins::layout::LayoutPluginMember;

constexpr int member_count = 1000;

// Twelve characters of mixed case, so that lower-casing decides most comparisons.
std::string sort_text(std::mt19937& random) {
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text(12, ' ');
  for (char& c : text) c = letters[random() % letters.size()];
  return text;
}

void SortByTextKey(benchmark::State& state) {
  core::WorldContext world;
  std::mt19937 random(7);
  std::vector<LayoutMemberKey> members;
  for (int i = 0; i < member_count; ++i) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, core::LayoutSortMetadata{{{"sticker.reaction_count", "Reaction Count", 1.0},
                                                                   {"sticker.author", "Author", sort_text(random)}}});
    members.push_back({entity, static_cast<std::int32_t>(random() % 50)});
  }
  const std::optional<plugins::layout::LayoutSortSpec> sort = plugins::layout::LayoutSortSpec{"sticker.author", false};
  std::vector<LayoutMemberKey> sorted;
  for (auto _ : state) {
    sorted = members;
    std::sort(sorted.begin(), sorted.end(), [&](const LayoutMemberKey& a, const LayoutMemberKey& b) {
      return plugins::layout::compare_layout_members(a, b, sort, world);
    });
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(SortByTextKey)->Unit(benchmark::kMicrosecond);

void SortByOrder(benchmark::State& state) {
  core::WorldContext world;
  std::mt19937 random(7);
  std::vector<LayoutPluginMember> members;
  for (int i = 0; i < member_count; ++i) {
    members.push_back({world.spawn(), {}, static_cast<std::int32_t>(random() % 50)});
  }
  std::vector<LayoutPluginMember> sorted;
  for (auto _ : state) {
    sorted = members;
    std::sort(sorted.begin(), sorted.end(), plugins::layout::member_order_less);
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(SortByOrder)->Unit(benchmark::kMicrosecond);

}  // namespace
