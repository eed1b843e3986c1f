// A task card's "task-card" JSON: read, written and read again to the same JSON.
#include <memory>

#include "element_round_trip.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/task_card/model/task_card_factory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillmere::plugins::task_card;
  namespace fuzz = kavelo::fuzz;
  auto value = quillmere::core::json_decode::parse_outside_json(fuzz::as_text(data, size));
  if (!value) return 0;
  // Overwriting "type" lets an object with a wrong or absent type still reach the card's factory;
  // other JSON values are passed on unchanged.
  if (value->is_object()) (*value)["type"] = std::string(TaskCard::registry_key);
  auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  registry.register_factory(std::make_unique<TaskCardFactory>());
  const auto first = fuzz::read_and_write(registry, *value, TaskCard::registry_key);
  // Input the factory refuses ends the run quietly. From here on a refusal is a failure, since the
  // text read is what the factory itself wrote.
  if (!first) return 0;
  const auto second = fuzz::read_and_write(registry, nlohmann::json::parse(first->dump()), TaskCard::registry_key);
  if (!second) fuzz::fail("a written card no longer reads");
  const auto third = fuzz::read_and_write(registry, nlohmann::json::parse(second->dump()), TaskCard::registry_key);
  // The second writing is the yardstick, not the first, so defaults filled in or values adjusted
  // by the first pass do not count as a change.
  if (!third || *third != *second) fuzz::fail("writing and reading again changed the card");
  return 0;
}
