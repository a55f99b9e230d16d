/*
 * Keeps the recently used file list in memory and mirrors it to an INI file in a configuration
 * directory. Construction loads the file. Each change that alters the list, putRecentFile or a
 * shrinking setMaxRecentFiles, rewrites the whole file through SaveLocked while still holding
 * mutex_, so saves happen in the same order as changes. Reading never writes, and read or write
 * failures are only logged.
 */
#include "model/preferences.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "model/ini_parser.h"
#include "platform/atomic_file.h"
#include "platform/user_dirs.h"

namespace orvconfig {
namespace {

constexpr const char* kPreferencesFileName = "orv_config.ini";
constexpr const char* kRecentSection = "recent";

}  // namespace

Preferences& Preferences::GetInstance() {
  // Function-local static: the language makes its first-call construction thread-safe, and the
  // file is read at that moment.
  static Preferences instance(DefaultConfigDir());
  return instance;
}

std::filesystem::path Preferences::DefaultConfigDir() {
  return platform::UserConfigDir() / "orvconfig";
}

Preferences::Preferences(std::filesystem::path configDir) : config_dir_(std::move(configDir)) {
  LoadPreferences();
}

std::filesystem::path Preferences::GetConfigDir() const { return config_dir_; }

std::filesystem::path Preferences::GetPreferencesPath() const {
  return config_dir_ / kPreferencesFileName;
}

void Preferences::LoadPreferences() {
  std::lock_guard<std::mutex> lock(mutex_);
  recent_files_.clear();
  const IniSectionHandlerMap handlers = {
      {kRecentSection, makeRecentFilesParser(recent_files_, max_recent_files_)}};
  parseIniFile(GetPreferencesPath(), handlers);
  // The limit is enforced here too, so a file with 12 entries yields only the first 10 under the
  // default limit.
  if (recent_files_.size() > max_recent_files_) recent_files_.resize(max_recent_files_);
}

void Preferences::SavePreferences() const {
  std::lock_guard<std::mutex> lock(mutex_);
  SaveLocked();
}

void Preferences::SaveLocked() const {
  std::error_code ec;
  // Creates missing parent directories as well; an existing directory is not an error.
  std::filesystem::create_directories(config_dir_, ec);
  if (ec) {
    spdlog::warn("Could not create preferences directory {}: {}", config_dir_.string(),
                 ec.message());
    return;
  }

  // LF: the POSIX text line end. A Windows port writes CR LF to keep the text form there.
  std::string text;
  // An empty list produces empty text, so the file is still written, just empty, rather than
  // removed.
  if (!recent_files_.empty()) {
    text += "[recent]\n";
    for (const std::string& path : recent_files_) text += "FILE=" + path + "\n";
    text += "\n";
  }

  const std::filesystem::path target = GetPreferencesPath();
  std::string error;
  if (!platform::WriteFileAtomically(target, text, &error)) {
    spdlog::warn("Could not save preferences to {}: {}", target.string(), error);
  }
}

std::vector<std::string> Preferences::getRecentFiles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recent_files_;
}

void Preferences::putRecentFile(const std::string& path) {
  // Returns before taking the lock, so an empty path neither locks nor writes.
  if (path.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Removes every equal entry, including duplicates loaded from a hand-edited file; e.g. [d,c,b,a]
  // plus b becomes [d,c,a], then [b,d,c,a].
  std::erase(recent_files_, path);
  recent_files_.insert(recent_files_.begin(), path);
  if (recent_files_.size() > max_recent_files_) recent_files_.resize(max_recent_files_);
  SaveLocked();
}

void Preferences::setMaxRecentFiles(std::size_t max) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_recent_files_ = max;
  // Saves only when entries were actually dropped; raising the limit later cannot bring dropped
  // entries back.
  if (recent_files_.size() > max_recent_files_) {
    recent_files_.resize(max_recent_files_);
    SaveLocked();
  }
}

}  // namespace orvconfig
