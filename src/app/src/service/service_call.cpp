#include "kavelo/app/service/service_call.hpp"

#include "quillmere/utils/env.hpp"

namespace kavelo::app {

namespace {

// The service this build talks to when QUILLMERE_API is not set.
constexpr std::string_view builtin_service_origin = "http://localhost:8080";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string api_base_url() {
  if (auto value = quillmere::utils::env_var("QUILLMERE_API"); value && !value->empty()) return *value;
  return std::string(builtin_service_origin) + "/api/v1";
}

std::string percent_encode_segment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0x0F]);
    }
  }
  return out;
}

std::string service_url(std::string_view api_base, std::initializer_list<std::string_view> segments) {
  while (api_base.ends_with('/')) api_base.remove_suffix(1);
  std::string url(api_base);
  for (const std::string_view segment : segments) {
    url.push_back('/');
    url += percent_encode_segment(segment);
  }
  return url;
}

ServiceRequest service_request(std::string method, std::string url, const std::optional<std::string>& token) {
  ServiceRequest request{std::move(method), std::move(url), {}, std::nullopt};
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  return request;
}

}  // namespace kavelo::app
