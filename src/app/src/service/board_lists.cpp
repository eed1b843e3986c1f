/*
 * Turns the service's board and project lists into summaries and builds the jobs that load them or
 * create a board. A load job fetches a body, parses it leniently and drops elements it cannot
 * read, so any failure ends as an empty or shorter list. Creating a board is strict instead: every
 * failure comes back as a text that names the step. The body readers and answer readers take plain
 * values, so they work without a transport.
 */
#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/service/service_call.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/list_readers.hpp"
#include "kavelo/app/view/texts/board_texts.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

namespace board_texts = texts::board;

using nlohmann::json;

// A title or name that is missing, no string or empty shows as `texts::board::kUntitled`.
std::string title_or_untitled(const json& object, std::string_view key) {
  return json_fields::non_empty_string(object, key).value_or(std::string(board_texts::kUntitled));
}

// The answer's list: the body itself when it is an array, else its `key` when that is an array.
template <typename Item, typename Read>
std::vector<Item> list_from_body(std::string_view body, std::string_view key, Read read) {
  // With exceptions switched off, malformed text gives a discarded value, which is neither array
  // nor object. It therefore falls through both branches below and ends as an empty list.
  const json answer = json::parse(body, nullptr, false);
  // Points into answer, so answer has to stay alive and unchanged until the loop is done.
  const json* list = nullptr;
  if (answer.is_array()) {
    list = &answer;
  } else if (answer.is_object()) {
    const auto found = answer.find(key);
    if (found != answer.end() && found->is_array()) list = &*found;
  }
  std::vector<Item> items;
  if (list == nullptr) return items;
  items.reserve(list->size());
  for (const json& element : *list) {
    // An element that read rejects is skipped without a trace, so the result can be shorter than
    // the service's list: three elements, one of them without an id, give two items. The order of
    // the others is kept.
    if (auto item = read(element)) items.push_back(std::move(*item));
  }
  return items;
}

// The body of a successful answer; none on any failure, whose cause a best-effort load drops.
std::optional<std::string> successful_body(const ServiceTransport& transport, const ServiceRequest& request) {
  auto answer = transport(request);
  if (!answer || !is_success_status(answer->status)) return std::nullopt;
  return std::move(answer->body);
}

}  // namespace

// Only the id is required; an element that is no object or lacks one gives no summary. Other
// fields fall back to a default, so one odd field does not hide the whole board.
std::optional<BoardSummary> read_board_summary(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = json_fields::optional_string(element, "id");
  if (!id) return std::nullopt;
  BoardSummary board;
  board.id = std::move(*id);
  board.title = title_or_untitled(element, "title");
  board.created_at = json_fields::string_or(element, "created_at");
  board.created_date = date_part(board.created_at);
  const std::string updated_at = json_fields::string_or(element, "updated_at");
  // A board without an update time shows its creation date as the date of change, so this line
  // needs created_date to be set already.
  board.changed_date = updated_at.empty() ? board.created_date : date_part(updated_at);
  board.is_favorite = json_fields::is_true(element, "is_favorite");
  board.project_id = json_fields::string_or(element, "project_id");
  board.preview_url = json_fields::optional_string(element, "preview_url");
  // An empty preview address counts as none, which leaves callers a single case to test for.
  if (board.preview_url && board.preview_url->empty()) board.preview_url.reset();
  board.owner_id = json_fields::string_or(element, "owner_id");
  board.owner_username = json_fields::string_or(element, "owner_username");
  return board;
}

// Follows the same rule as read_board_summary: no id means no project, while a missing name still
// yields an entry with the untitled text.
std::optional<ProjectSummary> read_project_summary(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = json_fields::optional_string(element, "id");
  if (!id) return std::nullopt;
  ProjectSummary project;
  project.id = std::move(*id);
  project.name = title_or_untitled(element, "name");
  project.created_at = json_fields::string_or(element, "created_at");
  project.created_date = date_part(project.created_at);
  project.is_favorite = json_fields::is_true(element, "is_favorite");
  return project;
}

