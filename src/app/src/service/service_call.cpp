#include "kavelo/app/service/service_call.hpp"

#include "quillmere/client/rest/percent_encode.hpp"
#include "quillmere/utils/env.hpp"

namespace kavelo::app {

namespace {

// The service this build talks to when QUILLMERE_API is not set.
constexpr std::string_view builtin_service_origin = "http://localhost:8080";

}  // namespace

std::string api_base_url() {
  if (auto value = quillmere::utils::env_var("QUILLMERE_API"); value && !value->empty()) return *value;
  return std::string(builtin_service_origin) + "/api/v1";
}

std::string service_url(std::string_view api_base, std::initializer_list<std::string_view> segments) {
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  std::string url(api_base);
  for (const std::string_view segment : segments) {
    url.push_back('/');
    url += quillmere::client::percent_encode(segment);
  }
  return url;
}

ServiceRequest service_request(std::string method, std::string url, const std::optional<std::string>& token) {
  ServiceRequest request{std::move(method), std::move(url), {}, std::nullopt};
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  return request;
}

}  // namespace kavelo::app
