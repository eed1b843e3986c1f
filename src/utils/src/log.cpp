/*
 * Routes records from named loggers through one shared sink chain: each logger writes to a
 * PatternSink, which passes matching records to a distributing sink that feeds stderr and whatever
 * sinks were added. A single LogState, built on first use, holds the chain, the current filter and
 * the logger registry. Its mutex guards filter and registry, while the sinks do their own locking.
 * Loggers can be requested before init_logging, because set_log_filter also updates the ones that
 * already exist.
 */
#include "quillmere/utils/log.hpp"

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <unistd.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include "quillmere/utils/env.hpp"

namespace quillmere::utils {
namespace {

// Drops records whose message does not match the filter's expression, then hands the rest on.
class PatternSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit PatternSink(std::shared_ptr<spdlog::sinks::dist_sink_mt> next) : next_(std::move(next)) {}

  void set_pattern_filter(std::optional<std::regex> pattern) {
    // This is the mutex that base_sink holds while it calls sink_it_, so the expression cannot be
    // replaced in the middle of a search.
    std::lock_guard lock(mutex_);
    pattern_ = std::move(pattern);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (pattern_) {
      const std::string_view payload(msg.payload.data(), msg.payload.size());
      // A search, not a full match: the expression may match anywhere in the message text.
      if (!std::regex_search(payload.begin(), payload.end(), *pattern_)) return;
    }
    next_->log(msg);
  }
  void flush_() override { next_->flush(); }

 private:
  std::shared_ptr<spdlog::sinks::dist_sink_mt> next_;
  std::optional<std::regex> pattern_;
};

struct LogState {
  std::mutex mutex;
  LogFilter filter;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> destinations = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<spdlog::sinks::ansicolor_stderr_sink_mt> stderr_sink =
      std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(spdlog::color_mode::automatic);
  // Built from destinations, which must therefore stay declared above it.
  std::shared_ptr<PatternSink> front = std::make_shared<PatternSink>(destinations);
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;

  LogState() {
    destinations->add_sink(stderr_sink);
    // Set on stderr alone, so added sinks keep their own format. UTC is what makes the literal Z
    // true; the level is padded to five characters, "info" becoming "info ".
    stderr_sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n] %v", spdlog::pattern_time_type::utc));
  }
};

LogState& state() {
  static LogState instance;
  return instance;
}

std::optional<std::regex> compile_pattern(const LogFilter& filter) {
  if (!filter.message_pattern) return std::nullopt;
  try {
    return std::regex(*filter.message_pattern);
  } catch (const std::regex_error&) {
    // An unusable expression filters nothing rather than silencing every record.
    return std::nullopt;
  }
}

}  // namespace

void set_log_filter(const LogFilter& filter) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.filter = filter;
  s.front->set_pattern_filter(compile_pattern(filter));
  // Existing loggers are updated here and later ones read s.filter on creation, both under
  // s.mutex, so no logger keeps an outdated level.
  for (auto& [name, logger] : s.loggers) logger->set_level(filter.level_for(name));
}

void init_logging() {
  const auto style = parse_log_style(env_var("KAVELO_LOG_STYLE").value_or("auto"));
  auto& s = state();
  switch (style) {
    case LogStyle::Always: s.stderr_sink->set_color_mode(spdlog::color_mode::always); break;
    case LogStyle::Never: s.stderr_sink->set_color_mode(spdlog::color_mode::never); break;
    case LogStyle::Auto: s.stderr_sink->set_color_mode(spdlog::color_mode::automatic); break;
  }
  set_log_filter(parse_log_filter(env_var("KAVELO_LOG").value_or("")));
}

spdlog::logger& logger(std::string_view target) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (const auto found = s.loggers.find(target); found != s.loggers.end()) return *found->second;
  auto made = std::make_shared<spdlog::logger>(std::string(target), s.front);
  made->set_level(s.filter.level_for(target));
  made->flush_on(spdlog::level::warn);
  auto& stored = s.loggers.emplace(std::string(target), std::move(made)).first->second;
  return *stored;
}

// New sinks sit behind the PatternSink, so they receive only records that passed both level and
// pattern.
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink) { state().destinations->add_sink(std::move(sink)); }

void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { state().destinations->remove_sink(sink); }

}  // namespace quillmere::utils
