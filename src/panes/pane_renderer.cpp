// The pane renderer: the drawing half of ORV_Window. Its GL objects, glyph atlas and backdrop
// cache are process-wide and belong to the main thread and the background window's context.

#include <spdlog/spdlog.h>
#include <stb/stb_image.h>
#include <stb/stb_truetype.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "embedded_assets.h"
#include "panes/orv_window.h"
#include "panes/text_mesh.h"

namespace orvconfig {

namespace {

// Positions arrive already in normalized device coordinates, so every mesh is converted from
// window pixels with the viewport size before it is uploaded.
const char* const kSolidVertexShader =
    "attribute vec2 aPosition;\n"
    "void main() {\n"
    "  gl_Position = vec4(aPosition, 0.0, 1.0);\n"
    "}\n";

// The GL_ES guard limits the precision line to GLSL ES, where a fragment shader needs a default
// float precision.
const char* const kSolidFragmentShader =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "uniform vec4 uColor;\n"
    "void main() {\n"
    "  gl_FragColor = uColor;\n"
    "}\n";

const char* const kTexturedVertexShader =
    "attribute vec2 aPosition;\n"
    "attribute vec2 aUv;\n"
    "varying vec2 vUv;\n"
    "void main() {\n"
    "  vUv = aUv;\n"
    "  gl_Position = vec4(aPosition, 0.0, 1.0);\n"
    "}\n";

// The atlas is uploaded as GL_ALPHA, so only its alpha channel carries glyph coverage. That
// coverage scales the colour's alpha, and blending does the rest.
const char* const kTextFragmentShader =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 vUv;\n"
    "uniform sampler2D uFont;\n"
    "uniform vec4 uTextColor;\n"
    "void main() {\n"
    "  float alpha = texture2D(uFont, vUv).a;\n"
    "  gl_FragColor = vec4(uTextColor.rgb, uTextColor.a * alpha);\n"
    "}\n";

// uAlpha fades the whole picture on top of its own alpha; RenderPaneContent passes 0.9 times the
// pane's brightness factor.
const char* const kImageFragmentShader =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 vUv;\n"
    "uniform sampler2D uTexture;\n"
    "uniform float uAlpha;\n"
    "void main() {\n"
    "  vec4 color = texture2D(uTexture, vUv);\n"
    "  gl_FragColor = vec4(color.rgb, color.a * uAlpha);\n"
    "}\n";

// Shared GL objects and the baked font. Ids are 0 when absent; locations are valid only while
// the matching program exists.
struct Renderer {
  GLuint solidProgram = 0;
  // Shared by the pane fill, the bevel bands and the help box; each draw re-uploads its mesh with
  // BufferData.
  GLuint solidVertexBuffer = 0;
  GLint solidPositionLocation = -1;
  GLint solidColorLocation = -1;
  GLuint textProgram = 0;
  // Also carries the backdrop quads drawn through the image program.
  GLuint textVertexBuffer = 0;
  GLuint fontTexture = 0;
  GLint textPositionLocation = -1;
  GLint textUvLocation = -1;
  GLint textColorLocation = -1;
  GLint fontSamplerLocation = -1;
  GLuint imageProgram = 0;
  GLint imagePositionLocation = -1;
  GLint imageUvLocation = -1;
  GLint imageSamplerLocation = -1;
  GLint imageAlphaLocation = -1;
  // Owned copy of the embedded font; stbtt reads the glyph outlines from it while baking.
  std::vector<unsigned char> fontData;
  GlyphTable bakedChars{};
  // Set once the atlas is baked. Until then BuildTextMeshScaled returns an empty mesh, which
  // DrawTextMesh skips.
  bool glyphsBaked = false;
  int atlasWidth = kAtlasSize;
  int atlasHeight = kAtlasSize;
  // The pixel height the glyphs are baked at; TextScaleForHeight takes it to turn a wanted text
  // height into a scale.
  float fontPixelHeight = kFontPixelHeight;
};

Renderer g_renderer;
// Gates RenderPane and ShutdownRenderer; it becomes true only when every initialization step
// succeeded.
bool g_renderer_initialized = false;
// Copied in by InitializeRenderer. Every GL call here outside CompileShader and CreateProgram goes
// through it, so none of them may run before that copy.
GladGLES2Context g_gl{};
// Keyed by the address of a backdrop's embedded PNG bytes: types sharing a picture share one.
std::unordered_map<const unsigned char*, BackgroundTexture> g_background_textures;

// Deletes every GL object the renderer holds and the backdrop cache; ids go back to 0.
void ReleaseRendererObjects() {
  // Each id is zeroed after deletion, so a second call deletes nothing twice.
  Renderer& r = g_renderer;
  if (r.textVertexBuffer != 0) g_gl.DeleteBuffers(1, &r.textVertexBuffer);
  r.textVertexBuffer = 0;
  if (r.fontTexture != 0) g_gl.DeleteTextures(1, &r.fontTexture);
  r.fontTexture = 0;
  if (r.textProgram != 0) g_gl.DeleteProgram(r.textProgram);
  r.textProgram = 0;
  if (r.imageProgram != 0) g_gl.DeleteProgram(r.imageProgram);
  r.imageProgram = 0;
  if (r.solidVertexBuffer != 0) g_gl.DeleteBuffers(1, &r.solidVertexBuffer);
  r.solidVertexBuffer = 0;
  if (r.solidProgram != 0) g_gl.DeleteProgram(r.solidProgram);
  r.solidProgram = 0;
  // The backdrop textures live in the same context as the programs, so they are released with
  // them. Clearing the map makes the next draw decode and upload them again.
  for (auto& [picture, texture] : g_background_textures) {
    if (texture.texture != 0) g_gl.DeleteTextures(1, &texture.texture);
  }
  g_background_textures.clear();
}

// Decodes and uploads one backdrop; null when it cannot be (nothing is cached then, so the next
// drawing tries again).
const BackgroundTexture* BackdropTexture(const unsigned char* picture, uint64_t size) {
  // unordered_map keeps element addresses stable across inserts, so the returned pointer stays
  // usable until the map is cleared.
  if (auto found = g_background_textures.find(picture); found != g_background_textures.end()) {
    return &found->second;
  }
  // stbi_load_from_memory takes an int length, so larger buffers are refused rather than
  // truncated.
  if (size > static_cast<uint64_t>(INT_MAX)) return nullptr;
  int width = 0, height = 0, channels = 0;
  // STBI_rgb_alpha forces four channels whatever the file holds, which is why the upload below is
  // always GL_RGBA.
  stbi_uc* pixels = stbi_load_from_memory(picture, static_cast<int>(size), &width, &height,
                                          &channels, STBI_rgb_alpha);
  if (pixels == nullptr) return nullptr;
  if (width < 1 || height < 1) {
    stbi_image_free(pixels);
    return nullptr;
  }
  GLuint texture = 0;
  // A zero id means no texture was created; the decoded pixels are freed before giving up.
  g_gl.GenTextures(1, &texture);
  if (texture == 0) {
    stbi_image_free(pixels);
    return nullptr;
  }
  g_gl.BindTexture(GL_TEXTURE_2D, texture);
  // Linear filtering without mipmaps and clamp-to-edge wrapping keep a non-power-of-two picture
  // complete under OpenGL ES 2.0.
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  g_gl.BindTexture(GL_TEXTURE_2D, 0);
  stbi_image_free(pixels);
  // Keyed by the picture pointer, so any other backdrop that points at the same bytes gets this
  // entry from the lookup above.
  auto [entry, inserted] =
      g_background_textures.emplace(picture, BackgroundTexture{texture, width, height});
  return &entry->second;
}

// Standard over blending. Callers switch GL_BLEND off again when they are done, so later draws do
// not inherit it.
void EnableAlphaBlending() {
  g_gl.Enable(GL_BLEND);
  g_gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// One backdrop quad through the image program and the text vertex buffer.
void DrawImageMesh(const std::vector<float>& mesh, GLuint texture, float alpha) {
  // The mesh interleaves x, y, u, v per vertex, hence the 16-byte stride, the UV offset of 8 bytes
  // and a vertex count of size / 4; a six-vertex quad is 24 floats.
  const Renderer& r = g_renderer;
  EnableAlphaBlending();
  g_gl.UseProgram(r.imageProgram);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, texture);
  g_gl.Uniform1i(r.imageSamplerLocation, 0);
  g_gl.Uniform1f(r.imageAlphaLocation, alpha);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, r.textVertexBuffer);
  g_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(float)),
                  mesh.data(), GL_DYNAMIC_DRAW);
  const auto position = static_cast<GLuint>(r.imagePositionLocation);
  const auto uv = static_cast<GLuint>(r.imageUvLocation);
  g_gl.EnableVertexAttribArray(position);
  g_gl.EnableVertexAttribArray(uv);
  g_gl.VertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  g_gl.VertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                           reinterpret_cast<const void*>(2 * sizeof(float)));
  g_gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.size() / 4));
  // The arrays are disabled again so that a later draw with another program does not read these
  // attribute slots.
  g_gl.DisableVertexAttribArray(position);
  g_gl.DisableVertexAttribArray(uv);
  g_gl.Disable(GL_BLEND);
}

