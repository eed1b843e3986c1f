#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "quillmere/client/rest/rest_client.hpp"

namespace quillmere::client {

// Signs in on a client of its own and returns the service token: the client's build failure, login's
// failure, or "Сервер не вернул токен" when the login succeeded without a token. The password is neither
// kept nor logged.
boost::asio::awaitable<std::expected<std::string, std::string>> sign_in_with_password(std::string api_base,
                                                                                       std::string email,
                                                                                       std::string password);

// The bytes behind a URL (a relative one is joined to the asset base) through the shared cached fetch;
// empty when the fetch failed (the fetch has logged why).
boost::asio::awaitable<std::vector<std::uint8_t>> fetch_url_bytes(std::string url);

// The key with its download URL or the presign failure; one failing key does not stop the others.
using PresignedKey = std::pair<std::string, std::expected<std::string, std::string>>;
boost::asio::awaitable<PresignedKey> presign_object_key(RestClient client, std::string board_id, std::string object_key);

}  // namespace quillmere::client
