// CRDT operations from another user's commit: decoded, written back and decoded again.
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::core;
  auto value = json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  auto ops = crdt_ops_from_json(std::move(*value));
  if (!ops) return 0;
  if (!crdt_ops_from_json(crdt_ops_to_json(*ops))) kavelo::fuzz::fail("written operations do not decode");
  return 0;
}
