#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "quillmere/utils/log_filter.hpp"

namespace quillmere::utils {

// Reads the filter from KAVELO_LOG and the colour style from KAVELO_LOG_STYLE and applies them to every
// logger, present and future. Without a filter only errors are written. Records go to standard error.
void init_logging();

// Replaces the filter of every logger (tests use it to see debug records).
void set_log_filter(const LogFilter& filter);

// The logger of a target (a module path such as "quillmere_utils::net"), made on first use.
spdlog::logger& logger(std::string_view target);

// Extra destinations for every record that passes the filter (tests capture log lines this way).
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace quillmere::utils
