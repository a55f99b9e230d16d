/*
 * Checks the fixed instrument catalogue and the SD page table against expected tables written out
 * here. The catalogue test compares every field of each entry in index order, and further tests
 * check that All() and AllSdPages() hand back one shared object and that ForIndex and
 * ForSdPageIndex reject numbers outside their tables. Backdrop pointers come from the embedded
 * asset arrays and are compared by address, so entries that share a picture must point at the same
 * array.
 */
#include "model/screentype.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "embedded_assets.h"

namespace orvconfig {
namespace {

// One expected catalogue entry; its index is its position in the table, and alpha is checked
// separately as always 255.
struct CatalogueRow {
  const char* name;
  RgbaColor color;
  const unsigned char* image;
  std::size_t image_size;
  float aspect_ratio;
  bool multiple;
  bool screen_only;
};

// The table order must follow catalogue indices, so inserting or reordering an entry means
// shifting every row after it.
TEST(ScreenTypeTest, CatalogueMatchesTable) {
  const CatalogueRow expected[] = {
      {"Left PFD", {255, 107, 107, 255}, kBackdropPfd, kBackdropPfdSize, 1.0f, true, false},
      {"Left ND", {107, 203, 119, 255}, kBackdropNd, kBackdropNdSize, 1.0f, false, false},
      {"Right PFD", {77, 150, 255, 255}, kBackdropPfd, kBackdropPfdSize, 1.0f, true, false},
      {"Right ND", {255, 217, 61, 255}, kBackdropNd, kBackdropNdSize, 1.0f, false, false},
      {"EWD", {199, 125, 255, 255}, kBackdropEwd, kBackdropEwdSize, 1.0f, true, false},
      {"SD", {255, 159, 28, 255}, kBackdropSd, kBackdropSdSize, 1.0f, true, false},
      {"MCDU 1", {0, 180, 216, 255}, kBackdropMcdu, kBackdropMcduSize, 1.3333334f, true, true},
      {"MCDU 2", {247, 37, 133, 255}, kBackdropMcdu, kBackdropMcduSize, 1.3333334f, true, true},
      {"MCDU 3", {144, 190, 109, 255}, kBackdropMcdu, kBackdropMcduSize, 1.3333334f, true, true},
      {"ISI", {87, 117, 144, 255}, kBackdropIsi, kBackdropIsiSize, 1.0f, true, false},
      {"DCDU 1", {249, 65, 68, 255}, kBackdropDcdu, kBackdropDcduSize, 1.3333334f, true, false},
      {"DCDU 2", {243, 114, 44, 255}, kBackdropDcdu, kBackdropDcduSize, 1.3333334f, true, false},
      {"DRAIMS 1", {67, 170, 139, 255}, kBackdropDraims, kBackdropDraimsSize, 1.75f, true, false},
      {"DRAIMS 2", {39, 125, 161, 255}, kBackdropDraims, kBackdropDraimsSize, 1.75f, true, false},
      {"DRAIMS 3", {77, 144, 142, 255}, kBackdropDraims, kBackdropDraimsSize, 1.75f, true, false},
      {"ISCS", {123, 44, 191, 255}, kBackdropIscs, kBackdropIscsSize, 1.3333334f, true, false},
      {"Captain side EFB",
       {86, 11, 173, 255},
       kBackdropEfb,
       kBackdropEfbSize,
       1.3333334f,
       true,
       false},
      {"Copilot side EFB",
       {58, 12, 163, 255},
       kBackdropEfb,
       kBackdropEfbSize,
       1.3333334f,
       true,
       false},
      {"DDRMI", {67, 97, 238, 255}, kBackdropDdrmi, kBackdropDdrmiSize, 0.8f, true, true},
  };
  const auto& all = ScreenType::All();
  // ASSERT rather than EXPECT, so a size mismatch stops the test before the loop indexes past
  // either table.
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ScreenType& type = all[i];
    const CatalogueRow& row = expected[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(type.index(), static_cast<int>(i));
    EXPECT_EQ(type.displayName(), row.name);
    EXPECT_EQ(type.indicatorColor().r, row.color.r);
    EXPECT_EQ(type.indicatorColor().g, row.color.g);
    EXPECT_EQ(type.indicatorColor().b, row.color.b);
    EXPECT_EQ(type.indicatorColor().a, 255);
    // Pointer comparison: an entry must reference the embedded array itself, not a copy of its
    // bytes.
    EXPECT_EQ(type.backgroundImage(), row.image);
    EXPECT_EQ(type.backgroundImageSize(), row.image_size);
    // EXPECT_FLOAT_EQ allows a few units of last place, so this alone would accept a ratio near
    // but not equal to 4/3.
    EXPECT_FLOAT_EQ(type.aspectRatio(), row.aspect_ratio);
    EXPECT_EQ(type.multipleInstancesAllowed(), row.multiple);
    EXPECT_EQ(type.screenOnlyAvailable(), row.screen_only);
    // No entry carries a default page, not even the SD type at index 5.
    EXPECT_FALSE(type.defaultSdPage().has_value());
    EXPECT_EQ(type.supportsSdPage(), i == 5);
  }
  // Exact comparison: the MCDU 1 ratio must be bit-identical to the float quotient 4.0f / 3.0f,
  // which the tolerant check above would not prove.
  EXPECT_EQ(all[6].aspectRatio(), 4.0f / 3.0f);
}

// Same vector, same element storage and same name buffer on both calls, showing the catalogue is
// not rebuilt on a second call.
TEST(ScreenTypeTest, AllIsBuiltOnce) {
  const auto& first = ScreenType::All();
  const auto& second = ScreenType::All();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&first[0], &second[0]);
  EXPECT_EQ(first[5].displayName().data(), second[5].displayName().data());
}

TEST(ScreenTypeTest, ForIndexFindsCatalogueEntries) {
  const auto& all = ScreenType::All();
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    SCOPED_TRACE(i);
    // ForIndex must return the address of the catalogue entry itself, so pointers kept by windows
    // compare equal to All() entries.
    EXPECT_EQ(ScreenType::ForIndex(i), &all[static_cast<std::size_t>(i)]);
  }
  // -1 and 19 sit just outside the 0 to 18 range; INT_MIN and INT_MAX check the extremes.
  for (int missing : {-1, 19, 99, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(ScreenType::ForIndex(missing), nullptr);
  }
  ASSERT_NE(ScreenType::ForIndex(5), nullptr);
  EXPECT_EQ(ScreenType::ForIndex(5)->displayName(), "SD");
  EXPECT_TRUE(ScreenType::ForIndex(5)->supportsSdPage());
}

TEST(ScreenTypeTest, SdPageTable) {
  struct Row {
    int value;
    SdPage page;
    const char* name;
  };
  // Rows in AllSdPages() order; the gap between 12 and 14 is intentional.
  const Row rows[] = {
      {-1, SdPage::AsInXPlane, "As in X-Plane"},
      {0, SdPage::Engine, "Engine"},
      {1, SdPage::Bleed, "Bleed"},
      {2, SdPage::Pressurization, "Pressurization"},
      {3, SdPage::ElectricalAc, "Electrical (AC)"},
      {4, SdPage::Hydraulic, "Hydraulic"},
      {5, SdPage::Fuel, "Fuel"},
      {6, SdPage::Apu, "APU"},
      {7, SdPage::AirConditioning, "Air Conditioning"},
      {8, SdPage::DoorOxygen, "Door / Oxygen"},
      {9, SdPage::Wheel, "Wheel"},
      {10, SdPage::FlightControls, "Flight Controls"},
      {11, SdPage::Cruise, "Cruise"},
      {12, SdPage::Status, "Status"},
      {14, SdPage::ElectricalDc, "Electrical (DC)"},
      {15, SdPage::CircuitBreakers, "Circuit Breakers"},
  };
  const auto& pages = ScreenType::AllSdPages();
  ASSERT_EQ(pages.size(), std::size(rows));
  EXPECT_EQ(&pages, &ScreenType::AllSdPages());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    // The enum values must equal the file and protocol numbers, so renumbering a page breaks saved
    // files.
    EXPECT_EQ(static_cast<int>(row.page), row.value);
    EXPECT_EQ(pages[i], row.page);
    // Round trip: each number maps back to its page and each page to its name.
    EXPECT_EQ(ScreenType::ForSdPageIndex(row.value), row.page);
    EXPECT_EQ(ScreenType::DisplayName(row.page), row.name);
  }
}

TEST(ScreenTypeTest, NumbersOutsideThePageTable) {
  // 13 is the gap in the table, -2 and 16 lie just beyond each end, and the int limits test the
  // extremes.
  for (int value : {13, 16, -2, 100, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ScreenType::ForSdPageIndex(value), std::nullopt);
    // Casting any int32 value to SdPage is valid because the enum has a fixed underlying type, so
    // DisplayName must cope and return an empty string.
    EXPECT_EQ(ScreenType::DisplayName(static_cast<SdPage>(value)), "");
  }
}

}  // namespace
}  // namespace orvconfig
