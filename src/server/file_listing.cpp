#include "server/file_listing.h"

#include <spdlog/spdlog.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <system_error>

namespace orvconfig {

namespace fs = std::filesystem;

fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

// The directory above `path`, or an empty path when there is none. A trailing separator names
// the same directory ("/tmp/" is "/tmp"), so it is dropped first: otherwise "Up" would list the
// directory itself once more.
fs::path ParentDirectory(const fs::path& path) {
  fs::path directory = path;
  if (!directory.has_filename() && directory.has_relative_path()) {
    directory = directory.parent_path();
  }
  fs::path parent = directory.parent_path();
  if (parent.empty() || parent == directory) {
    return {};
  }
  return parent;
}

boost::json::array ListEntries(const fs::path& directory) {
  boost::json::array entries;
  std::error_code error;
  if (!fs::is_directory(fs::status(directory, error))) {
    return entries;
  }
  fs::directory_iterator it(directory, error);
  if (error) {
    return entries;
  }
  while (it != fs::directory_iterator()) {
    const fs::path name = it->path().filename();
    std::error_code typeError;
    boost::json::object entry;
    entry["name"] = Utf8FromPath(name);
    entry["path"] = Utf8FromPath(directory / name);
    entry["directory"] = it->is_directory(typeError);
    entries.emplace_back(std::move(entry));
    it.increment(error);
    if (error) {
      break;
    }
  }
  // An entry that cannot be read must not end the browser's session: keep what was listed.
  if (error) {
    spdlog::warn("Directory listing of {} stopped early: {}", Utf8FromPath(directory),
                 error.message());
  }
  return entries;
}

}  // namespace

std::string BuildFileListMessage(const std::string& pathText) {
  fs::path directory;
  if (pathText.empty()) {
    std::error_code error;
    directory = fs::current_path(error);
  } else {
    directory = PathFromUtf8(pathText);
  }

  boost::json::object message;
  message["type"] = "fileList";
  message["ok"] = true;
  message["cwd"] = Utf8FromPath(directory);
  message["parent"] = Utf8FromPath(ParentDirectory(directory));
  message["entries"] = ListEntries(directory);
  return boost::json::serialize(message);
}

}  // namespace orvconfig