// A label drawn eight times around its place in the outline colour, then once on top.
void DrawOutlinedLabel(const std::string& text, int vw, int vh, float x, float baseline,
                       float scale, float outline, const ColorRGBA& outlineColor,
                       const ColorRGBA& color) {
  // 0.71 is about 1/sqrt(2), so the diagonal copies sit roughly as far from the label as the axis
  // copies; an outline of 2.5 gives diagonal offsets of 1.775 on each axis. The plain label is
  // drawn last so it covers the outline copies.
  const float d = 0.71f * outline;
  const float offsets[8][2] = {{outline, 0}, {-outline, 0}, {0, outline}, {0, -outline},
                               {d, d},       {d, -d},       {-d, d},      {-d, -d}};
  for (const auto& offset : offsets) {
    ORV_Window::DrawTextMesh(ORV_Window::BuildTextMeshScaled(text.c_str(), vw, vh, x, baseline,
                                                             scale, offset[0], offset[1]),
                             outlineColor);
  }
  ORV_Window::DrawTextMesh(
      ORV_Window::BuildTextMeshScaled(text.c_str(), vw, vh, x, baseline, scale, 0, 0), color);
}

// The spec's desktop position and size, in the form the pane geometry functions take.
PaneRect RectOf(const WindowSpec& spec) {
  return PaneRect{spec.x(), spec.y(), spec.width(), spec.height()};
}

}  // namespace

