#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "http/router.hpp"

namespace quillmere::utils {
class Clock;
}

namespace kavelo::local_service {

class LoginThrottle;
class State;

struct ApiContext {
  State& state;
  const quillmere::utils::Clock& clock;
  std::string api_base;  // absolute, for the URLs the service hands out
  LoginThrottle& throttle;
  std::optional<std::filesystem::path> favicon_dir;  // none: no favicon is cached
  // Called with the board after its vote changed (on the handler's thread), so that every session of the
  // board is shown the new state and the vote's end is timed; may be empty.
  std::function<void(const std::string& board_id)> voting_changed;
};

// Fills the routing table of the API. Routes that other parts of the system need join this one table.
void add_api_routes(Router& router, const ApiContext& context);

// The upload segments ("images", "pdf", ...): their bodies get the upload size limit.
bool is_upload_segment(std::string_view segment);

}  // namespace kavelo::local_service
