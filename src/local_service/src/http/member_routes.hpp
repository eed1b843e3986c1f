#pragma once

#include "http/api_support.hpp"

// A board's members and what it shares: members added, listed and removed, and the embed token.
namespace kavelo::local_service::api {

HttpResponse get_members(const ApiContext& context, const HttpRequest& request);
HttpResponse post_member(const ApiContext& context, const HttpRequest& request);
HttpResponse delete_member(const ApiContext& context, const HttpRequest& request);
HttpResponse get_embed(const ApiContext& context, const HttpRequest& request);
HttpResponse post_embed(const ApiContext& context, const HttpRequest& request);
HttpResponse delete_embed(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
