// The connection layer under a realtime session: frames held while more wait go out together, in order,
// and never more than its limit is kept.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "realtime/batching_stream.hpp"

namespace kavelo::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using local_service::BatchingStream;

// A connected loopback pair: the service's end wrapped in the layer, the peer's end plain.
struct LoopbackPair {
  asio::io_context io;
  tcp::socket peer{io};
  std::unique_ptr<BatchingStream> service;

  explicit LoopbackPair(std::size_t max_held) {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    peer.connect(acceptor.local_endpoint());
    service = std::make_unique<BatchingStream>(beast::tcp_stream(acceptor.accept()), max_held);
  }

  // Everything the peer can read until `count` bytes have come.
  std::string peer_reads(std::size_t count) {
    std::string received(count, '\0');
    asio::read(peer, asio::buffer(received));
    return received;
  }
};

std::string piece(int index, std::size_t size) {
  std::string text = "<" + std::to_string(index) + ">";
  text.resize(size, static_cast<char>('a' + index % 26));
  return text;
}

TEST(BatchingStreamTest, HeldWritesStayBoundedAndReachThePeerInOrder) {
  // Pieces of 400 bytes under a limit of 1000: at most two are kept, the third sends them with itself.
  LoopbackPair pair(1000);
  std::string expected;
  std::vector<std::size_t> held_after;
  std::vector<std::size_t> sends_after;
  bool done = false;
  asio::co_spawn(
      pair.io,
      [&]() -> asio::awaitable<void> {
        for (int index = 0; index < 10; ++index) {
          const std::string bytes = piece(index, 400);
          expected += bytes;
          pair.service->hold(index < 9);  // the writer's last piece ends the batch
          const std::size_t written =
              co_await asio::async_write(*pair.service, asio::buffer(bytes), asio::use_awaitable);
          EXPECT_EQ(written, bytes.size());
          held_after.push_back(pair.service->held_bytes());
          sends_after.push_back(pair.service->sends());
        }
        done = true;
      },
      asio::detached);
  pair.io.run();
  ASSERT_TRUE(done);
  for (const std::size_t held : held_after) EXPECT_LE(held, 1000u);
  EXPECT_EQ(held_after.back(), 0u) << "the last write of a batch keeps nothing back";
  // Kept, kept, sent with the third: three pieces per send, the last batch with the unheld tenth.
  EXPECT_EQ(sends_after, (std::vector<std::size_t>{0, 0, 1, 1, 1, 2, 2, 2, 3, 4}));
  EXPECT_EQ(pair.peer_reads(expected.size()), expected);
}

TEST(BatchingStreamTest, AWebsocketStreamOnTheLayerSendsAQueuedBatchInOneWriteAndInOrder) {
  LoopbackPair pair(64 * 1024);
  websocket::stream<BatchingStream> server(std::move(*pair.service));
  websocket::stream<tcp::socket> client(std::move(pair.peer));
  constexpr int frames = 50;
  std::size_t sends_before = 0;
  std::size_t sends_after = 0;
  asio::co_spawn(
      pair.io,
      [&]() -> asio::awaitable<void> {
        co_await server.async_accept(asio::use_awaitable);
        sends_before = server.next_layer().sends();
        for (int index = 0; index < frames; ++index) {
          server.next_layer().hold(index + 1 < frames);
          co_await server.async_write(asio::buffer(piece(index, 300)), asio::use_awaitable);
        }
        server.next_layer().hold(false);
        sends_after = server.next_layer().sends();
      },
      asio::detached);
  std::thread service_thread;
  std::vector<std::string> received;
  {
    // The peer's handshake and reads are blocking, so the service's end runs on its own thread.
    service_thread = std::thread([&] { pair.io.run(); });
    client.handshake("127.0.0.1", "/");
    for (int index = 0; index < frames; ++index) {
      beast::flat_buffer buffer;
      client.read(buffer);
      received.push_back(beast::buffers_to_string(buffer.data()));
    }
    service_thread.join();
  }
  ASSERT_EQ(received.size(), static_cast<std::size_t>(frames));
  for (int index = 0; index < frames; ++index) EXPECT_EQ(received[index], piece(index, 300)) << index;
  EXPECT_EQ(sends_after - sends_before, 1u) << "50 queued frames of 300 bytes fit one send";
}

}  // namespace
}  // namespace kavelo::testing
