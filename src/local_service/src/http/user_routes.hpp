#pragma once

#include "http/api_support.hpp"

// Users and their sessions: logging in, the signed-in user, their account, their colour lists and the
// directory.
namespace kavelo::local_service::api {

HttpResponse login(const ApiContext& context, const HttpRequest& request);
HttpResponse me(const ApiContext& context, const HttpRequest& request);
HttpResponse get_preferences(const ApiContext& context, const HttpRequest& request);
HttpResponse patch_preferences(const ApiContext& context, const HttpRequest& request);
HttpResponse patch_user(const ApiContext& context, const HttpRequest& request);
HttpResponse post_profile_picture(const ApiContext& context, const HttpRequest& request);
HttpResponse change_password(const ApiContext& context, const HttpRequest& request);
HttpResponse search_users(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