std::vector<BoardSummary> boards_from_body(std::string_view body) {
  return list_from_body<BoardSummary>(body, "boards", [](const json& e) { return read_board_summary(e); });
}

std::vector<ProjectSummary> projects_from_body(std::string_view body) {
  return list_from_body<ProjectSummary>(body, "projects", [](const json& e) { return read_project_summary(e); });
}

// All three arguments must be valid UTF-8, since dump() throws on other bytes. create_board calls
// this while building the job, so such an exception would reach its caller and not the job's
// runner.
std::string create_board_body(std::string_view project_id, std::string_view title, std::string_view visibility) {
  // The library keeps object keys sorted, which is the byte order the body needs.
  return json{{"project_id", project_id}, {"title", title}, {"visibility", visibility}}.dump();
}

// Checks in order the transport, the HTTP status, the JSON and the id, and the first that fails
// decides the text. The title in the result is the one the caller passed; a title in the answer is
// not looked at.
Outcome<BoardRef> board_created_from_answer(const std::expected<ServiceAnswer, std::string>& answer,
                                            std::string title) {
  if (!answer) return std::unexpected(fmt::format("create board: {}", answer.error()));
  if (!is_success_status(answer->status)) {
    return std::unexpected(fmt::format("create board failed: HTTP {}", quillmere::utils::http_status_text(answer->status)));
  }
  json parsed;
  try {
    // Parses with exceptions on, unlike list_from_body, because the parser's own message goes into
    // the error text.
    parsed = json::parse(answer->body);
  } catch (const json::exception& error) {
    return std::unexpected(fmt::format("create board json: {}", error.what()));
  }
  auto id = parsed.is_object() ? json_fields::optional_string(parsed, "id") : std::nullopt;
  if (!id) return std::unexpected(std::string("create board: response had no id"));
  return BoardRef{std::move(*id), std::move(title)};
}

// The receiver gets an empty list both when there are no boards and when the request failed; the
// message does not tell the two apart. The token is fixed when the job is built, so a later change
// of token needs a new job.
Job load_boards(std::string api_base, std::optional<std::string> token, ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}};
  return Job{"load_boards", std::move(inputs), {},
             [request = service_request("GET", service_url(api_base, {"boards", "all"}), token),
              transport = std::move(transport)] {
               const auto body = successful_body(transport, request);
               return make_message<msg::BoardsLoaded>(body ? boards_from_body(*body) : std::vector<BoardSummary>{});
             }};
}

// Works as load_boards does, including the empty list on failure.
Job load_projects(std::string api_base, std::optional<std::string> token, ServiceTransport transport) {
  std::vector<JobInput> inputs{{"api_base", api_base}, {"token", token_text(token)}};
  return Job{"load_projects", std::move(inputs), {},
             [request = service_request("GET", service_url(api_base, {"projects"}), token),
              transport = std::move(transport)] {
               const auto body = successful_body(transport, request);
               return make_message<msg::ProjectsLoaded>(body ? projects_from_body(*body)
                                                             : std::vector<ProjectSummary>{});
             }};
}

Job create_board(std::string api_base, std::optional<std::string> token, std::string project_id, std::string title,
                 std::string visibility, ServiceTransport transport) {
  ServiceRequest request = service_request("POST", service_url(api_base, {"boards"}), token);
  request.json_body = create_board_body(project_id, title, visibility);
  // Copies the title into the inputs before the closure takes it by move, so this has to stay
  // above the return.
  std::vector<JobInput> inputs{{"api_base", api_base},     {"token", token_text(token)}, {"project_id", project_id},
                               {"title", title},           {"visibility", visibility}};
  return Job{"create_board", std::move(inputs), {},
             [request = std::move(request), title = std::move(title), transport = std::move(transport)] {
               // The lambda is not mutable, so the captured title is const and gets copied into
               // the result, and the capture stays intact after a run.
               return make_message<msg::BoardCreated>(board_created_from_answer(transport(request), title));
             }};
}

}  // namespace kavelo::app
