#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvconfig {

// A colour with 8-bit channels; every catalogue colour is opaque (a = 255).
struct RgbaColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
};

// One instrument of the fixed catalogue that the display application can show.
//
// Immutable after construction and thus thread-safe. The catalogue returned by All() is built on
// first use (guarded static initialisation) and lives until the program exits, so pointers to its
// entries may be kept anywhere.
class ScreenType {
 public:
  // Pages an SD window can be told to show. The values are the numbers of the XML file and of the
  // browser protocol; 13 is not a page.
  enum class SdPage : std::int32_t {
    AsInXPlane = -1,  // Follow the page the simulator shows.
    Engine = 0,
    Bleed = 1,
    Pressurization = 2,
    ElectricalAc = 3,
    Hydraulic = 4,
    Fuel = 5,
    Apu = 6,
    AirConditioning = 7,
    DoorOxygen = 8,
    Wheel = 9,
    FlightControls = 10,
    Cruise = 11,
    Status = 12,
    ElectricalDc = 14,
    CircuitBreakers = 15,
  };

  // `backgroundImage` points at static PNG bytes that the record does not own; `displayName` is
  // copied.
  ScreenType(int index, std::string_view displayName, RgbaColor indicatorColor,
             const unsigned char* backgroundImage, std::uint64_t backgroundImageSize,
             float aspectRatio, bool multipleInstancesAllowed, bool screenOnlyAvailable,
             std::optional<SdPage> defaultSdPage);

  // The 19 catalogue entries in index order; the same vector object on every call.
  static const std::vector<ScreenType>& All();
  // The catalogue entry with this index, or null when there is none.
  static const ScreenType* ForIndex(int index);
  // The sixteen pages in table order: -1, 0 to 12, 14, 15.
  static const std::vector<SdPage>& AllSdPages();
  // The page with this number, or empty when the number is not a page. The one check through
  // which outside numbers become pages.
  static std::optional<SdPage> ForSdPageIndex(int value);
  // The page's user-facing name; empty when `page` holds a number that is not a page.
  static std::string DisplayName(SdPage page);

  int index() const { return index_; }
  std::string_view displayName() const { return display_name_; }
  RgbaColor indicatorColor() const { return indicator_color_; }
  const unsigned char* backgroundImage() const { return background_image_; }
  std::uint64_t backgroundImageSize() const { return background_image_size_; }
  // Preferred width divided by height.
  float aspectRatio() const { return aspect_ratio_; }
  bool multipleInstancesAllowed() const { return multiple_instances_allowed_; }
  // Whether the type offers the choice between screen content only and the full device.
  bool screenOnlyAvailable() const { return screen_only_available_; }
  std::optional<SdPage> defaultSdPage() const { return default_sd_page_; }
  // True for the "SD" type (index 5) only.
  bool supportsSdPage() const { return index_ == kSdIndex; }

 private:
  static constexpr int kSdIndex = 5;

  int index_;
  std::string display_name_;
  RgbaColor indicator_color_;
  const unsigned char* background_image_;  // Embedded PNG file; not owned.
  std::uint64_t background_image_size_;    // Bytes.
  float aspect_ratio_;
  bool multiple_instances_allowed_;
  bool screen_only_available_;
  std::optional<SdPage> default_sd_page_;
};

using SdPage = ScreenType::SdPage;

}  // namespace orvconfig
