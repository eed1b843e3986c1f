#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/update/task.hpp"

// The board vote's five service calls. Each job answers VotingLoaded with the vote's state exactly as the
// service returned it (any JSON value, null included) or with one error text; none retries or logs.
namespace kavelo::app {

// The answer of one voting call as the job's result: the parsed body of a 2xx answer, else the error text
// "<operation> request: ", "<operation> failed: HTTP " or "<operation> json: " with its cause, where the
// operation is "voting start", "voting end", ... An empty body is not JSON: an error, never an empty state.
Outcome<JsonValue> voting_result_from_answer(std::string_view operation,
                                             const std::expected<ServiceAnswer, std::string>& answer);

// {"anonymous", "candidateIds", "minutes", "votesPerParticipant"}, in that (byte) order; nothing clamped.
std::string voting_start_body(const std::vector<std::string>& candidate_ids, std::int64_t votes_per_participant,
                              std::int64_t minutes, bool anonymous);

Job send_voting_start(std::string api_base, std::optional<std::string> token, std::string board_id,
                      std::vector<std::string> candidate_ids, std::int64_t votes_per_participant, std::int64_t minutes,
                      bool anonymous, ServiceTransport transport);
Job send_voting_end(std::string api_base, std::optional<std::string> token, std::string board_id,
                    ServiceTransport transport);
Job send_voting_finish(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport);
Job send_vote(std::string api_base, std::optional<std::string> token, std::string board_id, std::string candidate,
              ServiceTransport transport);
Job load_voting(std::string api_base, std::optional<std::string> token, std::string board_id,
                ServiceTransport transport);

}  // namespace kavelo::app
