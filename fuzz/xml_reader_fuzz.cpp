// The configuration file reader on arbitrary bytes. Besides crashes and sanitizer reports it
// checks that a document that loads also survives a save: what is written loads again, and
// saving that second document writes the same text.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "model/orv_config.h"

namespace {

std::string SaveAndRead(const orvconfig::ORVConfig& config) {
  const std::string path = (orvconfig::fuzz::ScratchDir() / "document.xml").string();
  ORV_FUZZ_CHECK(config.saveToXmlFile(path));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvconfig::fuzz::QuietLogging();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvconfig::ORVConfig config;
  if (!config.loadFromXmlData(data, size)) return 0;

  const std::string first = SaveAndRead(config);
  orvconfig::ORVConfig reloaded;
  ORV_FUZZ_CHECK(reloaded.loadFromXmlData(reinterpret_cast<const unsigned char*>(first.data()),
                                          first.size()) ||
                 first.empty());
  ORV_FUZZ_CHECK(reloaded.windowSpecs().size() == config.windowSpecs().size());
  ORV_FUZZ_CHECK(reloaded.udpPort() == config.udpPort());
  ORV_FUZZ_CHECK(reloaded.positionTuning() == config.positionTuning());
  ORV_FUZZ_CHECK(reloaded.noStartupTexts() == config.noStartupTexts());
  ORV_FUZZ_CHECK(SaveAndRead(reloaded) == first);
  return 0;
}