// --- Set-up and tear-down ---------------------------------------------------------------------

bool ORV_Window::InitializeRenderer(const GladGLES2Context& gl) {
  // The loader table is copied first because both initialization steps issue their GL calls
  // through g_gl.
  g_gl = gl;
  // && stops at the first failing step, so the text renderer is not built after the line renderer
  // has failed.
  bool ok = InitializeLineRenderer() && InitializeTextRenderer();
  if (!ok) {
    // The steps that succeeded hold objects in the current context; nobody would free them.
    ReleaseRendererObjects();
  }
  // Stays false on failure, so RenderPane draws nothing and ShutdownRenderer has nothing to
  // release.
  g_renderer_initialized = ok;
  return ok;
}

bool ORV_Window::InitializeLineRenderer() {
  Renderer& r = g_renderer;
  r.solidProgram = CreateProgram(g_gl, kSolidVertexShader, kSolidFragmentShader);
  if (r.solidProgram == 0) return false;
  r.solidPositionLocation = g_gl.GetAttribLocation(r.solidProgram, "aPosition");
  r.solidColorLocation = g_gl.GetUniformLocation(r.solidProgram, "uColor");
  // A missing attribute or uniform reports -1. Failing here keeps the later casts of these
  // locations to GLuint meaningful.
  if (r.solidPositionLocation < 0 || r.solidColorLocation < 0) return false;
  g_gl.GenBuffers(1, &r.solidVertexBuffer);
  return r.solidVertexBuffer != 0;
}

