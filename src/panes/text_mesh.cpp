/*
 * Turns window-pixel positions into independent triangles in normalised device coordinates, with
 * two floats per solid vertex and four per textured vertex. The rectangle helper reuses the
 * triangle helper. The text builder places one snapped glyph box per atlas byte and hands it to
 * the textured quad helper, which converts its own corners. Nothing is shared between calls; each
 * function only appends to or returns a vector.
 */
#include "panes/text_mesh.h"

#include <cmath>

namespace orvconfig {

void AppendTrianglePixels(std::vector<float>& mesh, float x1, float y1, float x2, float y2,
                          float x3, float y3, int width, int height) {
  mesh.insert(mesh.end(),
              {PixelToNdcX(x1, width), PixelToNdcY(y1, height), PixelToNdcX(x2, width),
               PixelToNdcY(y2, height), PixelToNdcX(x3, width), PixelToNdcY(y3, height)});
}

void AppendRectPixels(std::vector<float>& mesh, float x0, float y0, float x1, float y1, int width,
                      int height) {
  // Both triangles share the diagonal from (x0,y0) to (x1,y1), so together they cover the
  // rectangle without overlap.
  AppendTrianglePixels(mesh, x0, y0, x1, y0, x1, y1, width, height);
  AppendTrianglePixels(mesh, x0, y0, x1, y1, x0, y1, width, height);
}

void AppendTextQuad(std::vector<float>& mesh, float x0, float y0, float x1, float y1, float u0,
                    float v0, float u1, float v1, int width, int height) {
  const float nx0 = PixelToNdcX(x0, width);
  const float ny0 = PixelToNdcY(y0, height);
  const float nx1 = PixelToNdcX(x1, width);
  const float ny1 = PixelToNdcY(y1, height);
  // The corner order matches AppendRectPixels, and each vertex carries the texture corner matching
  // its position: u0 pairs with x0 and v0 with y0.
  mesh.insert(mesh.end(), {nx0, ny0, u0, v0, nx1, ny0, u1, v0, nx1, ny1, u1, v1,
                           nx0, ny0, u0, v0, nx1, ny1, u1, v1, nx0, ny1, u0, v1});
}

std::vector<float> PixelsToNdc(const std::vector<float>& pixels, int width, int height) {
  std::vector<float> mesh;
  mesh.reserve(pixels.size());
  // The i + 1 bound drops a trailing unpaired value instead of reading past the end.
  for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) {
    mesh.push_back(PixelToNdcX(pixels[i], width));
    mesh.push_back(PixelToNdcY(pixels[i + 1], height));
  }
  return mesh;
}

std::vector<float> BuildTextMesh(const GlyphTable& glyphs, const char* text, int viewportWidth,
                                 int viewportHeight, float x, float baselineY, float scale,
                                 float offsetX, float offsetY) {
  std::vector<float> mesh;
  if (text == nullptr || viewportWidth <= 0 || viewportHeight <= 0) return mesh;
  const float atlas = static_cast<float>(kAtlasSize);
  // Scaling about the text origin keeps the pen's advance in baking units.
  auto mapX = [&](float cornerX) { return (cornerX - x) * scale + x + offsetX; };
  auto mapY = [&](float cornerY) { return (cornerY - baselineY) * scale + baselineY + offsetY; };
  float penX = x;
  for (const char* p = text; *p != '\0'; ++p) {
    const int c = static_cast<unsigned char>(*p);
    if (c < kFirstGlyph || c >= kFirstGlyph + kGlyphCount) continue;
    const BakedGlyph& g = glyphs[static_cast<std::size_t>(c - kFirstGlyph)];
    // Adding 0.5 before floor rounds to the nearest pixel, so a pen at 100 with xoff 1.4 gives
    // 101.
    const float gx = std::floor(penX + g.xoff + 0.5f);
    const float gy = std::floor(baselineY + g.yoff + 0.5f);
    const float gx1 = gx + static_cast<float>(g.x1 - g.x0);
    const float gy1 = gy + static_cast<float>(g.y1 - g.y0);
    AppendTextQuad(mesh, mapX(gx), mapY(gy), mapX(gx1), mapY(gy1), g.x0 / atlas, g.y0 / atlas,
                   g.x1 / atlas, g.y1 / atlas, viewportWidth, viewportHeight);
    // The advance stays unscaled and mapX scales it along with the corners, so the next glyph
    // lands at x + advance * scale.
    penX += g.xadvance;
  }
  return mesh;
}

float TextScaleForHeight(float heightPixels, float fontPixelHeight) {
  return fontPixelHeight > 0.0f ? heightPixels / fontPixelHeight : 1.0f;
}

}  // namespace orvconfig
