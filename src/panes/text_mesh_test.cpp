/*
 * Checks the mesh helpers against exact numbers. The first tests cover pixel-to-device conversion
 * and the vertex order of the solid and textured helpers. Text layout is then checked against a
 * fixture atlas whose glyphs all share one size, offset and advance, so snapping, scaling, skipped
 * bytes and empty input can be traced by hand. The fixture reads vertices back as window pixels to
 * compare them with hand-computed positions.
 */
#include "panes/text_mesh.h"

#include <gtest/gtest.h>

#include <string>

namespace orvconfig {
namespace {

TEST(MeshTest, PixelsBecomeDeviceCoordinates) {
  std::vector<float> mesh;
  AppendRectPixels(mesh, 0, 0, 800, 600, 800, 600);
  // (x0,y0)(x1,y0)(x1,y1) and (x0,y0)(x1,y1)(x0,y1), y flipped.
  const std::vector<float> expected = {-1, 1, 1, 1, 1, -1, -1, 1, 1, -1, -1, -1};
  EXPECT_EQ(mesh, expected);

  mesh.clear();
  // At 800 x 600, (200,150) maps to 2*200/800-1 = -0.5 and 1-2*150/600 = 0.5, while the centre
  // (400,300) maps to (0,0).
  AppendTrianglePixels(mesh, 200, 150, 400, 300, 600, 450, 800, 600);
  const std::vector<float> triangle = {-0.5f, 0.5f, 0, 0, 0.5f, -0.5f};
  EXPECT_EQ(mesh, triangle);

  EXPECT_EQ(PixelsToNdc({200, 150, 400, 300, 600, 450}, 800, 600), triangle);
}

TEST(MeshTest, TextQuadVertexOrder) {
  std::vector<float> mesh;
  AppendTextQuad(mesh, 0, 0, 400, 300, 0.25f, 0.5f, 0.75f, 1.0f, 800, 600);
  // Each vertex is four floats; (400,300) is the centre of 800 x 600, hence the zero coordinates.
  const std::vector<float> expected = {-1, 1, 0.25f, 0.5f, 0, 1, 0.75f, 0.5f, 0,  0, 0.75f, 1,
                                       -1, 1, 0.25f, 0.5f, 0, 0, 0.75f, 1,    -1, 0, 0.25f, 1};
  EXPECT_EQ(mesh, expected);
}

// A fixture with a made-up atlas: glyph c sits in column (c - 32) of a 16-texel grid, 10 x 20
// texels, drawn 15 above the baseline, advancing 12.
class TextMeshTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kGlyphCount; ++i) {
      // Glyph index i sits at column i % 32 with a 16-texel step and row i / 32 with a 32-texel
      // step, so the 96 glyphs fill three rows.
      const auto x0 = static_cast<uint16_t>((i % 32) * 16);
      const auto y0 = static_cast<uint16_t>((i / 32) * 32);
      glyphs_[static_cast<std::size_t>(i)] = BakedGlyph{
          x0,     y0,   static_cast<uint16_t>(x0 + 10), static_cast<uint16_t>(y0 + 20), 1.4f,
          -15.0f, 12.0f};
    }
  }

  std::vector<float> Build(const char* text, float scale = 1.0f, float offsetX = 0,
                           float offsetY = 0) const {
    return BuildTextMesh(glyphs_, text, kWidth, kHeight, 100, 200, scale, offsetX, offsetY);
  }

  // Window pixel of vertex `v` of a mesh.
  static float PixelX(const std::vector<float>& mesh, std::size_t v) {
    // Inverts PixelToNdcX; consecutive vertices are four floats apart.
    return (mesh[v * 4] + 1.0f) * kWidth / 2.0f;
  }
  static float PixelY(const std::vector<float>& mesh, std::size_t v) {
    return (1.0f - mesh[v * 4 + 1]) * kHeight / 2.0f;
  }

  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 800;
  GlyphTable glyphs_{};
};

