/*
 * Builds the two JSON snapshot messages the page reads: "state", with the document, the monitors,
 * the network interfaces and the windows, and "types", with the screen-type catalogue, the SD
 * pages, the templates and the recent files. Anonymous helpers turn each interface, monitor,
 * window and screen type into one object. Members are added in a fixed order, and
 * boost::json::object keeps insertion order, so the serialised text always has the same layout.
 * The state build keeps the document's shared lock until it has serialised. The types build copies
 * the window list under that lock and releases it before it touches the filesystem.
 */
#include "server/state_messages.h"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/orv_config.h"
#include "model/windowspec.h"
#include "server/editing_rules.h"
#include "server/file_listing.h"
#include "server/websocket_api_handler.h"

namespace orvconfig {

namespace {

// The state message is rebuilt after every edit and sent to every page, so each object is sized
// for its members up front. (A monotonic arena per message measured slower for 100 windows.)
boost::json::object NetworkTargetObject(const ORVConfigState::NetworkInterface& target) {
  // Reserves room for the members it is about to add, so emplace does not have to grow the table
  // while the object is filled.
  boost::json::object object(3);
  object.emplace("interfaceName", target.interfaceName);
  object.emplace("address", target.address);
  object.emplace("broadcast", target.broadcast);
  return object;
}

boost::json::object MonitorObject(const MonitorInfo& monitor) {
  boost::json::object object(5);
  object.emplace("id", monitor.id());
  object.emplace("x", monitor.x());
  object.emplace("y", monitor.y());
  // The size comes from the monitor's mode, not its bounds: bounds 1280x1024 with mode 2560x2048
  // are sent as 2560x2048.
  object.emplace("width", monitor.modeWidth());
  object.emplace("height", monitor.modeHeight());
  return object;
}

boost::json::object DisplayObject(std::size_t position, const WindowSpec& window) {
  const ScreenType* type = window.screenType();
  boost::json::object object(13);
  // The id is the window's position in the document's list and is not stored on the window, so it
  // changes when an earlier window is removed.
  object.emplace("id", static_cast<std::int64_t>(position));
  // A window with no screen type is sent as type -1, colour "#000000" and an empty name, so the
  // page still receives every member.
  object.emplace("type", type != nullptr ? type->index() : -1);
  object.emplace("color",
                 type != nullptr ? FormatIndicatorColor(type->indicatorColor()) : "#000000");
  object.emplace("name", type != nullptr ? type->displayName() : std::string_view());
  object.emplace("left", window.x());
  object.emplace("top", window.y());
  object.emplace("width", window.width());
  object.emplace("height", window.height());
  object.emplace("border", window.border());
  // This member is true for every window, whatever the window holds.
  object.emplace("borderless", true);
  object.emplace("screenOnly", window.screenOnly());
  // A missing page is sent as null, while a present page is sent as its integer. This keeps "no
  // page" apart from the "As in X-Plane" page, whose integer is -1.
  if (const std::optional<ScreenType::SdPage> page = window.sdpage()) {
    object.emplace("sdPage", static_cast<int>(*page));
    object.emplace("sdPageName", ScreenType::DisplayName(*page));
  } else {
    object.emplace("sdPage", nullptr);
    object.emplace("sdPageName", "");
  }
  return object;
}

boost::json::object ScreenTypeObject(const ScreenType& type,
                                     const std::vector<WindowSpec>& windows) {
  boost::json::object object;
  object["index"] = type.index();
  object["name"] = std::string(type.displayName());
  // True when this type is single-instance and a window of it already exists in `windows`, so a
  // second "add" would be refused.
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
    // With the error_code overload, a failure to examine the path gives false instead of throwing;
    // the catch covers anything thrown while converting the text.
    std::error_code error;
    return std::filesystem::exists(PathFromUtf8(pathText), error);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FormatIndicatorColor(RgbaColor color) {
  // Each channel is padded to two upper-case hex digits, so r=1, g=2, b=3 gives "#010203"; alpha
  // is never read.
  return fmt::format("#{:02X}{:02X}{:02X}", color.r, color.g, color.b);
}

std::string BuildStateMessageText(const ORVConfigState& state) {
  // The shared lock lets several builds run at once, but each build waits for a writer holding the
  // lock exclusively and then sees that writer's finished change.
  std::shared_lock lock(state.mutex());
  const ORVConfig& config = state.config();

  boost::json::object message(12);
  message.emplace("type", "state");
  message.emplace("appVersion", kAppVersion);
  message.emplace("port", config.udpPort());
  message.emplace("configPath", state.configPath());
  message.emplace("dirty", state.dirty());
  message.emplace("selectedIndex", state.selectedIndex());
  message.emplace("allowPositionTuning", config.positionTuning());
  message.emplace("noStartupTexts", config.noStartupTexts());

  boost::json::array targets;
  targets.reserve(state.networkInterfaces().size());
  for (const ORVConfigState::NetworkInterface& target : state.networkInterfaces()) {
    targets.emplace_back(NetworkTargetObject(target));
  }
  message.emplace("networkTargets", std::move(targets));

  boost::json::array monitors;
  monitors.reserve(state.monitors().size());
  for (const MonitorInfo& monitor : state.monitors()) {
    monitors.emplace_back(MonitorObject(monitor));
  }
  message.emplace("monitors", std::move(monitors));

  boost::json::array displays;
  const std::vector<WindowSpec>& windows = config.windowSpecs();
  displays.reserve(windows.size());
  // An index loop rather than a range loop, because DisplayObject needs each window's position for
  // its id.
  for (std::size_t position = 0; position < windows.size(); ++position) {
    displays.emplace_back(DisplayObject(position, windows[position]));
  }
  message.emplace("displays", std::move(displays));

  return boost::json::serialize(message);
}

std::string BuildTypesMessageText(const ORVConfigState& state, const Preferences& preferences) {
  std::vector<WindowSpec> windows;
  {
    std::shared_lock lock(state.mutex());
    // Copies the list so the lock can be released before the recent files are checked on disk.
    windows = state.config().windowSpecs();
  }

  boost::json::object message;
  message["type"] = "types";

  boost::json::array types;
  // One entry per screen type, in the order ScreenType::All gives them.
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
  // Entries keep the order Preferences returns them in; the tests show the file put last coming
  // first.
  for (const std::string& path : preferences.getRecentFiles()) {
    boost::json::object object;
    object["path"] = path;
    object["exists"] = RecentFileExists(path);
    recentFiles.emplace_back(std::move(object));
  }
  message["recentFiles"] = std::move(recentFiles);

  return boost::json::serialize(message);
}

// Both handler methods build from the process-wide singletons, so every session receives the same
// text for the same document.
std::string WebSocketApiHandler::BuildStateMessage() const {
  return BuildStateMessageText(ORVConfigState::GetInstance());
}

std::string WebSocketApiHandler::BuildTypesMessage() const {
  return BuildTypesMessageText(ORVConfigState::GetInstance(), Preferences::GetInstance());
}

}  // namespace orvconfig
