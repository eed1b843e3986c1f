// The snapshot text reader once more, for processors with AVX2: the whole of simdjson's header and the
// reader are compiled under the "haswell" target, with that kernel as the header's built-in one, and only
// run when the processor has it. Everything else this file uses is included before the target applies, so
// that no function it shares with the rest of the program is compiled for the wider target; the processor
// is asked elsewhere for the same reason (simdjson's implementation list would be compiled here).
#include "snapshot_text_wide.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "snapshot_load_rules.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUILLMERE_WIDE_SNAPSHOT_READER 1
#endif

#if QUILLMERE_WIDE_SNAPSHOT_READER
// Everything simdjson's header includes, so that none of it falls under the target below.
#include <array>
#include <atomic>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#pragma GCC push_options
#pragma GCC target("avx2,bmi,pclmul,lzcnt")
#define SIMDJSON_BUILTIN_IMPLEMENTATION haswell
// Not forced inline: std::pair's constructor, which simdjson's object fields are built by, is compiled for
// every processor and may call, but not inline, a function of the wider target. The optimiser still
// inlines the small ones.
#define simdjson_inline inline
#include <simdjson.h>

namespace quillmere::scene::wide_text {
namespace {

namespace ondemand = simdjson::haswell::ondemand;

#include "snapshot_text_reader.inl"

}  // namespace

bool read_spawns(std::string_view text, SnapshotText& out, std::optional<std::string>& entity_error) {
  return read_snapshot_spawns(text, out, entity_error);
}

}  // namespace quillmere::scene::wide_text
#pragma GCC pop_options

namespace quillmere::scene::wide_text {

bool built() { return true; }

}  // namespace quillmere::scene::wide_text

#else

namespace quillmere::scene::wide_text {

bool built() { return false; }

bool read_spawns(std::string_view, SnapshotText&, std::optional<std::string>&) { return false; }

}  // namespace quillmere::scene::wide_text

#endif
