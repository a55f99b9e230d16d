#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Triangle meshes for the pane renderer, free of GL: positions in window pixels (origin at the
// window's top-left corner, y downward) go in, normalised device coordinates come out. Solid
// meshes hold (x, y) per vertex, textured meshes (x, y, u, v); every mesh is a list of
// independent triangles. Pure functions: thread-safe.

namespace orvconfig {

// One glyph of the baked atlas: its box in atlas texels, the offset of that box from the pen
// position on the baseline, and the pen's advance (pixels at the baking height).
struct BakedGlyph {
  uint16_t x0 = 0;
  uint16_t y0 = 0;
  uint16_t x1 = 0;
  uint16_t y1 = 0;
  float xoff = 0.0f;
  float yoff = 0.0f;
  float xadvance = 0.0f;
};

// The atlas holds the characters 32 to 127, baked at kFontPixelHeight into a square of
// kAtlasSize texels.
inline constexpr int kFirstGlyph = 32;
inline constexpr int kGlyphCount = 96;
inline constexpr int kAtlasSize = 512;
inline constexpr float kFontPixelHeight = 48.0f;
using GlyphTable = std::array<BakedGlyph, kGlyphCount>;

// Window pixel to device coordinate for a width x height drawable.
inline float PixelToNdcX(float px, int width) {
  return 2.0f * px / static_cast<float>(width) - 1.0f;
}
inline float PixelToNdcY(float py, int height) {
  return 1.0f - 2.0f * py / static_cast<float>(height);
}

// One triangle (6 floats).
void AppendTrianglePixels(std::vector<float>& mesh, float x1, float y1, float x2, float y2,
                          float x3, float y3, int width, int height);
// Triangles (x0,y0)(x1,y0)(x1,y1) and (x0,y0)(x1,y1)(x0,y1) (12 floats).
void AppendRectPixels(std::vector<float>& mesh, float x0, float y0, float x1, float y1, int width,
                      int height);
// Six textured vertices (24 floats) covering (x0,y0)-(x1,y1) with texture box (u0,v0)-(u1,v1).
void AppendTextQuad(std::vector<float>& mesh, float x0, float y0, float x1, float y1, float u0,
                    float v0, float u1, float v1, int width, int height);
// Converts a list of (x, y) window pixels into a solid mesh.
std::vector<float> PixelsToNdc(const std::vector<float>& pixels, int width, int height);

// Glyph quads for the bytes 32..127 of the zero-terminated `text`, pen starting at (x, baselineY);
// other bytes are skipped without moving the pen. Each glyph is snapped to whole pixels at the
// baking scale, then scaled by `scale` about (x, baselineY) and shifted by (offsetX, offsetY).
// Empty when `text` is null or a viewport size is not positive.
std::vector<float> BuildTextMesh(const GlyphTable& glyphs, const char* text, int viewportWidth,
                                 int viewportHeight, float x, float baselineY, float scale,
                                 float offsetX, float offsetY);

// Scale that draws text `heightPixels` high; 1 when the baking height is not positive.
float TextScaleForHeight(float heightPixels, float fontPixelHeight = kFontPixelHeight);

}  // namespace orvconfig
