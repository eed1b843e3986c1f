#pragma once

#include "http/api_support.hpp"

// A board's events and latest snapshot, and the realtime endpoint's plain requests.
namespace kavelo::local_service::api {

// Plain requests to the realtime endpoint; an upgrade that passes these checks becomes a session.
HttpResponse realtime(const ApiContext& context, const HttpRequest& request);
HttpResponse events(const ApiContext& context, const HttpRequest& request);
HttpResponse latest_snapshot(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
