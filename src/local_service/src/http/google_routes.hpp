#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http/router.hpp"

namespace kavelo::local_service {

class State;

// A stand-in for Google's authorisation and token endpoints, so that the desktop's sign-in can run end
// to end on this machine, and the service's exchange of a Google ID token for its own token. The
// authorisation page answers at once with the redirect to the loopback listener, as a browser would
// follow it for a user already signed in to Google.
class GoogleDouble {
 public:
  // The account the fake Google signs in, and the client it expects; no account: every grant is refused.
  void set_account(std::optional<std::string> user_id, std::string client_id, std::optional<std::string> client_secret);

  struct Grant {
    std::string challenge;
    std::string client_id;
    std::string redirect_uri;
    std::string user_id;
  };

  struct Settings {
    std::optional<std::string> user_id;
    std::string client_id;
    std::optional<std::string> client_secret;
  };
  Settings settings() const;
  std::string issue_code(Grant grant);
  std::optional<Grant> take_code(const std::string& code);
  std::string issue_id_token(std::string user_id);
  std::optional<std::string> user_for_id_token(const std::string& id_token);

 private:
  mutable std::mutex mutex_;
  Settings settings_;
  std::map<std::string, Grant> grants_;
  std::map<std::string, std::string> id_tokens_;
};

// GET /oauth/fake-google/auth, POST /oauth/fake-google/token and POST /oauth/google/exchange.
void add_google_routes(Router& router, State& state, std::shared_ptr<GoogleDouble> google);

}  // namespace kavelo::local_service
