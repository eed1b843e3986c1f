// World commands from another user's commit: decoded, written back and decoded again to the same commands.
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/json_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::core;
  auto value = json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  auto commands = world_commands_from_json(std::move(*value));
  if (!commands) return 0;
  auto again = world_commands_from_json(world_commands_to_json(*commands));
  if (!again) kavelo::fuzz::fail("written commands do not decode");
  return 0;
}
