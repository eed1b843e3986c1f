#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The jobs' view of one call to the service: the request they build and the answer they read. A job is
// handed the transport that sends it, so its reading of answers is tested without a network.
namespace kavelo::app {

struct JobInput;

struct ServiceRequest {
  std::string method;  // "GET", "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> json_body;  // serialised whole; sent as application/json
  // Any other body, sent as it is under `content_type` (a multipart form).
  std::optional<std::string> raw_body;
  std::string content_type;
  // Or that body in parts, streamed as it is sent: texts, and files read from disk a piece at a time.
  struct BodyPart {
    std::string bytes;
    std::string file_path;  // empty: `bytes` are the part
  };
  std::vector<BodyPart> body_parts;
  // An answer outside 200-299 keeps its body too (by default it is dropped unread).
  bool read_error_body = false;
};

struct ServiceAnswer {
  long status = 0;
  std::string body;
};

// A stalled service must not leave a busy flag set for ever: the transport gives up after these, and the
// time-out ends the call as "no answer" with the operation's "... request: {}" text.
inline constexpr std::chrono::seconds service_connect_timeout{10};
inline constexpr std::chrono::seconds service_total_timeout{60};
// Uploads, exports and downloads carry large bodies.
inline constexpr std::chrono::minutes transfer_total_timeout{10};

// Sends a request; the error is the transport's text when no answer arrived (connection, time-out).
using ServiceTransport = std::function<std::expected<ServiceAnswer, std::string>(const ServiceRequest&)>;

// The base without its trailing slashes, then "/" and each segment percent-encoded (A-Z a-z 0-9 - . _ ~
// kept, any other byte as "%" and two upper-case hex digits): ids that hold "/",
// "?" or "#" stay one segment, ordinary ids come out unchanged.
std::string service_url(std::string_view api_base, std::initializer_list<std::string_view> segments);

// A request with the bearer token when there is one, and no Authorization header otherwise.
ServiceRequest service_request(std::string method, std::string url, const std::optional<std::string>& token);

// How a job records whether it had a token: "present" or "absent", never the token itself.
std::string token_text(const std::optional<std::string>& token);

// The inputs a job about one board records: the API base, whether it had a token, and the board.
std::vector<JobInput> board_job_inputs(const std::string& api_base, const std::optional<std::string>& token,
                                       const std::string& board_id);

// Whether a status counts as success: 200 to 299.
constexpr bool is_success_status(long status) { return status >= 200 && status <= 299; }

// The answer of a change whose body is not read: "<send_name>: <transport text>" without an answer,
// "<status_name> failed: HTTP <status and reason>" outside 200-299, success otherwise.
std::expected<void, std::string> call_done(const std::expected<ServiceAnswer, std::string>& answer,
                                           std::string_view send_name, std::string_view status_name);
// The same, then the whole body as one JSON value, "<json_name>: <parser text>" when it is not JSON.
std::expected<nlohmann::json, std::string> call_json(const std::expected<ServiceAnswer, std::string>& answer,
                                                     std::string_view send_name, std::string_view status_name,
                                                     std::string_view json_name);

}  // namespace kavelo::app
