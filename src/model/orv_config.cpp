#include "model/orv_config.h"

#include <spdlog/spdlog.h>

#include <boost/property_tree/xml_parser.hpp>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "embedded_assets.h"
#include "platform/atomic_file.h"

namespace orvconfig {

using boost::property_tree::ptree;

const std::array<TemplateMetadata, 2> kTemplateMetadata = {{
    {"minimal.xml", "Minimal configuration template with just a single window",
     kTemplateMINIMAL_XML, kTemplateMINIMAL_XMLSize},
    {"demo-dual.xml", "Left and right PFD", kTemplateDEMO_DUAL_XML, kTemplateDEMO_DUAL_XMLSize},
}};

namespace {

// The property-tree reader's key for comment nodes, which it keeps when parsing with flags 0.
constexpr std::string_view kCommentKey = "<xmlcomment>";

// Drops the lines whose first character other than space and tab is '#'; every kept line,
// blank ones included, ends in LF afterwards. CR characters stay where they are.
std::string NormalizeXmlText(const std::string& text) {
  std::string normalized;
  normalized.reserve(text.size() + 1);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') continue;
    normalized += line;
    normalized += '\n';
  }
  return normalized;
}

// Deepest element nesting the reader may meet. A configuration nests four levels at most; the
// reader recurses once per level, so a file nested tens of thousands deep would overflow the
// stack (of a session thread, too) before any error could be reported.
constexpr std::size_t kMaxElementDepth = 256;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The deepest element nesting in `text` as the property tree's XML reader would parse it, or a
// value above `limit` as soon as one is seen. It follows the reader's grammar where that decides
// nesting: comments, CDATA, processing instructions and declarations (a DOCTYPE with its
// bracketed part) open nothing; attribute values are quoted; "/>" closes at once. It stops where
// the reader would stop with an error (or at a NUL, where the reader's text ends), since the
// reader never gets deeper than that.
std::size_t ElementDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t i = 0;
  const std::size_t n = std::min(text.size(), text.find('\0'));
  const auto at = [&](std::size_t k) { return k < n ? text[k] : '\0'; };
  const auto skipPast = [&](std::size_t from, std::string_view end) {
    const std::size_t found = text.substr(0, n).find(end, from);
    return found == std::string_view::npos ? n : found + end.size();
  };
  const auto skipSpace = [&](std::size_t k) {
    while (k < n && IsXmlSpace(text[k])) ++k;
    return k;
  };
  while ((i = text.substr(0, n).find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i, n - i);
    if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      i += 2;
    } else if (rest.starts_with("<?")) {
      i = skipPast(i + 2, "?>");
    } else if (rest.starts_with("<!--")) {
      i = skipPast(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = skipPast(i + 9, "]]>");
    } else if (rest.starts_with("<!DOCTYPE") && IsXmlSpace(at(i + 9))) {
      // Up to the '>' outside brackets; brackets nest.
      std::size_t k = i + 10;
      int brackets = 0;
      for (; k < n && (brackets > 0 || text[k] != '>'); ++k) {
        if (text[k] == '[') ++brackets;
        if (text[k] == ']' && brackets > 0) --brackets;
      }
      i = k + 1;
    } else if (rest.starts_with("<!")) {
      i = skipPast(i + 2, ">");
    } else {
      // A start tag: its name, then name="value" pairs, then '>' or "/>".
      std::size_t k = i + 1;
      while (k < n && !IsXmlSpace(text[k]) && text[k] != '/' && text[k] != '>' && text[k] != '?') ++k;
      if (k == i + 1) return deepest;
      while (true) {
        k = skipSpace(k);
        const char c = at(k);
        if (c == '>' || c == '/' || c == '<' || c == '=' || c == '?' || c == '!' || c == '\0') break;
        while (k < n && !IsXmlSpace(text[k]) &&
               std::string_view("/<>=?!").find(text[k]) == std::string_view::npos) {
          ++k;
        }
        k = skipSpace(k);
        if (at(k) != '=') return deepest;
        k = skipSpace(k + 1);
        const char quote = at(k);
        if (quote != '"' && quote != '\'') return deepest;
        k = text.substr(0, n).find(quote, k + 1);
        if (k == std::string_view::npos) return deepest;
        ++k;
      }
      if (at(k) == '>') {
        deepest = std::max(deepest, ++depth);
        if (deepest > limit) return deepest;
        i = k + 1;
      } else if (at(k) == '/' && at(k + 1) == '>') {
        i = k + 2;
      } else {
        return deepest;
      }
    }
    if (i >= n) break;
  }
  return deepest;
}

