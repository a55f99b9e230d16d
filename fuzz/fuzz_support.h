#pragma once

// Shared set-up of the fuzz targets: a logger that formats every line and drops it (so the
// formatting code runs but a long run does not flood the terminal), a private scratch directory,
// and a check that aborts with a message, so libFuzzer records the input that broke a property.

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace orvconfig::fuzz {

inline void QuietLogging() {
  auto logger = std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

// A fresh directory under /dev/shm (or the temporary directory), removed at exit.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = std::filesystem::exists("/dev/shm") ? "/dev/shm/orvfuzz-XXXXXX"
                                                             : (std::filesystem::temp_directory_path() / "orvfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

#define ORV_FUZZ_CHECK(condition) \
  do {                            \
    if (!(condition)) ::orvconfig::fuzz::Fail(#condition); \
  } while (false)

}  // namespace orvconfig::fuzz
