/*
 * Chooses and loads the document the application starts with. The operation mode is read under a
 * shared lock. Controller mode with an executable path tries only the config file next to the
 * executable. Otherwise the first recent file is tried, and then the first built-in template. Each
 * candidate is parsed into a local ORVConfig without a lock. InstallDocument then swaps it in
 * under an exclusive lock together with its path and dirty flag, so a failed load leaves the
 * current document, path and flag untouched.
 */
#include "app/startup_config.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "model/orv_config.h"
#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "process/orv_controller.h"

namespace orvconfig::app {

namespace {

constexpr const char* kOrvConfigFileName = "ORV_config.xml";

// The path's UTF-8 bytes are copied into a std::string for log messages.
std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Installs a document that was read without the lock, so that file I/O never holds up readers.
void InstallDocument(ORVConfigState& state, ORVConfig&& document, const std::string& path,
                     bool dirty) {
  // The lock is held only for the swap and the two flag updates, so readers never see a new
  // document with the old path or flag.
  std::unique_lock lock(state.mutex());
  state.config() = std::move(document);
  state.setConfigPath(path);
  state.setDirty(dirty);
}

bool LoadControllerConfig(ORVConfigState& state, const std::string& executablePath) {
  // For example, an executable at /opt/orv/orv gives /opt/orv/ORV_config.xml.
  const std::filesystem::path candidate =
      std::filesystem::path(executablePath).parent_path() / kOrvConfigFileName;
  const std::string candidateText = ToUtf8(candidate);
  std::error_code error;
  // This error_code overload reports problems through `error` instead of throwing; a missing file
  // shows up as file_type::not_found.
  const std::filesystem::file_status status = std::filesystem::status(candidate, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    spdlog::warn("ORV config file not found: {}", candidateText);
    return false;
  }
  spdlog::info("Controller mode: Loading config from ORV directory: {}", candidateText);
  ORVConfig document;
  // A status query that failed for another reason than a missing file counts as a failed load.
  if (error || !document.loadFromXmlFile(candidate.string())) {
    spdlog::warn("Failed to load ORV config file: {}", candidateText);
    return false;
  }
  // A file loaded from disk starts clean, and its native path becomes the save path.
  InstallDocument(state, std::move(document), candidate.string(), false);
  return true;
}

}  // namespace

bool LoadStartupConfig(ORVConfigState& state, const ORVController& controller,
                       const Preferences& preferences) {
  ORVConfigState::OperationMode mode;
  {
    std::shared_lock lock(state.mutex());
    mode = state.operationMode();
  }
  const std::string executablePath = controller.GetExecutablePath();
  // Controller mode without an executable path falls through to the interactive choice below.
  if (mode == ORVConfigState::OperationMode::Controller && !executablePath.empty()) {
    return LoadControllerConfig(state, executablePath);
  }

  const std::vector<std::string> recentFiles = preferences.getRecentFiles();
  // Only the front entry, the most recent, is tried. An empty front entry counts as no recent
  // file.
  if (!recentFiles.empty() && !recentFiles.front().empty()) {
    const std::string& path = recentFiles.front();
    spdlog::info("Attempting to load recent file: {}", path);
    ORVConfig document;
    if (document.loadFromXmlFile(path)) {
      InstallDocument(state, std::move(document), path, false);
      return true;
    }
    spdlog::warn("Failed to load recent file: {}", path);
  }

  const TemplateMetadata& fallback = kTemplateMetadata.front();
  spdlog::info("Attempting to load template: {}", fallback.name);
  ORVConfig document;
  // The template is parsed from bytes built into the program, not from a file on disk.
  if (!document.loadFromXmlData(fallback.data, fallback.size)) {
    spdlog::error("Failed to load template: {}", fallback.name);
    return false;
  }
  // A template is an unsaved document: no path, dirty.
  InstallDocument(state, std::move(document), std::string(), true);
  return true;
}

bool LoadStartupConfig(ORVConfigState& state, const ORVController& controller) {
  // Uses the per-user preferences singleton.
  return LoadStartupConfig(state, controller, Preferences::GetInstance());
}

}  // namespace orvconfig::app
