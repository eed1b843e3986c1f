#pragma once

#include <string_view>

#include "kavelo/app/service/service_call.hpp"

namespace quillmere::utils {
struct HttpClientSettings;
}

namespace kavelo::app {

// Sends through a REST client of its own, built on the first request, with the service time-outs
// (10 s to connect, 60 s in all). Call from a pool thread: the transfer blocks.
ServiceTransport rest_transport(std::string_view api_base);
// The same with other time-outs (a test's short total, an upload's long one).
ServiceTransport rest_transport(std::string_view api_base, const quillmere::utils::HttpClientSettings& settings);

}  // namespace kavelo::app
