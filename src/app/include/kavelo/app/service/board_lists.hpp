#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/service_call.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/update/task.hpp"

// The boards and projects lists of the home screens, and the creation of a board.
namespace kavelo::app {

// One element of a boards list; none when its "id" is not a text.
std::optional<BoardSummary> read_board_summary(const nlohmann::json& element);
// One element of a projects list; none when its "id" is not a text.
std::optional<ProjectSummary> read_project_summary(const nlohmann::json& element);

// The accepted elements of an answer body: a bare array, or an object whose `key` ("boards" or
// "projects") is one. Anything else, a body that is not JSON included, gives an empty list.
std::vector<BoardSummary> boards_from_body(std::string_view body);
std::vector<ProjectSummary> projects_from_body(std::string_view body);

// {"project_id", "title", "visibility"}, every value a text, keys in byte order.
std::string create_board_body(std::string_view project_id, std::string_view title, std::string_view visibility);

// The new board from the creation's answer, with the title that was sent.
Outcome<BoardRef> board_created_from_answer(const std::expected<ServiceAnswer, std::string>& answer,
                                            std::string title);

// The jobs. Loads are best effort (an empty list on any failure, nothing logged); the creation reports
// each failure in its message.
Job load_boards(std::string api_base, std::optional<std::string> token, ServiceTransport transport);
Job load_projects(std::string api_base, std::optional<std::string> token, ServiceTransport transport);
Job create_board(std::string api_base, std::optional<std::string> token, std::string project_id, std::string title,
                 std::string visibility, ServiceTransport transport);

}  // namespace kavelo::app
