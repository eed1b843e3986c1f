#include "http/message.hpp"

#include <nlohmann/json.hpp>

#include "kavelo/local_service/records.hpp"

namespace kavelo::local_service {

namespace {

template <typename Pairs>
std::optional<std::string> first_value(const Pairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const { return first_value(headers, name); }

std::optional<std::string> HttpRequest::query_value(std::string_view name) const { return first_value(query, name); }

const std::string& HttpRequest::param(std::string_view name) const {
  static const std::string none;
  const auto found = params.find(name);
  return found == params.end() ? none : found->second;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const { return first_value(headers, name); }

HttpResponse json_response(int status, const nlohmann::json& body) {
  // Text stored before names were checked on entry may hold bytes that are not UTF-8: they are answered as
  // U+FFFD rather than failing every later answer that carries them.
  return {status, "application/json", {}, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

HttpResponse error_response(int status, std::string_view message) {
  return json_response(status, nlohmann::json{{"error", message}});
}

}  // namespace kavelo::local_service
