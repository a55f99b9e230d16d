#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orvconfig {

// The per-user preferences: the list of recently opened or saved configuration files, most
// recent first, kept in "orv_config.ini" in the configuration directory:
//
//   [recent]
//   FILE=<path>      one line per entry, most recent first
//   <empty line>
//
// An empty list is stored as an empty file. Paths are stored byte for byte, unquoted.
//
// Thread-safe: every public operation holds mutex_ for its whole run. The mutex is not
// recursive; operations that save call the internal SaveLocked with it held.
//
// Failures to read or write the file are not reported to callers: the in-memory list stays as it
// is, and a failed save is logged as a warning. Saving replaces the file atomically, so a failed
// save leaves the previous file whole.
class Preferences {
 public:
  // The program's one instance, created on first use over DefaultConfigDir(). Creation reads the
  // file.
  static Preferences& GetInstance();

  // The per-user configuration directory: "orvconfig" under the platform's per-user base
  // directory.
  static std::filesystem::path DefaultConfigDir();

  // An instance working on `configDir` instead of the per-user directory, for tests and tools.
  // Reads the file with the default limit of 10 entries.
  explicit Preferences(std::filesystem::path configDir);

  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  std::filesystem::path GetConfigDir() const;
  // GetConfigDir() / "orv_config.ini".
  std::filesystem::path GetPreferencesPath() const;

  // Replaces the list with the file's entries, at most the current limit of them. A missing or
  // unreadable file gives an empty list. Does not write the file.
  void LoadPreferences();

  // Writes the whole list to the file, creating the directory when needed.
  void SavePreferences() const;

  // A copy of the list, most recent first.
  std::vector<std::string> getRecentFiles() const;

  // Moves `path` to the front, removing every entry byte-for-byte equal to it, drops entries
  // beyond the limit and saves. An empty path changes nothing and writes nothing.
  void putRecentFile(const std::string& path);

  // Sets the limit. When the list is longer, it is cut to `max` entries and saved; otherwise
  // nothing else changes and the file is not touched.
  void setMaxRecentFiles(std::size_t max);

 private:
  static constexpr std::uint64_t kDefaultMaxRecentFiles = 10;

  // Writes the file. REQUIRES: mutex_ held.
  void SaveLocked() const;

  // Constant after construction.
  const std::filesystem::path config_dir_;

  mutable std::mutex mutex_;
  // State below is protected by mutex_.
  std::vector<std::string> recent_files_;
  std::uint64_t max_recent_files_ = kDefaultMaxRecentFiles;
};

}  // namespace orvconfig
