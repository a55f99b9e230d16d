/*
 * Checks the embedded backdrop pictures in two ways. Each PNG header is read straight from the
 * asset bytes and compared with a table of expected width, height and colour type. The screen
 * types are then walked in fixed groups: every type in a group must return the same embedded
 * pointer and size, and no two groups may share a picture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "embedded_assets.h"
#include "model/screentype.h"

namespace orvconfig {
namespace {

// The signature every PNG file starts with; each asset's first eight bytes are compared with it
// using memcmp.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kColourTypeRgb = 2;
constexpr int kColourTypeRgba = 6;

// Assembles four bytes most significant first, the order PNG stores integers in; for example the
// bytes 00 00 02 00 give 512.
std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

TEST(BackdropsTest, EmbeddedPngHeadersMatchTheTable) {
  // One expected IHDR per embedded asset. Width, height and colour type come from the row, and the
  // bit depth is expected to be 8 for every row.
  struct Row {
    const char* name;
    const unsigned char* data;
    std::size_t size;
    std::uint32_t width;
    std::uint32_t height;
    int colour_type;
  };
  const Row rows[] = {
      {"Pfd", kBackdropPfd, kBackdropPfdSize, 512, 512, kColourTypeRgba},
      {"Nd", kBackdropNd, kBackdropNdSize, 512, 512, kColourTypeRgba},
      {"Ewd", kBackdropEwd, kBackdropEwdSize, 512, 512, kColourTypeRgba},
      {"Sd", kBackdropSd, kBackdropSdSize, 512, 512, kColourTypeRgba},
      {"Mcdu", kBackdropMcdu, kBackdropMcduSize, 512, 384, kColourTypeRgba},
      {"Isi", kBackdropIsi, kBackdropIsiSize, 512, 512, kColourTypeRgba},
      {"Dcdu", kBackdropDcdu, kBackdropDcduSize, 512, 380, kColourTypeRgb},
      {"Draims", kBackdropDraims, kBackdropDraimsSize, 512, 326, kColourTypeRgba},
      {"Iscs", kBackdropIscs, kBackdropIscsSize, 1024, 768, kColourTypeRgba},
      {"Efb", kBackdropEfb, kBackdropEfbSize, 1024, 768, kColourTypeRgba},
      {"Ddrmi", kBackdropDdrmi, kBackdropDdrmiSize, 379, 480, kColourTypeRgba},
  };
  // ASSERT_GE ends the whole test rather than one row, so a too-short asset also skips the rows
  // after it. Its 29 bytes cover the signature, the chunk length and type, and the 13 IHDR bytes
  // read below.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Signature, then the IHDR chunk: length 13, type, width, height, bit depth, colour type.
    ASSERT_GE(row.size, 8u + 8u + 13u);
    EXPECT_EQ(std::memcmp(row.data, kPngSignature, sizeof kPngSignature), 0);
    // The first chunk starts right after the signature; from here the length is at 0, the type at
    // 4, the width at 8, the height at 12, the bit depth at 16 and the colour type at 17.
    const unsigned char* chunk = row.data + 8;
    EXPECT_EQ(BigEndian32(chunk), 13u);
    EXPECT_EQ(std::memcmp(chunk + 4, "IHDR", 4), 0);
    EXPECT_EQ(BigEndian32(chunk + 8), row.width);
    EXPECT_EQ(BigEndian32(chunk + 12), row.height);
    EXPECT_EQ(chunk[16], 8) << "bit depth";
    EXPECT_EQ(chunk[17], row.colour_type) << "colour type";
  }
}

TEST(BackdropsTest, TypesSharingAPictureShareThePointer) {
  const std::vector<std::vector<int>> groups = {
      {0, 2}, {1, 3}, {4}, {5}, {6, 7, 8}, {9}, {10, 11}, {12, 13, 14}, {15}, {16, 17}, {18},
  };
  // Holds one pointer per group; its final size equals the number of groups only if no two groups
  // returned the same picture.
  std::set<const unsigned char*> pictures;
  for (const auto& group : groups) {
    // The group's first index is the reference that every other member is compared with.
    const ScreenType* first = ScreenType::ForIndex(group.front());
    ASSERT_NE(first, nullptr);
    for (int index : group) {
      SCOPED_TRACE(index);
      const ScreenType* type = ScreenType::ForIndex(index);
      ASSERT_NE(type, nullptr);
      EXPECT_EQ(type->backgroundImage(), first->backgroundImage());
      EXPECT_EQ(type->backgroundImageSize(), first->backgroundImageSize());
    }
    pictures.insert(first->backgroundImage());
  }
  EXPECT_EQ(pictures.size(), groups.size()) << "each group has a picture of its own";
}

}  // namespace
}  // namespace orvconfig
