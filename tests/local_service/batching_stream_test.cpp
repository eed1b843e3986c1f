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

// Frames the layer frames itself and frames the websocket stream writes, mixed in one batch: the peer's
// websocket stream reads each as a whole message, in order, whatever the size class of its length.
TEST(BatchingStreamTest, KeptFramesAndStreamWrittenFramesReachThePeerAsMessagesInOrderInOneSend) {
  LoopbackPair pair(512 * 1024);
  websocket::stream<BatchingStream> server(std::move(*pair.service));
  websocket::stream<tcp::socket> client(std::move(pair.peer));
  client.read_message_max(1024 * 1024);
  struct Frame {
    std::size_t size;
    bool text;
    bool kept;  // framed by the layer, else written through the stream while held
  };
  const std::vector<Frame> frames = {{5, true, true},       {125, true, true},     {126, false, true},
                                     {300, true, false},    {65535, true, true},   {65536, false, true},
                                     {70000, true, true},   {40, true, false},     {1, false, true},
                                     {200, true, false}};  // the last one ends the batch
  std::size_t sends_before = 0;
  std::size_t sends_after = 0;
  std::vector<bool> keep_results;
  asio::co_spawn(
      pair.io,
      [&]() -> asio::awaitable<void> {
        co_await server.async_accept(asio::use_awaitable);
        sends_before = server.next_layer().sends();
        for (std::size_t index = 0; index < frames.size(); ++index) {
          const std::string bytes = piece(static_cast<int>(index), frames[index].size);
          const bool last = index + 1 == frames.size();
          if (frames[index].kept && !last) {
            keep_results.push_back(server.next_layer().keep_frame(frames[index].text, bytes));
            continue;
          }
          server.next_layer().hold(!last);
          server.text(frames[index].text);
          co_await server.async_write(asio::buffer(bytes), asio::use_awaitable);
        }
        server.next_layer().hold(false);
        sends_after = server.next_layer().sends();
      },
      asio::detached);
  // The peer's handshake and reads block, so the service's end runs on its own thread.
  std::thread service_thread([&] { pair.io.run(); });
  client.handshake("127.0.0.1", "/");
  std::vector<std::pair<std::string, bool>> received;
  for (std::size_t index = 0; index < frames.size(); ++index) {
    beast::flat_buffer buffer;
    client.read(buffer);
    received.emplace_back(beast::buffers_to_string(buffer.data()), client.got_text());
  }
  service_thread.join();
  for (const bool kept : keep_results) EXPECT_TRUE(kept);
  ASSERT_EQ(received.size(), frames.size());
  for (std::size_t index = 0; index < frames.size(); ++index) {
    EXPECT_EQ(received[index].first, piece(static_cast<int>(index), frames[index].size)) << index;
    EXPECT_EQ(received[index].second, frames[index].text) << index;
  }
  EXPECT_EQ(sends_after - sends_before, 1u) << "the whole batch fits one send";
}

TEST(BatchingStreamTest, AFrameThatWouldPassTheLimitIsNotKept) {
  LoopbackPair pair(1000);
  EXPECT_TRUE(pair.service->keep_frame(true, std::string(600, 'x')));
  EXPECT_FALSE(pair.service->keep_frame(true, std::string(600, 'y')));
  EXPECT_EQ(pair.service->held_bytes(), 4u + 600u) << "a refused frame leaves what was kept as it was";
}

}  // namespace
}  // namespace kavelo::testing
