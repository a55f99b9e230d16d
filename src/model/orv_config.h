#pragma once

#include <array>
#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "model/windowspec.h"

namespace orvconfig {

// One built-in configuration template: the file name, a description for the browser, and the
// embedded bytes (static program data, not owned).
struct TemplateMetadata {
  const char* name;
  const char* description;
  const unsigned char* data;
  std::size_t size;
};

// "minimal.xml" first (the fallback document), then "demo-dual.xml". Filled during static
// initialisation from the embedded assets' size constants; read it from main() onwards, not from
// other static initialisers.
extern const std::array<TemplateMetadata, 2> kTemplateMetadata;

// The display application's configuration document and its XML file.
//
// A plain value with no lock of its own: not thread-safe. The shared instance is guarded by the
// shared state's document lock, which every caller holds while reading or changing it.
class ORVConfig {
 public:
  bool positionTuning() const { return position_tuning_; }
  void setPositionTuning(bool on) { position_tuning_ = on; }
  bool noStartupTexts() const { return no_startup_texts_; }
  void setNoStartupTexts(bool on) { no_startup_texts_ = on; }
  // 0 means not set.
  int udpPort() const { return udp_port_; }
  void setUdpPort(int port) { udp_port_ = port; }

  // The windows in file order; a window's position is its identity in the browser protocol.
  const std::vector<WindowSpec>& windowSpecs() const { return window_specs_; }
  std::vector<WindowSpec>& windowSpecs() { return window_specs_; }
  void addWindowSpec(const WindowSpec& spec);
  // Erases the window at `index`; later windows move down by one. Out of range does nothing.
  void removeWindowSpec(std::size_t index);

  // Replace the document with the file's (or the bytes') content. False on any failure, which is
  // logged (except for null or empty bytes), and the document is then unchanged. Values present
  // but invalid never fail a load: they read as 0 or as no page.
  bool loadFromXmlFile(const std::string& path);
  bool loadFromXmlData(const unsigned char* data, std::size_t size);

  // Writes the document to `path`, replacing the file atomically. False when the file could not
  // be written, and the old file is then untouched; nothing is logged. The document is unchanged.
  bool saveToXmlFile(const std::string& path) const;

  // Fills the document from a parsed tree (the file's top-level elements as children). Always
  // true.
  bool applyConfigTree(const boost::property_tree::ptree& tree);

 private:
  bool position_tuning_ = false;
  bool no_startup_texts_ = false;
  int udp_port_ = 0;
  std::vector<WindowSpec> window_specs_;
};

}  // namespace orvconfig
