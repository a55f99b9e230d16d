#include "server/state_messages.h"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "model/orv_config.h"
#include "model/windowspec.h"
#include "server/editing_rules.h"
#include "server/file_listing.h"
#include "server/websocket_api_handler.h"

namespace orvconfig {

namespace {

boost::json::object NetworkTargetObject(const ORVConfigState::NetworkInterface& target) {
  boost::json::object object;
  object["interfaceName"] = target.interfaceName;
  object["address"] = target.address;
  object["broadcast"] = target.broadcast;
  return object;
}

boost::json::object MonitorObject(const MonitorInfo& monitor) {
  boost::json::object object;
  object["id"] = monitor.id();
  object["x"] = monitor.x();
  object["y"] = monitor.y();
  object["width"] = monitor.modeWidth();
  object["height"] = monitor.modeHeight();
  return object;
}

boost::json::object DisplayObject(std::size_t position, const WindowSpec& window) {
  const ScreenType* type = window.screenType();
  boost::json::object object;
  object["id"] = static_cast<std::int64_t>(position);
  object["type"] = type != nullptr ? type->index() : -1;
  object["color"] = type != nullptr ? FormatIndicatorColor(type->indicatorColor()) : "#000000";
  object["name"] = type != nullptr ? std::string(type->displayName()) : std::string();
  object["left"] = window.x();
  object["top"] = window.y();
  object["width"] = window.width();
  object["height"] = window.height();
  object["border"] = window.border();
  object["borderless"] = true;
  object["screenOnly"] = window.screenOnly();
  if (const std::optional<ScreenType::SdPage> page = window.sdpage()) {
    object["sdPage"] = static_cast<int>(*page);
    object["sdPageName"] = ScreenType::DisplayName(*page);
  } else {
    object["sdPage"] = nullptr;
    object["sdPageName"] = "";
  }
  return object;
}

boost::json::object ScreenTypeObject(const ScreenType& type,
                                     const std::vector<WindowSpec>& windows) {
  boost::json::object object;
  object["index"] = type.index();
  object["name"] = std::string(type.displayName());
  object["disabled"] = IsSingleInstanceTaken(windows, type);
  object["supportsSdPage"] = type.supportsSdPage();
  object["screenOnlyAvailable"] = type.screenOnlyAvailable();
  object["multipleInstancesAllowed"] = type.multipleInstancesAllowed();
  return object;
}

// A path that cannot be converted or examined counts as missing rather than
// failing the message.
bool RecentFileExists(const std::string& pathText) {
  try {
    std::error_code error;
    return std::filesystem::exists(PathFromUtf8(pathText), error);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FormatIndicatorColor(RgbaColor color) {
  return fmt::format("#{:02X}{:02X}{:02X}", color.r, color.g, color.b);
}

std::string BuildStateMessageText(const ORVConfigState& state) {
  std::shared_lock lock(state.mutex());
  const ORVConfig& config = state.config();

  boost::json::object message;
  message["type"] = "state";
  message["appVersion"] = kAppVersion;
  message["port"] = config.udpPort();
  message["configPath"] = state.configPath();
  message["dirty"] = state.dirty();
  message["selectedIndex"] = state.selectedIndex();
  message["allowPositionTuning"] = config.positionTuning();
  message["noStartupTexts"] = config.noStartupTexts();

  boost::json::array targets;
  for (const ORVConfigState::NetworkInterface& target : state.networkInterfaces()) {
    targets.emplace_back(NetworkTargetObject(target));
  }
  message["networkTargets"] = std::move(targets);

  boost::json::array monitors;
  for (const MonitorInfo& monitor : state.monitors()) {
    monitors.emplace_back(MonitorObject(monitor));
  }
  message["monitors"] = std::move(monitors);

  boost::json::array displays;
  const std::vector<WindowSpec>& windows = config.windowSpecs();
  for (std::size_t position = 0; position < windows.size(); ++position) {
    displays.emplace_back(DisplayObject(position, windows[position]));
  }
  message["displays"] = std::move(displays);

  return boost::json::serialize(message);
}

std::string BuildTypesMessageText(const ORVConfigState& state, const Preferences& preferences) {
  std::vector<WindowSpec> windows;
  {
    std::shared_lock lock(state.mutex());
    windows = state.config().windowSpecs();
  }

  boost::json::object message;
  message["type"] = "types";

  boost::json::array types;
  for (const ScreenType& type : ScreenType::All()) {
    types.emplace_back(ScreenTypeObject(type, windows));
  }
  message["types"] = std::move(types);

  boost::json::array sdPages;
  for (ScreenType::SdPage page : ScreenType::AllSdPages()) {
    boost::json::object object;
    object["index"] = static_cast<int>(page);
    object["name"] = ScreenType::DisplayName(page);
    sdPages.emplace_back(std::move(object));
  }
  message["sdPages"] = std::move(sdPages);

  boost::json::array templates;
  for (const TemplateMetadata& entry : kTemplateMetadata) {
    boost::json::object object;
    object["name"] = entry.name;
    object["description"] = entry.description;
    templates.emplace_back(std::move(object));
  }
  message["templates"] = std::move(templates);

  boost::json::array recentFiles;
  for (const std::string& path : preferences.getRecentFiles()) {
    boost::json::object object;
    object["path"] = path;
    object["exists"] = RecentFileExists(path);
    recentFiles.emplace_back(std::move(object));
  }
  message["recentFiles"] = std::move(recentFiles);

  return boost::json::serialize(message);
}

std::string WebSocketApiHandler::BuildStateMessage() const {
  return BuildStateMessageText(ORVConfigState::GetInstance());
}

std::string WebSocketApiHandler::BuildTypesMessage() const {
  return BuildTypesMessageText(ORVConfigState::GetInstance(), Preferences::GetInstance());
}

}  // namespace orvconfig
