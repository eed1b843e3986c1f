#pragma once

#include "http/api_support.hpp"

// Projects and their labels: the owner's list and changes, and each project's statuses and tags.
namespace kavelo::local_service::api {

HttpResponse list_projects(const ApiContext& context, const HttpRequest& request);
HttpResponse post_project(const ApiContext& context, const HttpRequest& request);
HttpResponse patch_project(const ApiContext& context, const HttpRequest& request);
HttpResponse delete_project(const ApiContext& context, const HttpRequest& request);
HttpResponse favorite_project(const ApiContext& context, const HttpRequest& request);

// A project's statuses or tags: "label" must be a non-empty text and "color" a text; a change names
// either or both.
HttpResponse list_project_labels(const ApiContext& context, const HttpRequest& request, bool statuses);
HttpResponse post_project_label(const ApiContext& context, const HttpRequest& request, bool statuses);
HttpResponse patch_project_label(const ApiContext& context, const HttpRequest& request, bool statuses);
HttpResponse delete_project_label(const ApiContext& context, const HttpRequest& request, bool statuses);

}  // namespace kavelo::local_service::api