bool ORV_Window::InitializeTextRenderer() {
  Renderer& r = g_renderer;
  r.textProgram = CreateProgram(g_gl, kTexturedVertexShader, kTextFragmentShader);
  if (r.textProgram == 0) return false;
  r.textPositionLocation = g_gl.GetAttribLocation(r.textProgram, "aPosition");
  r.textUvLocation = g_gl.GetAttribLocation(r.textProgram, "aUv");
  r.textColorLocation = g_gl.GetUniformLocation(r.textProgram, "uTextColor");
  r.fontSamplerLocation = g_gl.GetUniformLocation(r.textProgram, "uFont");
  if (r.textPositionLocation < 0 || r.textUvLocation < 0 || r.textColorLocation < 0 ||
      r.fontSamplerLocation < 0) {
    return false;
  }

  // Copy of the embedded TTF bytes, read by stbtt_BakeFontBitmap.
  r.fontData.assign(kPublicSansRegularTtf, kPublicSansRegularTtf + kPublicSansRegularTtfSize);
  // A zero-filled single-channel atlas that the baker draws glyph coverage into.
  std::vector<unsigned char> bitmap(static_cast<std::size_t>(r.atlasWidth) * r.atlasHeight, 0);
  stbtt_bakedchar baked[kGlyphCount];
  // Looks up font index 0 in the file; a negative offset means no font was found, so baking is not
  // attempted.
  const int offset = stbtt_GetFontOffsetForIndex(r.fontData.data(), 0);
  if (offset < 0) return false;
  // A positive result means every glyph found room in the atlas.
  if (stbtt_BakeFontBitmap(r.fontData.data(), offset, r.fontPixelHeight, bitmap.data(),
                           r.atlasWidth, r.atlasHeight, kFirstGlyph, kGlyphCount, baked) <= 0) {
    return false;
  }
  // The stbtt rectangles, offsets and advances are copied into the GlyphTable that BuildTextMesh
  // reads.
  for (int i = 0; i < kGlyphCount; ++i) {
    r.bakedChars[static_cast<std::size_t>(i)] =
        BakedGlyph{baked[i].x0,   baked[i].y0,   baked[i].x1,      baked[i].y1,
                   baked[i].xoff, baked[i].yoff, baked[i].xadvance};
  }
  r.glyphsBaked = true;

  g_gl.GenTextures(1, &r.fontTexture);
  if (r.fontTexture == 0) return false;
  g_gl.BindTexture(GL_TEXTURE_2D, r.fontTexture);
  // One byte per texel, which the text shader samples as alpha.
  g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, r.atlasWidth, r.atlasHeight, 0, GL_ALPHA,
                  GL_UNSIGNED_BYTE, bitmap.data());
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g_gl.BindTexture(GL_TEXTURE_2D, 0);

  // Shared with DrawImageMesh, which draws backdrops through it.
  g_gl.GenBuffers(1, &r.textVertexBuffer);
  if (r.textVertexBuffer == 0) return false;

  // Reuses the textured vertex shader, so image meshes and text meshes share the x, y, u, v
  // layout.
  r.imageProgram = CreateProgram(g_gl, kTexturedVertexShader, kImageFragmentShader);
  if (r.imageProgram == 0) return false;
  r.imagePositionLocation = g_gl.GetAttribLocation(r.imageProgram, "aPosition");
  r.imageUvLocation = g_gl.GetAttribLocation(r.imageProgram, "aUv");
  r.imageSamplerLocation = g_gl.GetUniformLocation(r.imageProgram, "uTexture");
  r.imageAlphaLocation = g_gl.GetUniformLocation(r.imageProgram, "uAlpha");
  // The step succeeds only if all four image locations exist.
  return r.imagePositionLocation >= 0 && r.imageUvLocation >= 0 && r.imageSamplerLocation >= 0 &&
         r.imageAlphaLocation >= 0;
}

