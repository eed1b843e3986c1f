#pragma once

#include "http/api_support.hpp"

// Problem reports sent from the client.
namespace kavelo::local_service::api {

// A problem report: the fields in the client's order, at most five files. Nothing is kept beyond the
// request record, which is what a test reads.
HttpResponse post_support_report(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