TEST_F(TextMeshTest, GlyphsSnapToPixelsAndAdvance) {
  const std::vector<float> mesh = Build("AB");
  ASSERT_EQ(mesh.size(), 2u * 24u);
  // 'A': pen 100, floor(100 + 1.4 + 0.5) = 101; top floor(200 - 15 + 0.5) = 185.
  EXPECT_NEAR(PixelX(mesh, 0), 101, 1e-3);
  EXPECT_NEAR(PixelY(mesh, 0), 185, 1e-3);
  // Vertex 2 is the far corner: 101 + 10 and 185 + 20.
  EXPECT_NEAR(PixelX(mesh, 2), 111, 1e-3);
  EXPECT_NEAR(PixelY(mesh, 2), 205, 1e-3);
  // 'B' one advance later.
  EXPECT_NEAR(PixelX(mesh, 6), 113, 1e-3);
  // Texture box of 'A' (65 - 32 = 33: column 1, row 1).
  EXPECT_FLOAT_EQ(mesh[2], 16.0f / 512);
  // Floats 2 and 3 are u0 and v0 of vertex 0; 'A' is index 33, so column 1 times 16 and row 1
  // times 32.
  EXPECT_FLOAT_EQ(mesh[3], 32.0f / 512);
  // Floats 10 and 11 are u1 and v1 of vertex 2: 16 + 10 and 32 + 20 texels.
  EXPECT_FLOAT_EQ(mesh[10], 26.0f / 512);
  EXPECT_FLOAT_EQ(mesh[11], 52.0f / 512);
}

TEST_F(TextMeshTest, ScaledAboutTheOriginThenShifted) {
  const std::vector<float> mesh = Build("AB", 0.5f, 3, -4);
  ASSERT_EQ(mesh.size(), 2u * 24u);
  // Corner (101, 185) -> ((101 - 100) * 0.5 + 100 + 3, (185 - 200) * 0.5 + 200 - 4).
  EXPECT_NEAR(PixelX(mesh, 0), 103.5f, 1e-3);
  // (185 - 200) * 0.5 + 200 - 4 = 188.5.
  EXPECT_NEAR(PixelY(mesh, 0), 188.5f, 1e-3);
  // Second glyph at (113 - 100) * 0.5 + 103.
  EXPECT_NEAR(PixelX(mesh, 6), 109.5f, 1e-3);
}

TEST_F(TextMeshTest, BytesOutsideTheAtlasAreSkippedWithoutAGap) {
  const struct {
    const char* name;
    std::string text;
  } rows[] = {{"UTF-8 e acute",
               "A\xC3\xA9"
               "B"},
              {"control characters",
               "A\t\n\x01"
               "B"},
              {"byte 255",
               "A\xFF"
               "B"}};
  const std::vector<float> plain = Build("AB");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Equality with the plain mesh shows the skipped bytes moved neither the pen nor the output.
    EXPECT_EQ(Build(row.text.c_str()), plain);
  }
  // Space and DEL (127) are in the atlas and advance the pen.
  EXPECT_EQ(Build(" \x7F").size(), 2u * 24u);
}

TEST_F(TextMeshTest, EmptyResults) {
  EXPECT_TRUE(Build(nullptr).empty());
  EXPECT_TRUE(Build("").empty());
  // A zero width here, and a negative height below, each return before any glyph is read.
  EXPECT_TRUE(BuildTextMesh(glyphs_, "A", 0, 800, 0, 0, 1, 0, 0).empty());
  EXPECT_TRUE(BuildTextMesh(glyphs_, "A", 1000, -1, 0, 0, 1, 0, 0).empty());
}

TEST(TextScaleTest, HeightOverBakingHeight) {
  EXPECT_FLOAT_EQ(TextScaleForHeight(24), 0.5f);
  EXPECT_FLOAT_EQ(TextScaleForHeight(96), 2.0f);
  // A zero baking height falls back to 1 instead of dividing by zero.
  EXPECT_FLOAT_EQ(TextScaleForHeight(30, 0), 1.0f);
}

}  // namespace
}  // namespace orvconfig
