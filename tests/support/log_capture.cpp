/*
 * Gathers log records in memory so that a test can read back what was logged. Construction sets
 * the process's log filter and then adds the sink; destruction removes the sink and leaves a
 * default-constructed filter in force, whatever was set before. Both readers return copies.
 */
#include "support/log_capture.hpp"

#include <fmt/format.h>

namespace kavelo::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 protected:
  // The spdlog base class calls this with mutex_ already held, so it must not lock again; lines()
  // and messages() take the same mutex. A record "ready" from logger "net" at info level is stored
  // as "info net: ready" and as "ready".
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string payload(msg.payload.data(), msg.payload.size());
    const auto level = spdlog::level::to_string_view(msg.level);
    lines_.push_back(fmt::format("{} {}: {}", std::string_view(level.data(), level.size()),
                                 std::string_view(msg.logger_name.data(), msg.logger_name.size()), payload));
    messages_.push_back(payload);
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> messages_;
};

LogCapture::LogCapture(const std::string& filter) : sink_(std::make_shared<Sink>()) {
  quillmere::utils::set_log_filter(quillmere::utils::parse_log_filter(filter));
  quillmere::utils::add_log_sink(sink_);
}

LogCapture::~LogCapture() {
  quillmere::utils::remove_log_sink(sink_);
  quillmere::utils::set_log_filter(quillmere::utils::LogFilter{});
}

std::vector<std::string> LogCapture::lines() const { return sink_->lines(); }
std::vector<std::string> LogCapture::messages() const { return sink_->messages(); }

}  // namespace kavelo::testing
