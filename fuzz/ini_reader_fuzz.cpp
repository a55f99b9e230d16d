// The INI reader on arbitrary bytes, with the recent-files handler and a recording handler. Checks
// what the reader promises its handlers: keys and values arrive trimmed and never span lines, and
// the recent-files list stays within its limit and holds no empty entry.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "model/ini_parser.h"

namespace {

bool Trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  return text.empty() || (kBlank.find(text.front()) == std::string_view::npos &&
                          kBlank.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kMaxRecent = 4;
  std::vector<std::string> recent;
  const orvconfig::IniSectionHandlerMap handlers = {
      {"recent", orvconfig::makeRecentFilesParser(recent, kMaxRecent)},
      {"Other", [](const std::string& key, const std::string& value) {
         ORV_FUZZ_CHECK(Trimmed(key) && Trimmed(value));
         ORV_FUZZ_CHECK(key.find('\n') == std::string::npos);
         ORV_FUZZ_CHECK(value.find('\n') == std::string::npos);
         ORV_FUZZ_CHECK(key.find('=') == std::string::npos);
       }},
  };
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  orvconfig::parseIniStream(in, handlers);

  ORV_FUZZ_CHECK(recent.size() <= kMaxRecent);
  for (const std::string& path : recent) {
    ORV_FUZZ_CHECK(!path.empty() && Trimmed(path));
  }
  return 0;
}
