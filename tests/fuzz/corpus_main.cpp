// Runs one of the fuzz targets over every file of its committed corpus, so that the suite replays the
// inputs with the default compiler; a crash, a sanitizer report or a failed expectation fails the test.
// Every target is built into this one program, its entry point renamed to kavelo_fuzz_<name>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#define KAVELO_FUZZ_TARGET(name) extern "C" int kavelo_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef KAVELO_FUZZ_TARGET

namespace {

struct FuzzTarget {
  std::string_view name;
  int (*run)(const std::uint8_t* data, std::size_t size);
};

#define KAVELO_FUZZ_TARGET(name) FuzzTarget{#name, kavelo_fuzz_##name},
constexpr FuzzTarget fuzz_targets[] = {
#include "fuzz_targets.inc"
};
#undef KAVELO_FUZZ_TARGET

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string_view wanted = argv[1];
  const FuzzTarget* target = nullptr;
  for (const auto& candidate : fuzz_targets) {
    if (candidate.name == wanted) target = &candidate;
  }
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target %s; the targets are:\n", argv[1]);
    for (const auto& candidate : fuzz_targets) {
      std::fprintf(stderr, "  %.*s\n", static_cast<int>(candidate.name.size()), candidate.name.data());
    }
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (files.empty()) {
    std::fprintf(stderr, "no inputs in %s\n", argv[2]);
    return 1;
  }
  for (const auto& path : files) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "%s\n", path.filename().c_str());
    target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs ran\n", files.size());
  return 0;
}
