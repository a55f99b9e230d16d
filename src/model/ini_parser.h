#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

// A small line-oriented INI reader. Each "[section]" selects the handler registered for that
// section name (compared without regard to ASCII letter case); every "key = value" line of the
// section is handed to it, key and value trimmed of spaces, tabs, CR and LF. Lines before the
// first section, lines of sections without a handler, comment lines (first character '#' or ';')
// and lines without '=' are skipped. There are no escapes, quotes, continuation lines or inline
// comments. Malformed input is never reported.
//
// The functions keep no state of their own; they are as thread-safe as the handlers they call.

namespace orvconfig {

// Receives (key, value) of one line of its section.
using IniKeyValueHandler = std::function<void(const std::string& key, const std::string& value)>;

// Section name to handler. When several names differ only in letter case, the first in map order
// wins.
using IniSectionHandlerMap = std::map<std::string, IniKeyValueHandler>;

// Reads `in` to its end, calling the handlers as described above.
void parseIniStream(std::istream& in, const IniSectionHandlerMap& handlers);

// Runs parseIniStream on the file at `path`. A file that cannot be opened is treated as empty.
void parseIniFile(const std::filesystem::path& path, const IniSectionHandlerMap& handlers);

// Handler for the recent-files section: a key equal to "FILE" (ASCII letter case ignored) with a
// non-empty value appends the value to `out` while `out` holds fewer than `max` entries; every
// other line is dropped. Duplicates are kept. The handler refers to `out`, which must outlive it.
IniKeyValueHandler makeRecentFilesParser(std::vector<std::string>& out, std::size_t max);

}  // namespace orvconfig
