/*
 * Connects the jobs' requests to the HTTP client. rest_transport returns a closure that builds its
 * RestClient on the first request and keeps it for later ones. send_with copies method, headers
 * and one kind of body into the client's request, sends it and turns the answer's bytes into a
 * string. A received status is passed on as it is, for the caller to judge.
 */
#include "kavelo/app/service/rest_transport.hpp"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/client/rest/rest_client.hpp"

namespace kavelo::app {

namespace {

// Compares the exact spelling that service_request uses; another case would not be recognized.
bool is_authorization(std::string_view name) { return name == "Authorization"; }

std::expected<ServiceAnswer, std::string> send_with(const quillmere::client::RestClient& client,
                                                    const ServiceRequest& request) {
  quillmere::utils::HttpRequest http = quillmere::utils::http_request_for_url(client.http(), request.url);
  http.method = request.method;
  http.read_error_body = request.read_error_body;
  for (const auto& [name, value] : request.headers) {
    http.headers.push_back({name, value, is_authorization(name)});
  }
  // Only one body is sent: JSON comes before raw bytes, and those before parts. The JSON text is
  // parsed again here, so it must be valid, or parse throws.
  if (request.json_body) {
    http = quillmere::client::with_json_body(std::move(http), nlohmann::json::parse(*request.json_body));
  } else if (request.raw_body) {
    quillmere::utils::add_request_header(http, "Content-Type", request.content_type);
    http.body = *request.raw_body;
  } else if (!request.body_parts.empty()) {
    quillmere::utils::add_request_header(http, "Content-Type", request.content_type);
    for (const auto& part : request.body_parts) http.body_pieces.push_back({part.bytes, part.file_path});
  }
  auto sent = quillmere::utils::http_send(http);
  if (!sent) return std::unexpected(quillmere::utils::error_chain_text(sent.error()));
  return ServiceAnswer{sent->status, std::string(sent->body.begin(), sent->body.end())};
}

}  // namespace

ServiceTransport rest_transport(std::string_view api_base) {
  return rest_transport(api_base, quillmere::client::service_http_settings());
}

ServiceTransport rest_transport(std::string_view api_base, const quillmere::utils::HttpClientSettings& settings) {
  return [base = std::string(api_base), settings, client = std::shared_ptr<quillmere::client::RestClient>()](
             const ServiceRequest& request) mutable -> std::expected<ServiceAnswer, std::string> {
    // The closure is mutable so that it can keep the client. A failed build leaves the pointer
    // null, so the next request tries again. Copies of the closure made after a successful build
    // share that client.
    if (!client) {
      auto built = quillmere::client::RestClient::create(base, std::nullopt, settings);
      if (!built) return std::unexpected(built.error());
      client = std::make_shared<quillmere::client::RestClient>(std::move(*built));
    }
    return send_with(*client, request);
  };
}

}  // namespace kavelo::app