// Parses the text as a sequence of top-level elements. Text outside every element is not XML of
// that form, so the text is tried once more inside a "root" element; GetConfigTree removes that
// wrapper again. Throws the reader's error when the second attempt fails too.
ptree ParseXmlTree(const std::string& text) {
  // One level more for the "root" wrapper of the second attempt.
  if (ElementDepth(text, kMaxElementDepth) + 1 > kMaxElementDepth) {
    throw std::runtime_error("XML elements nested deeper than " +
                             std::to_string(kMaxElementDepth) + " levels");
  }
  ptree tree;
  try {
    std::istringstream in(text);
    boost::property_tree::read_xml(in, tree, 0);
    return tree;
  } catch (const boost::property_tree::xml_parser_error&) {
  }
  tree.clear();
  std::istringstream wrapped("<root>" + text + "</root>");
  boost::property_tree::read_xml(wrapped, tree, 0);
  return tree;
}

// Unwraps a single element that holds the configuration. Comments beside the wrapper do not
// count: a file commented above its wrapper element must load the same as without the comment.
const ptree& GetConfigTree(const ptree& parsed) {
  const ptree* only = nullptr;
  std::string_view only_name;
  int elements = 0;
  for (const auto& [name, child] : parsed) {
    if (name == kCommentKey) continue;
    ++elements;
    only = &child;
    only_name = name;
  }
  if (elements != 1) return parsed;
  if (only_name == "screen" || only_name == "network" || only_name == "no_startup_texts" ||
      only_name == "position_tuning") {
    return parsed;
  }
  return *only;
}

// The first child named `name`, or null: when an element repeats, the first one counts.
const ptree* FirstChild(const ptree& node, std::string_view name) {
  for (const auto& [key, child] : node) {
    if (key == name) return &child;
  }
  return nullptr;
}

// Reads an int the way a stream extracts one: leading white space, an optional sign, decimal
// digits, trailing white space. Anything else after the number, no digits at all, or a value
// outside the range of int gives nothing.
std::optional<int> ParseInt(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int value = 0;
  in >> value;
  if (in.fail()) return std::nullopt;
  in >> std::ws;
  if (!in.eof()) return std::nullopt;
  return value;
}

std::optional<int> ChildInt(const ptree& node, std::string_view name) {
  const ptree* child = FirstChild(node, name);
  if (child == nullptr) return std::nullopt;
  return ParseInt(child->data());
}

void RenderConfigTreeNode(const std::string& name, const ptree& node, int indent,
                          std::string& out) {
  out.append(static_cast<std::size_t>(indent), ' ');
  if (!node.data().empty()) {
    out += "<" + name + ">" + node.data() + "</" + name + ">\n";
  } else if (node.empty()) {
    out += "<" + name + "/>\n";
  } else {
    out += "<" + name + ">\n";
    for (const auto& [child_name, child] : node)
      RenderConfigTreeNode(child_name, child, indent + 2, out);
    out.append(static_cast<std::size_t>(indent), ' ');
    out += "</" + name + ">\n";
  }
}

void AddValue(ptree& node, const char* name, int value) {
  node.push_back({name, ptree(std::to_string(value))});
}

void AddEmpty(ptree& node, const char* name) { node.push_back({name, ptree()}); }