void ORV_Window::ShutdownRenderer() {
  // After a failed InitializeRenderer the objects were already released there, so nothing is left
  // to free.
  if (!g_renderer_initialized) return;
  ReleaseRendererObjects();
  g_renderer_initialized = false;
}

bool ORV_Window::RendererInitialized() { return g_renderer_initialized; }

unsigned ORV_Window::CompileShader(const GladGLES2Context& gl, unsigned type, const char* source) {
  const GLuint shader = gl.CreateShader(type);
  if (shader == 0) return 0;
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint status = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return shader;
  GLint length = 0;
  gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL_INFO_LOG_LENGTH counts the terminating null, so a length of 1 means an empty log; resizing
  // to the count written drops that null.
  if (length > 1) {
    std::string log(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    gl.GetShaderInfoLog(shader, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::max<GLsizei>(written, 0)));
    spdlog::error("Shader compile error: {}", log);
  }
  // A shader that failed to compile is deleted here, so callers only ever see 0 or a compiled
  // shader.
  gl.DeleteShader(shader);
  return 0;
}

unsigned ORV_Window::CreateProgram(const GladGLES2Context& gl, const char* vertexSource,
                                   const char* fragmentSource) {
  // Both stages are compiled before either is checked, so whichever one succeeded is deleted below
  // when the other failed.
  const GLuint vertex = CompileShader(gl, GL_VERTEX_SHADER, vertexSource);
  const GLuint fragment = CompileShader(gl, GL_FRAGMENT_SHADER, fragmentSource);
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) gl.DeleteShader(vertex);
    if (fragment != 0) gl.DeleteShader(fragment);
    return 0;
  }
  const GLuint program = gl.CreateProgram();
  if (program == 0) {
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    return 0;
  }
  gl.AttachShader(program, vertex);
  gl.AttachShader(program, fragment);
  gl.LinkProgram(program);
  // Flagged for deletion; they stay attached until the program goes.
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
  GLint linked = GL_FALSE;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  // A link failure deletes the program, so 0 is the only failure result.
  if (linked == GL_TRUE) return program;
  gl.DeleteProgram(program);
  return 0;
}

// --- Meshes -----------------------------------------------------------------------------------

void ORV_Window::AppendTrianglePixels(std::vector<float>& mesh, float x1, float y1, float x2,
                                      float y2, float x3, float y3, int width, int height) {
  // Qualified with orvconfig:: because unqualified lookup inside this member would find the member
  // itself and recurse.
  orvconfig::AppendTrianglePixels(mesh, x1, y1, x2, y2, x3, y3, width, height);
}

void ORV_Window::AppendRectPixels(std::vector<float>& mesh, float x0, float y0, float x1, float y1,
                                  int width, int height) {
  orvconfig::AppendRectPixels(mesh, x0, y0, x1, y1, width, height);
}

void ORV_Window::AppendTextQuad(std::vector<float>& mesh, float x0, float y0, float x1, float y1,
                                float u0, float v0, float u1, float v1, int width, int height) {
  orvconfig::AppendTextQuad(mesh, x0, y0, x1, y1, u0, v0, u1, v1, width, height);
}

std::vector<float> ORV_Window::BuildTextMeshScaled(const char* text, int viewportWidth,
                                                   int viewportHeight, float x, float baselineY,
                                                   float scale, float offsetX, float offsetY) {
  // Without baked glyphs there is nothing to map UVs to, and the empty mesh makes DrawTextMesh
  // return at once.
  if (!g_renderer.glyphsBaked) return {};
  return BuildTextMesh(g_renderer.bakedChars, text, viewportWidth, viewportHeight, x, baselineY,
                       scale, offsetX, offsetY);
}

// --- Drawing ----------------------------------------------------------------------------------

