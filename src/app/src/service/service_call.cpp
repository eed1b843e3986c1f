/*
 * Holds the steps the service jobs share: forming an address, adding the token and judging an
 * answer. A job builds its request with service_url and service_request, and passes the
 * transport's answer to call_done when the status is enough or to call_json when it needs the
 * body.
 */
#include "kavelo/app/service/service_call.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/update/task.hpp"
#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace kavelo::app {

// Trailing slashes of the base are dropped, so "base//" with "projects" and "p1" gives
// "base/projects/p1". Segments are encoded one by one, before the separators could be mistaken for
// their contents.
std::string service_url(std::string_view api_base, std::initializer_list<std::string_view> segments) {
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  std::string url(api_base);
  for (const std::string_view segment : segments) {
    url.push_back('/');
    url += quillmere::client::percent_encode(segment);
  }
  return url;
}

// Job inputs record whether there is a token, not its value.
std::string token_text(const std::optional<std::string>& token) { return token ? "present" : "absent"; }

std::vector<JobInput> board_job_inputs(const std::string& api_base, const std::optional<std::string>& token,
                                       const std::string& board_id) {
  return {{"api_base", api_base}, {"token", token_text(token)}, {"board_id", board_id}};
}

ServiceRequest service_request(std::string method, std::string url, const std::optional<std::string>& token) {
  ServiceRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  // Without a token no Authorization header is added.
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  return request;
}

// send_name starts the text when no answer came, and status_name when the status is not a success.
std::expected<void, std::string> call_done(const std::expected<ServiceAnswer, std::string>& answer,
                                           std::string_view send_name, std::string_view status_name) {
  if (!answer) return std::unexpected(fmt::format("{}: {}", send_name, answer.error()));
  if (!is_success_status(answer->status)) {
    return std::unexpected(
        fmt::format("{} failed: HTTP {}", status_name, quillmere::utils::http_status_text(answer->status)));
  }
  return {};
}

std::expected<nlohmann::json, std::string> call_json(const std::expected<ServiceAnswer, std::string>& answer,
                                                     std::string_view send_name, std::string_view status_name,
                                                     std::string_view json_name) {
  // The status is judged first, so the body of a refusal is not parsed.
  if (auto done = call_done(answer, send_name, status_name); !done) return std::unexpected(std::move(done.error()));
  try {
    return nlohmann::json::parse(answer->body);
  } catch (const nlohmann::json::exception& error) {
    // An empty body on a successful answer ends here too, since it is not valid JSON.
    return std::unexpected(fmt::format("{}: {}", json_name, error.what()));
  }
}

}  // namespace kavelo::app
