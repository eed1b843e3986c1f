#pragma once

#include <string_view>

#include "http/api_support.hpp"
#include "http/router.hpp"

namespace kavelo::local_service {

// Fills the routing table of the API. Routes that other parts of the system need join this one table.
void add_api_routes(Router& router, const ApiContext& context);

// The upload segments ("images", "pdf", ...): their bodies get the upload size limit.
bool is_upload_segment(std::string_view segment);

}  // namespace kavelo::local_service