void ORV_Window::DrawTextMesh(const std::vector<float>& mesh, const ColorRGBA& color) {
  // An empty mesh returns before any GL state is changed.
  if (mesh.empty()) return;
  const Renderer& r = g_renderer;
  EnableAlphaBlending();
  g_gl.UseProgram(r.textProgram);
  // The uniforms are set after UseProgram, since glUniform writes to the program in use.
  g_gl.Uniform4f(r.textColorLocation, color.r, color.g, color.b, color.a);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, r.fontTexture);
  g_gl.Uniform1i(r.fontSamplerLocation, 0);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, r.textVertexBuffer);
  g_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(float)),
                  mesh.data(), GL_DYNAMIC_DRAW);
  const auto position = static_cast<GLuint>(r.textPositionLocation);
  const auto uv = static_cast<GLuint>(r.textUvLocation);
  g_gl.EnableVertexAttribArray(position);
  g_gl.EnableVertexAttribArray(uv);
  g_gl.VertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  g_gl.VertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                           reinterpret_cast<const void*>(2 * sizeof(float)));
  g_gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.size() / 4));
  g_gl.DisableVertexAttribArray(position);
  g_gl.DisableVertexAttribArray(uv);
  g_gl.Disable(GL_BLEND);
}

void ORV_Window::DrawSolidTriangles(unsigned buffer, const std::vector<float>& mesh,
                                    const ColorRGBA& color) {
  // Leaves blending alone; callers that need alpha enable and disable it around the call.
  if (mesh.empty()) return;
  const Renderer& r = g_renderer;
  g_gl.UseProgram(r.solidProgram);
  g_gl.Uniform4f(r.solidColorLocation, color.r, color.g, color.b, color.a);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
  g_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(float)),
                  mesh.data(), GL_DYNAMIC_DRAW);
  const auto position = static_cast<GLuint>(r.solidPositionLocation);
  g_gl.EnableVertexAttribArray(position);
  g_gl.VertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  // Two floats per vertex, so size / 2 vertices; a rectangle is two triangles, or 12 floats.
  g_gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.size() / 2));
  g_gl.DisableVertexAttribArray(position);
}

ColorRGBA ORV_Window::GetEdgeColor(int distance, float intensity) {
  return EdgeColor(distance, intensity);
}

std::array<ColorRGBA, 4> ORV_Window::ComputeBorderColorsForPane(float intensity) const {
  // A window without a spec draws grey, fully opaque edges.
  if (!spec_.has_value()) {
    const ColorRGBA grey{0.5f, 0.5f, 0.5f, 1.0f};
    return {grey, grey, grey, grey};
  }
  // The monitor list is fixed after start-up and read without the lock.
  return BorderColors(ORVConfigState::GetInstance().monitors(), RectOf(*spec_), intensity);
}

void ORV_Window::RenderPane(int originX, int originY) {
  if (!g_renderer_initialized || !spec_.has_value()) return;
  active_ = true;
  int selectedIndex = -1;
  {
    ORVConfigState& state = ORVConfigState::GetInstance();
    // The shared lock is held only for this read, so the drawing below runs without the state
    // lock.
    std::shared_lock lock(state.mutex());
    selectedIndex = state.selectedIndex();
  }
  // A specIndex_ of size_t(-1) or a negative selectedIndex never counts as selected.
  const bool selected = specIndex_ != static_cast<std::size_t>(-1) && selectedIndex >= 0 &&
                        static_cast<std::size_t>(selectedIndex) == specIndex_;
  RenderPaneContent(selected, originX, originY);
}