ptree BuildConfigTree(const ORVConfig& config) {
  ptree root;
  if (config.udpPort() != 0) {
    ptree network;
    AddValue(network, "port", config.udpPort());
    root.push_back({"network", network});
  }
  if (config.positionTuning()) AddEmpty(root, "position_tuning");
  if (config.noStartupTexts()) AddEmpty(root, "no_startup_texts");
  for (const WindowSpec& spec : config.windowSpecs()) {
    ptree screen;
    AddValue(screen, "index", spec.screenType() != nullptr ? spec.screenType()->index() : 0);
    AddValue(screen, "left", spec.x());
    AddValue(screen, "top", spec.y());
    AddValue(screen, "width", spec.width());
    AddValue(screen, "height", spec.height());
    AddValue(screen, "border", spec.border());
    if (spec.sdpage() && *spec.sdpage() != ScreenType::SdPage::AsInXPlane) {
      AddValue(screen, "sdpage", static_cast<int>(*spec.sdpage()));
    }
    AddEmpty(screen, "borderless");
    if (spec.screenOnly()) AddEmpty(screen, "screenonly");
    root.push_back({"screen", screen});
  }
  return root;
}

}  // namespace

void ORVConfig::addWindowSpec(const WindowSpec& spec) { window_specs_.push_back(spec); }

void ORVConfig::removeWindowSpec(std::size_t index) {
  if (index >= window_specs_.size()) return;
  window_specs_.erase(window_specs_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool ORVConfig::loadFromXmlFile(const std::string& path) {
  ptree parsed;
  try {
    std::ifstream in(path, std::ios::in);
    if (!in.is_open()) throw std::runtime_error("Unable to open XML file: " + path);
    // A read error (a directory, an I/O fault) must fail the load rather than pass for an empty
    // file, which would replace the document with an empty one.
    in.exceptions(std::ios::badbit);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    parsed = ParseXmlTree(NormalizeXmlText(text));
  } catch (const std::exception& e) {
    spdlog::error("Exception occurred while loading config file: {}: {}", path, e.what());
    return false;
  }
  return applyConfigTree(GetConfigTree(parsed));
}

bool ORVConfig::loadFromXmlData(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size == 0) return false;
  ptree parsed;
  try {
    const std::string text(reinterpret_cast<const char*>(data), size);
    parsed = ParseXmlTree(NormalizeXmlText(text));
  } catch (const std::exception& e) {
    spdlog::error("Exception occurred while loading config data from template: {}", e.what());
    return false;
  }
  return applyConfigTree(GetConfigTree(parsed));
}

bool ORVConfig::saveToXmlFile(const std::string& path) const {
  std::string text;
  for (const auto& [name, node] : BuildConfigTree(*this)) RenderConfigTreeNode(name, node, 0, text);
  return platform::WriteFileAtomically(path, text);
}

bool ORVConfig::applyConfigTree(const ptree& tree) {
  const ptree* network = FirstChild(tree, "network");
  udp_port_ = network != nullptr ? ChildInt(*network, "port").value_or(0) : 0;
  position_tuning_ = FirstChild(tree, "position_tuning") != nullptr;
  no_startup_texts_ = FirstChild(tree, "no_startup_texts") != nullptr;
  window_specs_.clear();
  for (const auto& [name, screen] : tree) {
    if (name != "screen") continue;
    std::optional<ScreenType::SdPage> page;
    if (std::optional<int> number = ChildInt(screen, "sdpage")) {
      page = ScreenType::ForSdPageIndex(*number);
    }
    window_specs_.emplace_back(
        ScreenType::ForIndex(ChildInt(screen, "index").value_or(0)),
        ChildInt(screen, "left").value_or(0), ChildInt(screen, "top").value_or(0),
        ChildInt(screen, "width").value_or(0), ChildInt(screen, "height").value_or(0),
        ChildInt(screen, "border").value_or(0), page, FirstChild(screen, "screenonly") != nullptr);
  }
  return true;
}

}  // namespace orvconfig
