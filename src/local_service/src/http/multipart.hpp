#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/local_service/records.hpp"

namespace kavelo::local_service {

// The boundary of a "multipart/form-data; boundary=..." content type, or nothing.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of a multipart/form-data body, in order.
std::expected<std::vector<RecordedPart>, std::string> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace kavelo::local_service