void ORV_Window::RenderPaneContent(bool selected, int originX, int originY) {
  if (!spec_.has_value()) return;
  const WindowSpec& spec = *spec_;
  int vw = 0, vh = 0;
  // With no current GL window, vw and vh stay 0, and the clip box below then reports nothing
  // visible.
  if (SDL_Window* window = SDL_GL_GetCurrentWindow(); window != nullptr) {
    SDL_GL_GetDrawableSize(window, &vw, &vh);
  }
  const int w = spec.width();
  const int h = spec.height();
  const int b = spec.border();
  // Subtracting in int64_t keeps a far-off spec position and origin from overflowing int before
  // the float conversion.
  const float L = static_cast<float>(int64_t{spec.x()} - originX);
  const float T = static_cast<float>(int64_t{spec.y()} - originY);

  PaneRect clip;
  if (!PaneClipBox(int64_t{spec.x()} - originX, int64_t{spec.y()} - originY, w, h, vw, vh, &clip)) {
    return;
  }
  g_gl.Viewport(0, 0, vw, vh);
  g_gl.Enable(GL_SCISSOR_TEST);
  // glScissor counts y from the bottom, so the window-pixel box is flipped: with vh 800 and a box
  // at y 700 of height 100, the scissor y is 0.
  g_gl.Scissor(clip.x, vh - clip.y - clip.height, clip.width, clip.height);

  const ScreenType* type = spec.screenType();
  // A near-black fill when the spec has no screen type.
  ColorRGBA base{0.02f, 0.02f, 0.02f, 1.0f};
  if (type != nullptr) {
    const RgbaColor c = type->indicatorColor();
    // The indicator colour's 0..255 channels are scaled to 0..1, and alpha is forced to opaque.
    base = ColorRGBA{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
  }
  // Unselected panes are dimmed to 45 % in the fill, backdrop, labels and bevel.
  const float M = selected ? 1.0f : 0.45f;

  std::vector<float> mesh;
  // The whole pane is painted black first, so the border ring around the inner area stays black.
  AppendRectPixels(mesh, L, T, L + w, T + h, vw, vh);
  EnableAlphaBlending();
  DrawSolidTriangles(g_renderer.solidVertexBuffer, mesh, ColorRGBA{0, 0, 0, 1});
  g_gl.Disable(GL_BLEND);

  // The inner area is inset by the border on every side. A border of half the width or height or
  // more leaves it empty, and then neither the fill nor the backdrop is drawn.
  const EdgeBox inner{L + b, T + b, L + w - b, T + h - b};
  const float iw = inner.right - inner.left;
  const float ih = inner.bottom - inner.top;
  if (iw > 0 && ih > 0) {
    mesh.clear();
    AppendRectPixels(mesh, inner.left, inner.top, inner.right, inner.bottom, vw, vh);
    EnableAlphaBlending();
    DrawSolidTriangles(g_renderer.solidVertexBuffer, mesh,
                       ColorRGBA{base.r * M, base.g * M, base.b * M, 1.0f});
    g_gl.Disable(GL_BLEND);
  }

  // The backdrop goes over the inner fill. A failed decode leaves just the fill, and the decode is
  // tried again on the next draw.
  if (type != nullptr && type->backgroundImage() != nullptr && type->backgroundImageSize() != 0) {
    const BackgroundTexture* texture =
        BackdropTexture(type->backgroundImage(), type->backgroundImageSize());
    if (texture != nullptr && iw > 0 && ih > 0) {
      const EdgeBox fit = FitBackdrop(inner, texture->width, texture->height);
      mesh.clear();
      // UVs 0..1 map the whole picture onto the fitted box. AppendTextQuad serves because the
      // image program takes the same x, y, u, v layout.
      AppendTextQuad(mesh, fit.left, fit.top, fit.right, fit.bottom, 0, 0, 1, 1, vw, vh);
      DrawImageMesh(mesh, texture->texture, 0.9f * M);
    }
  }

  // Header and subheader heights are 8 % and 6 % of the pane height. For h 300, b 0 and T 0: P =
  // 24, Y1 = 12 + 24 = 36 and Y2 = 36 + 24 + 6 = 66. The outline is at least 2.5 pixels for the
  // header and 1.5 for the subheader.
  const float P = 0.08f * h;
  const float S = 0.06f * h;
  const float textX = L + b + 0.04f * w;
  const float Y1 = T + b + 0.04f * h + P;
  const float Y2 = Y1 + P + 0.02f * h;
  const float headerScale = TextScaleForHeight(P, g_renderer.fontPixelHeight);
  const float subheaderScale = TextScaleForHeight(S, g_renderer.fontPixelHeight);
  const ColorRGBA labelColor{M, M, M, 1.0f};
  if (const std::string header(spec.getWindowHeader()); !header.empty()) {
    DrawOutlinedLabel(header, vw, vh, textX, Y1, headerScale, std::max(2.5f, 0.1f * P),
                      ColorRGBA{0, 0, 0, 0.12f * M}, labelColor);
  }
  if (const std::string subheader(spec.getWindowSubheader()); !subheader.empty()) {
    DrawOutlinedLabel(subheader, vw, vh, textX, Y2, subheaderScale, std::max(1.5f, 0.1f * S),
                      ColorRGBA{0, 0, 0, 0.14f * M}, labelColor);
  }

  // The bevel comes after the labels so it draws over them near the edges. The help box comes last
  // so it sits on top, and only the selected pane gets one.
  DrawBeveledBorder(vw, vh, originX, originY, M);
  if (selected) DrawHelpBox(vw, vh, originX, originY);

  // Unbinds and turns the scissor off so later drawing in the background window is not clipped to
  // this pane.
  g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  g_gl.BindTexture(GL_TEXTURE_2D, 0);
  g_gl.Disable(GL_SCISSOR_TEST);
}

void ORV_Window::DrawBeveledBorder(int viewportWidth, int viewportHeight, int originX, int originY,
                                   float intensity) {
  if (!spec_.has_value() || viewportWidth <= 0 || viewportHeight <= 0) return;
  // The colours come in top, bottom, left, right order, the same order in which BevelTriangles
  // returns the bands, so index i pairs each band with its edge.
  const std::array<ColorRGBA, 4> colors = ComputeBorderColorsForPane(intensity);
  BevelLayout bevel;
  if (!ComputeBevel(RectOf(*spec_), spec_->border(), originX, originY, viewportWidth,
                    viewportHeight, &bevel)) {
    return;
  }
  const std::array<std::vector<float>, 4> bands = BevelTriangles(bevel);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // The bands are in window pixels and are converted to device coordinates before upload.
    DrawSolidTriangles(g_renderer.solidVertexBuffer,
                       PixelsToNdc(bands[i], viewportWidth, viewportHeight), colors[i]);
  }
}

