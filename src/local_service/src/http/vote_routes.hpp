#pragma once

#include "http/api_support.hpp"

// The board's vote (state/voting.hpp): read, started, ended, answered, voted in and finished.
namespace kavelo::local_service::api {

// The vote as the asking user is shown it.
HttpResponse get_voting(const ApiContext& context, const HttpRequest& request);

// A new vote replaces the one before, counts and all; it ends `minutes` after it started.
HttpResponse start_voting(const ApiContext& context, const HttpRequest& request);

// The vote ends at once; ending an ended vote changes nothing.
HttpResponse end_voting(const ApiContext& context, const HttpRequest& request);
HttpResponse finish_voting(const ApiContext& context, const HttpRequest& request);

// One vote of the user for a candidate of the running vote, while the user has votes left.
HttpResponse cast_vote(const ApiContext& context, const HttpRequest& request);

// The user's answer to the running vote: one "participants" entry per user, replaced by a later answer.
HttpResponse voting_participation(const ApiContext& context, const HttpRequest& request);

}  // namespace kavelo::local_service::api
