// A frame's "frame" JSON: read, written and read again to the same JSON. The frame plug-in's factory is
// registered on its own, so the target needs nothing of the plug-in but its codec.
#include <memory>

#include "element_round_trip.hpp"
#include "model/frame_factory.hpp"
#include "quillmere/plugins/frame/components.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::frame;
  auto value = quillmere::core::json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  if (value->is_object()) (*value)["type"] = std::string(Frame::registry_key);
  auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<FrameFactory>());
  const auto first = kavelo::fuzz::read_and_write(registry, *value, Frame::registry_key);
  if (!first) return 0;
  const auto second = kavelo::fuzz::read_and_write(registry, nlohmann::json::parse(first->dump()), Frame::registry_key);
  if (!second) kavelo::fuzz::fail("a written frame no longer reads");
  const auto third = kavelo::fuzz::read_and_write(registry, nlohmann::json::parse(second->dump()), Frame::registry_key);
  if (!third || *third != *second) kavelo::fuzz::fail("writing and reading again changed the frame");
  return 0;
}
