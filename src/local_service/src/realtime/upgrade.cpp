/*
 * Answers each request handed to it with an empty 404 that ends the connection; neither the
 * service nor the recorded request is used.
 */
#include "http/connection.hpp"
#include "service_impl.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>

namespace kavelo::local_service {

boost::asio::awaitable<void> serve_upgrade(Service::Impl&, boost::beast::tcp_stream stream,
                                           boost::beast::http::request<boost::beast::http::string_body> request,
                                           RecordedRequest) {
  namespace http = boost::beast::http;
  http::response<http::string_body> response{http::status::not_found, request.version()};
  response.keep_alive(false);
  response.prepare_payload();
  // A failed write comes back as an ignored tuple, so a vanished client throws nothing here.
  co_await http::async_write(stream, response, boost::asio::as_tuple(boost::asio::use_awaitable));
}

}  // namespace kavelo::local_service
