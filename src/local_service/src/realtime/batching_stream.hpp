#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_cat.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace kavelo::local_service {

// The connection under a realtime session's websocket stream. Sending one frame per system call made the
// kernel's per-send work the largest cost of a busy board, so while the session's writer says that more
// frames wait (`hold(true)`), a frame's bytes are kept here and reported written; the first write that is
// not held, or that would take the kept bytes past the limit, sends the kept bytes and its own in one
// gathered write. Frames keep their order because the websocket stream issues one write at a time, its own
// control frames included. The writer ends every batch with a write that is not held, so nothing stays
// kept while the writer waits for more to send.
class BatchingStream {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;
  using next_layer_type = boost::beast::tcp_stream;

  BatchingStream(boost::beast::tcp_stream stream, std::size_t max_held_bytes)
      : stream_(std::move(stream)), max_held_(max_held_bytes) {}

  executor_type get_executor() { return stream_.get_executor(); }
  next_layer_type& next_layer() { return stream_; }
  const next_layer_type& next_layer() const { return stream_; }

  // Whether the next frame written may be kept for the one after it.
  void hold(bool more) { hold_ = more; }
  std::size_t held_bytes() const { return held_.size(); }
  // Keeps a whole data frame (final, unmasked: the server's kind), framed here rather than by the websocket
  // stream: the composed write the stream runs per frame costs more than copying the frame. Only between
  // whole messages of the stream (the session's writer waits for each of its writes) and only while no send
  // is in flight, so the kept bytes are never touched under a send. False, with nothing kept, when a send is
  // in flight or the frame would take the kept bytes past the limit; the caller then writes it through the
  // stream. Kept frames go out with the next write that is not held, and never after the stream has closed:
  // the stream refuses writes once it is closed.
  bool keep_frame(bool text, std::string_view payload) {
    if (writing_) return false;
    std::array<char, 10> header{};
    std::size_t header_size = 2;
    const std::uint64_t size = payload.size();
    header[0] = static_cast<char>(0x80 | (text ? 0x1 : 0x2));
    if (size < 126) {
      header[1] = static_cast<char>(size);
    } else if (size <= 0xFFFF) {
      header[1] = 126;
      header_size = 4;
    } else {
      header[1] = 127;
      header_size = 10;
    }
    for (std::size_t at = 2; at < header_size; ++at) {
      header[at] = static_cast<char>((size >> (8 * (header_size - 1 - at))) & 0xFF);
    }
    if (held_.size() + header_size + payload.size() > max_held_) return false;
    held_.append(header.data(), header_size);
    held_.append(payload);
    return true;
  }

  // Gathered writes made so far (each sends at least one frame).
  std::size_t sends() const { return sends_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return stream_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
        WriteOp<Buffers>{this, buffers}, token, stream_);
  }

 private:
  template <class Buffers>
  struct WriteOp {
    BatchingStream* owner;
    Buffers buffers;
    std::size_t size = 0;
    enum class Step { Start, Kept, Passed, Flushed } step = Step::Start;

    template <class Self>
    void operator()(Self& self, boost::system::error_code error = {}, std::size_t written = 0) {
      switch (step) {
        case Step::Start: {
          size = boost::beast::buffer_bytes(buffers);
          if (owner->hold_ && owner->held_.size() + size <= owner->max_held_) {
            const std::size_t at = owner->held_.size();
            owner->held_.resize(at + size);
            boost::asio::buffer_copy(boost::asio::buffer(owner->held_.data() + at, size), buffers);
            step = Step::Kept;
            // Completed as if sent, but never from inside the call that started it.
            boost::asio::post(owner->stream_.get_executor(), std::move(self));
            return;
          }
          ++owner->sends_;
          owner->writing_ = true;
          if (owner->held_.empty()) {
            step = Step::Passed;
            owner->stream_.async_write_some(buffers, std::move(self));
            return;
          }
          step = Step::Flushed;
          // All of it, so that a partial send never splits what was kept from what the caller sees written.
          boost::asio::async_write(owner->stream_,
                                   boost::beast::buffers_cat(boost::asio::buffer(owner->held_), buffers),
                                   std::move(self));
          return;
        }
        case Step::Kept:
          self.complete({}, size);
          return;
        case Step::Passed:
          owner->writing_ = false;
          self.complete(error, written);
          return;
        case Step::Flushed:
          owner->writing_ = false;
          owner->held_.clear();
          self.complete(error, error ? 0 : size);
          return;
      }
    }
  };

  boost::beast::tcp_stream stream_;
  std::string held_;
  std::size_t max_held_;
  std::size_t sends_ = 0;
  bool hold_ = false;
  bool writing_ = false;
};

inline void teardown(boost::beast::role_type role, BatchingStream& stream, boost::system::error_code& error) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), error);
}

template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, BatchingStream& stream, TeardownHandler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace kavelo::local_service
