/*
 * Holds a fixed catalogue of screen types and a table of SD pages with their display names, both
 * built once on first use. All() returns the catalogue, where each type's index equals its
 * position, and ForIndex looks a type up by that index. The SD page table feeds AllSdPages, in
 * table order, and DisplayName. ForSdPageIndex maps an integer to a page by the enumerator's
 * value.
 */
#include "model/screentype.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "embedded_assets.h"

namespace orvconfig {
namespace {

using SdPageInfo = std::vector<std::pair<ScreenType::SdPage, std::string_view>>;

// One table gives both the SD page order and the page names; it is built once, and the returned
// reference stays valid for the whole run.
const SdPageInfo& GetAllSdPageInfo() {
  using P = ScreenType::SdPage;
  static const SdPageInfo info = {
      {P::AsInXPlane, "As in X-Plane"},
      {P::Engine, "Engine"},
      {P::Bleed, "Bleed"},
      {P::Pressurization, "Pressurization"},
      {P::ElectricalAc, "Electrical (AC)"},
      {P::Hydraulic, "Hydraulic"},
      {P::Fuel, "Fuel"},
      {P::Apu, "APU"},
      {P::AirConditioning, "Air Conditioning"},
      {P::DoorOxygen, "Door / Oxygen"},
      {P::Wheel, "Wheel"},
      {P::FlightControls, "Flight Controls"},
      {P::Cruise, "Cruise"},
      {P::Status, "Status"},
      {P::ElectricalDc, "Electrical (DC)"},
      {P::CircuitBreakers, "Circuit Breakers"},
  };
  return info;
}

// Builds one ScreenType per row, giving indices 0 (Left PFD) through 18 (DDRMI); every type gets
// no default SD page.
std::vector<ScreenType> BuildCatalogue() {
  constexpr float kSquare = 1.0f;
  constexpr float kFourThirds = 4.0f / 3.0f;
  constexpr float kDraims = 1.75f;
  constexpr float kDdrmi = 0.8f;
  struct Row {
    const char* name;
    RgbaColor color;
    const unsigned char* image;
    std::size_t image_size;
    float aspect_ratio;
    bool multiple_instances_allowed;
    bool screen_only_available;
  };
  // Rows of the same kind share one backdrop image and size, e.g. Left PFD and Right PFD; their
  // names and colors differ.
  const Row rows[] = {
      {"Left PFD", {255, 107, 107, 255}, kBackdropPfd, kBackdropPfdSize, kSquare, true, false},
      {"Left ND", {107, 203, 119, 255}, kBackdropNd, kBackdropNdSize, kSquare, false, false},
      {"Right PFD", {77, 150, 255, 255}, kBackdropPfd, kBackdropPfdSize, kSquare, true, false},
      {"Right ND", {255, 217, 61, 255}, kBackdropNd, kBackdropNdSize, kSquare, false, false},
      {"EWD", {199, 125, 255, 255}, kBackdropEwd, kBackdropEwdSize, kSquare, true, false},
      {"SD", {255, 159, 28, 255}, kBackdropSd, kBackdropSdSize, kSquare, true, false},
      {"MCDU 1", {0, 180, 216, 255}, kBackdropMcdu, kBackdropMcduSize, kFourThirds, true, true},
      {"MCDU 2", {247, 37, 133, 255}, kBackdropMcdu, kBackdropMcduSize, kFourThirds, true, true},
      {"MCDU 3", {144, 190, 109, 255}, kBackdropMcdu, kBackdropMcduSize, kFourThirds, true, true},
      {"ISI", {87, 117, 144, 255}, kBackdropIsi, kBackdropIsiSize, kSquare, true, false},
      {"DCDU 1", {249, 65, 68, 255}, kBackdropDcdu, kBackdropDcduSize, kFourThirds, true, false},
      {"DCDU 2", {243, 114, 44, 255}, kBackdropDcdu, kBackdropDcduSize, kFourThirds, true, false},
      {"DRAIMS 1", {67, 170, 139, 255}, kBackdropDraims, kBackdropDraimsSize, kDraims, true, false},
      {"DRAIMS 2", {39, 125, 161, 255}, kBackdropDraims, kBackdropDraimsSize, kDraims, true, false},
      {"DRAIMS 3", {77, 144, 142, 255}, kBackdropDraims, kBackdropDraimsSize, kDraims, true, false},
      {"ISCS", {123, 44, 191, 255}, kBackdropIscs, kBackdropIscsSize, kFourThirds, true, false},
      {"Captain side EFB",
       {86, 11, 173, 255},
       kBackdropEfb,
       kBackdropEfbSize,
       kFourThirds,
       true,
       false},
      {"Copilot side EFB",
       {58, 12, 163, 255},
       kBackdropEfb,
       kBackdropEfbSize,
       kFourThirds,
       true,
       false},
      {"DDRMI", {67, 97, 238, 255}, kBackdropDdrmi, kBackdropDdrmiSize, kDdrmi, true, true},
  };
  std::vector<ScreenType> catalogue;
  catalogue.reserve(std::size(rows));
  for (const Row& row : rows) {
    // catalogue.size() before emplace_back equals the row's position, so the indices have no gaps.
    catalogue.emplace_back(static_cast<int>(catalogue.size()), row.name, row.color, row.image,
                           row.image_size, row.aspect_ratio, row.multiple_instances_allowed,
                           row.screen_only_available, std::nullopt);
  }
  return catalogue;
}

}  // namespace

// Stores each argument in its member without checks; the index and order come from the caller,
// here BuildCatalogue.
ScreenType::ScreenType(int index, std::string_view displayName, RgbaColor indicatorColor,
                       const unsigned char* backgroundImage, std::uint64_t backgroundImageSize,
                       float aspectRatio, bool multipleInstancesAllowed, bool screenOnlyAvailable,
                       std::optional<SdPage> defaultSdPage)
    : index_(index),
      display_name_(displayName),
      indicator_color_(indicatorColor),
      background_image_(backgroundImage),
      background_image_size_(backgroundImageSize),
      aspect_ratio_(aspectRatio),
      multiple_instances_allowed_(multipleInstancesAllowed),
      screen_only_available_(screenOnlyAvailable),
      default_sd_page_(defaultSdPage) {}

const std::vector<ScreenType>& ScreenType::All() {
  // Built on first call; the language makes this initialization thread-safe, and pointers into the
  // vector stay valid because it never changes.
  static const std::vector<ScreenType> catalogue = BuildCatalogue();
  return catalogue;
}

const ScreenType* ScreenType::ForIndex(int index) {
  const auto& all = All();
  // Linear search over 19 entries; an index outside 0 to 18, such as -1 or 19, gives nullptr.
  auto it = std::find_if(all.begin(), all.end(),
                         [index](const ScreenType& type) { return type.index() == index; });
  return it == all.end() ? nullptr : &*it;
}

const std::vector<ScreenType::SdPage>& ScreenType::AllSdPages() {
  // Copies only the page values out of the info table, keeping its order.
  static const std::vector<SdPage> pages = [] {
    std::vector<SdPage> list;
    for (const auto& [page, name] : GetAllSdPageInfo()) list.push_back(page);
    return list;
  }();
  return pages;
}

std::optional<ScreenType::SdPage> ScreenType::ForSdPageIndex(int value) {
  for (SdPage page : AllSdPages()) {
    // Matches by the enumerator's integer value, not by position in the list; a value with no
    // listed page gives nullopt.
    if (static_cast<int>(page) == value) return page;
  }
  return std::nullopt;
}

std::string ScreenType::DisplayName(SdPage page) {
  for (const auto& [known, name] : GetAllSdPageInfo()) {
    if (known == page) return std::string(name);
  }
  // A page that is missing from the table gets an empty name.
  return {};
}

}  // namespace orvconfig
