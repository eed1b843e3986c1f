// A voting state and its results from the service: the first 16 bits say how much of the rest is the state
// (JSON), the remainder is the results (JSON with "candidateIds", "counts" and "voters"). Every candidate
// is read, each voter named by the state's participants.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "kavelo/app/service/list_readers.hpp"
#include "quillmere/core/components/json_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(std::size_t{data[0]} << 8 | data[1], size - 2);
  using quillmere::core::json_decode::parse_outside_json;
  const auto state = parse_outside_json(kavelo::fuzz::as_text(data + 2, split));
  const auto answer = parse_outside_json(kavelo::fuzz::as_text(data + 2 + split, size - 2 - split));
  if (!state || !answer || !answer->is_object()) return 0;
  const nlohmann::json& results = *answer;
  const kavelo::app::VotingParticipants participants(&*state);
  const auto member = [&](const char* key) { return results.contains(key) ? &results[key] : nullptr; };
  const nlohmann::json* voters = member("voters");
  kavelo::app::JsonArrayWalk candidates(member("candidateIds"));
  kavelo::app::JsonArrayWalk ids(member("candidateIds"));
  while (auto result = kavelo::app::read_voting_participants(candidates, member("counts"), voters, participants)) {
    // The candidate this result is for: the next string id.
    const nlohmann::json* id = ids.next();
    while (id != nullptr && !id->is_string()) id = ids.next();
    if (id == nullptr) kavelo::fuzz::fail("a result past the candidates");
    std::size_t named = 0;
    if (voters != nullptr && voters->is_object() && voters->contains(id->get_ref<const std::string&>())) {
      const nlohmann::json& list = (*voters)[id->get_ref<const std::string&>()];
      if (list.is_array()) {
        for (const auto& voter : list) named += voter.is_string() ? 1 : 0;
      }
    }
    if (result->voter_names.size() != named) kavelo::fuzz::fail("a voter left unnamed or named twice");
  }
  return 0;
}