void ORV_Window::DrawHelpBox(int viewportWidth, int viewportHeight, int originX, int originY) {
  if (!spec_.has_value() || viewportWidth <= 0 || viewportHeight <= 0) return;
  const HelpBoxLayout layout =
      ComputeHelpBox(RectOf(*spec_), spec_->border(), originX, originY, viewportHeight);
  // Blending stays on for the fill, the outline and every text line, and is switched off once at
  // the end.
  EnableAlphaBlending();
  DrawSolidTriangles(g_renderer.solidVertexBuffer,
                     PixelsToNdc(HelpBoxFillTriangles(layout), viewportWidth, viewportHeight),
                     ColorRGBA{0, 0, 0, 0.75f});
  DrawSolidTriangles(g_renderer.solidVertexBuffer,
                     PixelsToNdc(HelpBoxOutlineTriangles(layout), viewportWidth, viewportHeight),
                     ColorRGBA{1, 1, 1, 0.9f});
  const float scale = TextScaleForHeight(layout.lineHeight, g_renderer.fontPixelHeight);
  // baselines holds one entry per line that fits, out of the five in kHelpLines, so kHelpLines[i]
  // stays in range.
  for (std::size_t i = 0; i < layout.baselines.size(); ++i) {
    DrawTextMesh(
        BuildTextMeshScaled(kHelpLines[i], viewportWidth, viewportHeight,
                            layout.box.left + layout.padding, layout.baselines[i], scale, 0, 0),
        ColorRGBA{1, 1, 1, 1});
  }
  g_gl.Disable(GL_BLEND);
}

}  // namespace orvconfig
