#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "quillmere/utils/log.hpp"

namespace kavelo::testing {

// Collects "LEVEL target: message" lines of every record that passes the filter while it lives.
class LogCapture {
 public:
  explicit LogCapture(const std::string& filter = "trace");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // Messages only, without level and target.
  std::vector<std::string> messages() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace kavelo::testing
