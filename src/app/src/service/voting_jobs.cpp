/*
 * Builds the jobs that start, end, finish, load and vote in a board's voting session. Each public
 * builder prepares an input list and a complete request, then hands both to voting_job, whose
 * closure sends the request when the job runs. The answer is read by voting_result_from_answer and
 * leaves as VotingLoaded, so a change and a plain load deliver the vote's state by the same path.
 */
#include "kavelo/app/service/voting_jobs.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/utils/net/http_client.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

// One voting call: the request built now, sent when the job runs, its answer read as the vote's state.
Job voting_job(std::string name, std::string_view operation, std::vector<JobInput> inputs, ServiceRequest request,
               ServiceTransport transport) {
  return Job{std::move(name), std::move(inputs), {},
             [operation = std::string(operation), request = std::move(request), transport = std::move(transport)] {
               return make_message<msg::VotingLoaded>(voting_result_from_answer(operation, transport(request)));
             }};
}

// Takes its arguments by reference and copies them, so callers can still build a request from the
// same strings afterwards.
std::vector<JobInput> common_inputs(const std::string& api_base, const std::optional<std::string>& token,
                                    const std::string& board_id) {
  return {{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id}};
}

// An empty last segment addresses the voting resource itself, which is how a start is sent. With
// "end" the path segments are boards, the board id, voting, end.
ServiceRequest voting_post(const std::string& api_base, const std::optional<std::string>& token,
                           const std::string& board_id, std::string_view last_segment, std::string body) {
  ServiceRequest request = last_segment.empty()
                               ? service_request("POST", service_url(api_base, {"boards", board_id, "voting"}), token)
                               : service_request("POST", service_url(api_base, {"boards", board_id, "voting", last_segment}), token);
  request.json_body = std::move(body);
  return request;
}

}  // namespace

// Checks run in the order send, status, JSON, and the first failure decides the text. For the
// operation "voting get" these read "voting get request: ...", "voting get failed: HTTP ..." and
// "voting get json: ...". The body of a refused call is not parsed.
Outcome<JsonValue> voting_result_from_answer(std::string_view operation,
                                             const std::expected<ServiceAnswer, std::string>& answer) {
  if (!answer) return std::unexpected(fmt::format("{} request: {}", operation, answer.error()));
  if (!is_success_status(answer->status)) {
    return std::unexpected(fmt::format("{} failed: HTTP {}", operation, quillmere::utils::http_status_text(answer->status)));
  }
  try {
    // This parse throws on malformed or empty text, and the catch below turns that into an error
    // value so no JSON exception leaves the function.
    return JsonValue(json::parse(answer->body));
  } catch (const json::exception& error) {
    return std::unexpected(fmt::format("{} json: {}", operation, error.what()));
  }
}

std::string voting_start_body(const std::vector<std::string>& candidate_ids, std::int64_t votes_per_participant,
                              std::int64_t minutes, bool anonymous) {
  // The JSON object keeps its keys sorted, so the text does not depend on the order of these
  // assignments. Two candidates, 3 votes and 5 minutes give
  // {"anonymous":true,"candidateIds":["a","b"],"minutes":5,"votesPerParticipant":3} when
  // anonymous.
  json body = json::object();
  body["anonymous"] = anonymous;
  body["candidateIds"] = candidate_ids;
  body["minutes"] = minutes;
  body["votesPerParticipant"] = votes_per_participant;
  return body.dump();
}

Job send_voting_start(std::string api_base, std::optional<std::string> token, std::string board_id,
                      std::vector<std::string> candidate_ids, std::int64_t votes_per_participant, std::int64_t minutes,
                      bool anonymous, ServiceTransport transport) {
  std::vector<JobInput> inputs = common_inputs(api_base, token, board_id);
  // Job inputs are listed as text, so the ids are joined as one JSON array and the numbers and the
  // flag are spelled out.
  inputs.push_back({"candidate_ids", json(candidate_ids).dump()});
  inputs.push_back({"votes_per_participant", std::to_string(votes_per_participant)});
  inputs.push_back({"minutes", std::to_string(minutes)});
  inputs.push_back({"anonymous", anonymous ? "true" : "false"});
  ServiceRequest request =
      voting_post(api_base, token, board_id, "", voting_start_body(candidate_ids, votes_per_participant, minutes, anonymous));
  return voting_job("send_voting_start", "voting start", std::move(inputs), std::move(request), std::move(transport));
}

Job send_voting_end(std::string api_base, std::optional<std::string> token, std::string board_id,
                    ServiceTransport transport) {
  // Nothing has to be passed to end a vote, yet the POST still carries a valid empty JSON object.
  // Finishing does the same.
  ServiceRequest request = voting_post(api_base, token, board_id, "end", "{}");
  return voting_job("send_voting_end", "voting end", common_inputs(api_base, token, board_id), std::move(request),
                    std::move(transport));
}

Job send_voting_finish(std::string api_base, std::optional<std::string> token, std::string board_id,
                       ServiceTransport transport) {
  ServiceRequest request = voting_post(api_base, token, board_id, "finish", "{}");
  return voting_job("send_voting_finish", "voting finish", common_inputs(api_base, token, board_id),
                    std::move(request), std::move(transport));
}

Job send_vote(std::string api_base, std::optional<std::string> token, std::string board_id, std::string candidate,
              ServiceTransport transport) {
  std::vector<JobInput> inputs = common_inputs(api_base, token, board_id);
  inputs.push_back({"candidate", candidate});
  // The double braces make an object with one key; the candidate is quoted and escaped by the JSON
  // library, so its text can hold quotes.
  ServiceRequest request = voting_post(api_base, token, board_id, "vote", json{{"candidate", candidate}}.dump());
  return voting_job("send_vote", "voting vote", std::move(inputs), std::move(request), std::move(transport));
}

Job load_voting(std::string api_base, std::optional<std::string> token, std::string board_id,
                ServiceTransport transport) {
  // Uses the same address as a start, told apart by the GET method, and sets no body.
  ServiceRequest request = service_request("GET", service_url(api_base, {"boards", board_id, "voting"}), token);
  return voting_job("load_voting", "voting get", common_inputs(api_base, token, board_id), std::move(request),
                    std::move(transport));
}

}  // namespace kavelo::app
