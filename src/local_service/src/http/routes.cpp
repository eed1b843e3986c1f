/*
 * Builds the API's routing table, tying each method and path pattern to its access level and
 * handler. The handlers are plain functions that take an ApiContext, so small lambdas wrap them
 * into the one-argument form that Router stores, sharing one copy of the context. The router takes
 * the first fit, which makes the order of the add calls part of the behaviour. Upload routes come
 * from the api::upload_segments table, which is_upload_segment also consults, so a segment added
 * there gets its route and is recognised at once.
 */
#include "http/routes.hpp"

#include <memory>

#include "http/board_routes.hpp"
#include "http/event_routes.hpp"
#include "http/favicon_route.hpp"
#include "http/member_routes.hpp"
#include "http/project_routes.hpp"
#include "http/support_routes.hpp"
#include "http/upload_routes.hpp"
#include "http/user_routes.hpp"
#include "http/vote_routes.hpp"

namespace kavelo::local_service {

// Compares exactly, upper and lower case included, so it expects the bare decoded segment without
// slashes.
bool is_upload_segment(std::string_view segment) {
  for (const auto& upload : api::upload_segments) {
    if (upload.segment == segment) return true;
  }
  return false;
}

void add_api_routes(Router& router, const ApiContext& context) {
  // The handlers run long after this call returns, so they share ownership of a copy instead of
  // keeping a reference to the argument. Anything that copy refers to must still live as long as
  // the router.
  auto shared = std::make_shared<const ApiContext>(context);
  // The returned lambda captures the shared pointer and the function pointer by value, because
  // bind itself is gone when requests arrive.
  auto bind = [shared](HttpResponse (*handler)(const ApiContext&, const HttpRequest&)) {
    return [shared, handler](const HttpRequest& request) { return handler(*shared, request); };
  };
  router.add({"POST", "/login", Access::Public, bind(api::login)});
  router.add({"GET", "/me", Access::SignedIn, bind(api::me)});
  router.add({"GET", "/users/current/preferences", Access::SignedIn, bind(api::get_preferences)});
  router.add({"PATCH", "/users/current/preferences", Access::SignedIn, bind(api::patch_preferences)});
  router.add({"PATCH", "/users/{id}", Access::SignedIn, bind(api::patch_user)});
  router.add({"POST", "/users/current/change-password", Access::SignedIn, bind(api::change_password)});
  router.add({"POST", "/users/{id}/profile-picture", Access::SignedIn, bind(api::post_profile_picture)});
  router.add({"POST", "/support/reports", Access::SignedIn, bind(api::post_support_report)});
  router.add({"GET", "/files/download", Access::Public, bind(api::download)});
  // Public, as every asset fetch is (they carry no token).
  router.add({"GET", "/link/favicon", Access::Public, [dir = context.favicon_dir](const HttpRequest& request) {
                return serve_favicon(dir, request.query_value("url"));
              }});
  // The same handler as above, with the key in the path. Object keys contain slashes and {key}
  // matches a single segment, so the slashes must arrive as %2F; the path is split before it is
  // decoded, and the key reaches the handler whole.
  router.add({"GET", "/files/download/{key}", Access::Public, bind(api::download)});
  // Public because the handler checks a signature of its own. A parameter takes the whole segment,
  // so {page} holds "3.svg", not "3".
  router.add({"GET", "/docs/{doc}/pages/{page}", Access::Public, bind(api::document_page)});
  // Before "/boards/{id}", which would take "all" for an id.
  router.add({"GET", "/boards/all", Access::SignedIn, bind(api::list_boards)});
  router.add({"POST", "/boards", Access::SignedIn, bind(api::post_board)});
  // Its place in the order is free: "/boards/{id}" would fit this path too, but has no POST route.
  router.add({"POST", "/boards/import", Access::SignedIn, bind(api::import_board)});
  router.add({"GET", "/projects", Access::SignedIn, bind(api::list_projects)});
  router.add({"POST", "/projects", Access::SignedIn, bind(api::post_project)});
  router.add({"PATCH", "/projects/{id}", Access::SignedIn, bind(api::patch_project)});
  router.add({"DELETE", "/projects/{id}", Access::SignedIn, bind(api::delete_project)});
  router.add({"POST", "/projects/{id}/favorite", Access::SignedIn, bind(api::favorite_project)});
  // A project's statuses and tags: one set of handlers, told which list they serve.
  auto bind_labels = [shared](HttpResponse (*handler)(const ApiContext&, const HttpRequest&, bool), bool statuses) {
    // Captures statuses by value, so each route remembers which of the two lists it serves.
    return [shared, handler, statuses](const HttpRequest& request) { return handler(*shared, request, statuses); };
  };
  // Two rounds of four routes. The names in braces must stay "id" and "option", since the label
  // handlers look them up under those names.
  for (const bool statuses : {true, false}) {
    const std::string collection = statuses ? "/projects/{id}/statuses" : "/projects/{id}/tags";
    const std::string one = collection + "/{option}";
    router.add({"GET", collection, Access::SignedIn, bind_labels(api::list_project_labels, statuses)});
    router.add({"POST", collection, Access::SignedIn, bind_labels(api::post_project_label, statuses)});
    router.add({"PATCH", one, Access::SignedIn, bind_labels(api::patch_project_label, statuses)});
    router.add({"DELETE", one, Access::SignedIn, bind_labels(api::delete_project_label, statuses)});
  }
  // May follow PATCH "/users/{id}", whose pattern fits this path as well, because the router
  // passes over a route with another method.
  router.add({"GET", "/users/search", Access::SignedIn, bind(api::search_users)});
  router.add({"DELETE", "/boards/{id}", Access::SignedIn, bind(api::delete_board)});
  router.add({"POST", "/boards/{id}/favorite", Access::SignedIn, bind(api::favorite_board)});
  router.add({"GET", "/boards/{id}/export", Access::SignedIn, bind(api::export_board)});
  router.add({"DELETE", "/boards/{id}/members", Access::SignedIn, bind(api::delete_member)});
  router.add({"GET", "/boards/{id}/embed", Access::SignedIn, bind(api::get_embed)});
  router.add({"POST", "/boards/{id}/embed", Access::SignedIn, bind(api::post_embed)});
  router.add({"DELETE", "/boards/{id}/embed", Access::SignedIn, bind(api::delete_embed)});
  router.add({"GET", "/boards/{id}", Access::SignedIn, bind(api::get_board)});
  router.add({"PATCH", "/boards/{id}", Access::SignedIn, bind(api::patch_board)});
  router.add({"GET", "/boards/{id}/view", Access::SignedIn, bind(api::get_view)});
  router.add({"POST", "/boards/{id}/view", Access::SignedIn, bind(api::post_view)});
  router.add({"GET", "/boards/{id}/members", Access::SignedIn, bind(api::get_members)});
  router.add({"POST", "/boards/{id}/members", Access::SignedIn, bind(api::post_member)});
  router.add({"GET", "/boards/{id}/voting", Access::SignedIn, bind(api::get_voting)});
  router.add({"POST", "/boards/{id}/voting", Access::SignedIn, bind(api::start_voting)});
  router.add({"POST", "/boards/{id}/voting/end", Access::SignedIn, bind(api::end_voting)});
  router.add({"POST", "/boards/{id}/voting/finish", Access::SignedIn, bind(api::finish_voting)});
  router.add({"POST", "/boards/{id}/voting/vote", Access::SignedIn, bind(api::cast_vote)});
  router.add({"POST", "/boards/{id}/voting/participation", Access::SignedIn, bind(api::voting_participation)});
  // Four segments, so it cannot be confused with "/boards/{id}/export", which has three.
  router.add({"GET", "/boards/{id}/export/image", Access::SignedIn, bind(api::export_image)});
  router.add({"GET", "/boards/{id}/events", Access::SignedIn, bind(api::events)});
  router.add({"GET", "/boards/{id}/files/presign", Access::SignedIn, bind(api::presign)});
  router.add({"GET", "/boards/{id}/ws", Access::SignedIn, bind(api::realtime)});
  router.add({"GET", "/boards/{id}/snapshots/latest", Access::SignedIn, bind(api::latest_snapshot)});
  // These come last, so a segment named like an earlier POST route on a board, such as "favorite"
  // or "members", would never reach its upload handler. The lambda refers to the table's own
  // element, not to a loop copy, so the reference stays valid after the loop.
  for (const auto& segment : api::upload_segments) {
    router.add({"POST", "/boards/{id}/" + std::string(segment.segment), Access::SignedIn,
                [shared, &segment](const HttpRequest& request) { return api::upload(*shared, request, segment); }});
  }
}

}  // namespace kavelo::local_service
