#pragma once

#include "http/api_support.hpp"

// Boards: the list, one board's record, title and saved view, its removal, favourite mark, archives and
// image exports.
namespace kavelo::local_service::api {

HttpResponse list_boards(const ApiContext& context, const HttpRequest& request);
HttpResponse post_board(const ApiContext& context, const HttpRequest& request);
HttpResponse get_board(const ApiContext& context, const HttpRequest& request);
HttpResponse patch_board(const ApiContext& context, const HttpRequest& request);
HttpResponse get_view(const ApiContext& context, const HttpRequest& request);
HttpResponse post_view(const ApiContext& context, const HttpRequest& request);
HttpResponse delete_board(const ApiContext& context, const HttpRequest& request);
HttpResponse favorite_board(const ApiContext& context, const HttpRequest& request);
HttpResponse export_board(const ApiContext& context, const HttpRequest& request);

// Exactly two parts, "project_id" and then the file "file"; the archive is one of our exports.
HttpResponse import_board(const ApiContext& context, const HttpRequest& request);

// The double renders nothing: an export is a small document naming the board and the format asked for,
// enough for a client to write and a test to recognise.
HttpResponse export_image(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
