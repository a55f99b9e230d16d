/*
 * Reads INI text line by line and dispatches it. parseIniStream trims each line, skips comments,
 * and lets a bracketed header choose the current handler through a case-insensitive linear search.
 * Every later line with an '=' is split at its first '=' and sent to that handler. parseIniFile
 * only opens the file for it, and makeRecentFilesParser builds one ready-made handler.
 */
#include "model/ini_parser.h"

#include <fstream>
#include <string_view>

namespace orvconfig {
namespace {

constexpr std::string_view kBlank = " \t\r\n";

// A line of blanks only gives an empty string, which the caller then skips; otherwise the kept
// length is last - first + 1, so " a b " gives "a b".
std::string trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlank);
  return std::string(text.substr(first, last - first + 1));
}

// Only the 26 ASCII letters change and no locale is consulted, so UTF-8 bytes pass through
// untouched.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Walks the map in its key order and returns the first case-insensitive match, which is how "ABC"
// wins over "abc".
const IniKeyValueHandler* FindSectionHandler(const IniSectionHandlerMap& handlers,
                                             std::string_view name) {
  for (const auto& [section, handler] : handlers) {
    if (EqualsIgnoringAsciiCase(section, name)) return &handler;
  }
  return nullptr;
}

}  // namespace

void parseIniStream(std::istream& in, const IniSectionHandlerMap& handlers) {
  const IniKeyValueHandler* current = nullptr;
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string line = trim(raw);
    // Tested after trimming, so an indented '#' line is a comment, and so is ";[recent]".
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // With no ']' the rest of the line is the name, so "[recent" selects "recent"; otherwise the
      // length close - 1 stops before ']', so "[ab] x" gives "ab".
      const std::string_view inside = std::string_view(line).substr(
          1, close == std::string::npos ? std::string::npos : close - 1);
      // An unknown or empty name sets current to null, so the lines after it are dropped until the
      // next known header.
      current = FindSectionHandler(handlers, trim(inside));
      continue;
    }

    // Calling an empty std::function would throw std::bad_function_call; an empty handler is
    // treated like no handler.
    if (current == nullptr || !*current) continue;
    const std::size_t equals = line.find('=');
    // Only the first '=' splits the line, so "FILE=/a=b" gives key "FILE" and value "/a=b".
    if (equals == std::string::npos) continue;
    (*current)(trim(std::string_view(line).substr(0, equals)),
               trim(std::string_view(line).substr(equals + 1)));
  }
}

void parseIniFile(const std::filesystem::path& path, const IniSectionHandlerMap& handlers) {
  std::ifstream in(path);
  if (!in.is_open()) return;
  parseIniStream(in, handlers);
}

IniKeyValueHandler makeRecentFilesParser(std::vector<std::string>& out, std::size_t max) {
  // Captures out by reference and max by value.
  return [&out, max](const std::string& key, const std::string& value) {
    std::string upper = key;
    for (char& c : upper) c = AsciiUpper(c);
    // Checking the size before the push keeps out at no more than max entries; with max 0 nothing
    // is added.
    if (upper == "FILE" && !value.empty() && out.size() < max) out.push_back(value);
  };
}

}  // namespace orvconfig
