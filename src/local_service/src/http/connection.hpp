#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "http/message.hpp"
#include "http/router.hpp"
#include "kavelo/local_service/service.hpp"

namespace kavelo::local_service {

// Keeps a socket in the set that drop_connections closes, for as long as it lives.
class SocketRegistration {
 public:
  SocketRegistration(Service::Impl& impl, boost::asio::ip::tcp::socket& socket);
  ~SocketRegistration();
  SocketRegistration(const SocketRegistration&) = delete;
  SocketRegistration& operator=(const SocketRegistration&) = delete;

 private:
  Service::Impl& impl_;
  boost::asio::ip::tcp::socket* socket_;
};

// Checks the route's access, then runs its handler.
HttpResponse handle_request(Service::Impl& impl, HttpRequest& request, const Route& route);

// Takes over a connection whose request asks for the WebSocket upgrade.
boost::asio::awaitable<void> serve_upgrade(Service::Impl& impl, boost::beast::tcp_stream stream,
                                           boost::beast::http::request<boost::beast::http::string_body> request,
                                           RecordedRequest recorded);

}  // namespace kavelo::local_service
