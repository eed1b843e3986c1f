#include "kavelo/app/service/service_call.hpp"

#include "quillmere/client/rest/percent_encode.hpp"

namespace kavelo::app {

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
  ServiceRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  return request;
}

}  // namespace kavelo::app
