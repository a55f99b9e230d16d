#pragma once

#include <SDL.h>
#include <glad/gles2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/orv_config_state.h"
#include "model/windowspec.h"
#include "panes/pane_geometry.h"

namespace orvconfig {

// One decoded backdrop picture uploaded as a texture; sizes in texels.
struct BackgroundTexture {
  uint32_t texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One placement pane: the on-screen stand-in of one WindowSpec of the document, drawn at the
// spec's desktop position inside the background window, selectable, draggable, resizable and
// nudged with the keyboard. Every change is written to the pane's own copy and to the document
// entry at its index under the document lock, then announced as StateChangeOrigin::LocalPane.
//
// Not thread-safe: main thread only (it owns the cursors, and the renderer's GL state belongs to
// the background window's context). Move-only; a moved-from pane is Empty. A pane owns six system
// cursors from CreateDisplay until Destroy (or its destructor), each released exactly once.
//
// The renderer (the static set-up and mesh operations and the drawing members below) is
// process-wide state of the main thread; its GL context must be current for every GL call.
class ORV_Window {
 public:
  ORV_Window() = default;
  ~ORV_Window();
  ORV_Window(ORV_Window&& other) noexcept;
  ORV_Window& operator=(ORV_Window&& other) noexcept;
  ORV_Window(const ORV_Window&) = delete;
  ORV_Window& operator=(const ORV_Window&) = delete;

  // --- Life cycle -------------------------------------------------------------------------------

  // False, changing nothing, when `monitor` is null (it is not otherwise read). Else copies
  // `spec`, stores `index` (its position in the document's window list), becomes active, creates
  // the cursors (one that cannot be created stays null), logs the creation and returns true.
  bool CreateDisplay(const MonitorInfo* monitor, const WindowSpec& spec, std::size_t index);
  // Overwrites the whole spec copy when the pane holds one; otherwise nothing.
  void UpdateGeometry(const WindowSpec& spec);
  // Releases the cursors, drops its WindowSpec copy, forgets the index, becomes inactive and ends any drag.
  // Safe to call twice.
  void Destroy();

  // --- Queries ----------------------------------------------------------------------------------

  // The spec's geometry (desktop pixels); false and nothing written without a spec.
  bool GetBounds(int& x, int& y, int& width, int& height) const;
  // Left and top edges inside, right and bottom edges outside; false without a spec.
  bool ContainsPoint(double x, double y) const;
  bool IsDragging() const { return dragMode_ != DragMode::None; }
  // Zone of a position relative to the pane's top-left corner; None without a spec.
  DragMode GetDragModeForMousePos(double localX, double localY) const;

  // Read-only views for the pane set and tests.
  const std::optional<WindowSpec>& spec() const { return spec_; }
  std::size_t specIndex() const { return specIndex_; }
  bool active() const { return active_; }
  DragMode dragMode() const { return dragMode_; }

  // --- Input (main thread) ----------------------------------------------------------------------

  // Ignored unless active with a spec and an index. Key down/up, text input, mouse motion and
  // button events go to the handlers below; other types are ignored. Mouse positions must
  // already be desktop coordinates; keyboard and text events must reach only the selected pane.
  void HandleEvent(const SDL_Event& event);
  // Tab / Shift+Tab cycle the selection; arrows move (Shift: resize) by 10 pixels, 1 with Ctrl.
  void HandleKeyEvent(const SDL_KeyboardEvent& event);
  // "+" and "-" grow and shrink the border by one pixel.
  void HandleTextInputEvent(const SDL_TextInputEvent& event);
  // Left button: down selects the pane and starts a drag in the zone under the mouse; up ends it.
  void HandleMouseButtonEvent(const SDL_MouseButtonEvent& event);
  // Sets the zone's cursor; while dragging, applies and writes back the drag geometry.
  void HandleMouseMotionEvent(const SDL_MouseMotionEvent& event);

  // --- Renderer set-up (static; the background window's context must be current) --------------

  // Copies the function table, builds the solid program, then the text and image programs and
  // the glyph atlas. Returns (and remembers) whether everything succeeded.
  static bool InitializeRenderer(const GladGLES2Context& gl);
  static bool InitializeLineRenderer();
  static bool InitializeTextRenderer();
  // Deletes every GL object of the renderer and the backdrop cache. Nothing when not initialised.
  static void ShutdownRenderer();
  static bool RendererInitialized();
  // Shader or program id, 0 on failure; a compile failure logs the driver's info log.
  static unsigned CompileShader(const GladGLES2Context& gl, unsigned type, const char* source);
  static unsigned CreateProgram(const GladGLES2Context& gl, const char* vertexSource,
                                const char* fragmentSource);

  // --- Meshes (static; window pixels in, normalised device coordinates out) --------------------

  static void AppendTrianglePixels(std::vector<float>& mesh, float x1, float y1, float x2, float y2,
                                   float x3, float y3, int width, int height);
  static void AppendRectPixels(std::vector<float>& mesh, float x0, float y0, float x1, float y1,
                               int width, int height);
  static void AppendTextQuad(std::vector<float>& mesh, float x0, float y0, float x1, float y1,
                             float u0, float v0, float u1, float v1, int width, int height);
  // Glyph quads of the ASCII bytes 32..127 of `text` from the baked atlas, scaled about
  // (x, baselineY) and shifted by the offset; other bytes are skipped without advancing. Empty
  // when the renderer has no baked font, the text is null or a viewport size is not positive.
  static std::vector<float> BuildTextMeshScaled(const char* text, int viewportWidth,
                                                int viewportHeight, float x, float baselineY,
                                                float scale, float offsetX, float offsetY);

  // --- Drawing (main thread, context current) ---------------------------------------------------

  // Draws the pane into the current window; (originX, originY) is the window's desktop origin.
  // Nothing unless the renderer is initialised and the pane holds a spec. Marks the pane active.
  void RenderPane(int originX, int originY);
  void RenderPaneContent(bool selected, int originX, int originY);
  void DrawBeveledBorder(int viewportWidth, int viewportHeight, int originX, int originY,
                         float intensity);
  void DrawHelpBox(int viewportWidth, int viewportHeight, int originX, int originY);
  // Top, bottom, left, right edge colours against the shared state's monitors; grey without a
  // spec.
  std::array<ColorRGBA, 4> ComputeBorderColorsForPane(float intensity) const;
  static ColorRGBA GetEdgeColor(int distance, float intensity);
  static void DrawTextMesh(const std::vector<float>& mesh, const ColorRGBA& color);
  static void DrawSolidTriangles(unsigned buffer, const std::vector<float>& mesh,
                                 const ColorRGBA& color);

 private:
  // Applies one geometry or keyboard change to the copy and to the document entry under the
  // document lock (exclusive), marks the document dirty, releases, then notifies LocalPane.
  template <typename Change>
  void WriteBack(const Change& change);
  void SetCursorForMode(DragMode mode) const;
  void ReleaseCursors();
  void TakeFrom(ORV_Window& other) noexcept;

  std::optional<WindowSpec> spec_;
  std::size_t specIndex_ = static_cast<std::size_t>(-1);
  bool active_ = false;
  DragMode dragMode_ = DragMode::None;
  double dragStartMouseX_ = 0.0;
  double dragStartMouseY_ = 0.0;
  int32_t dragStartX_ = 0;
  int32_t dragStartY_ = 0;
  int32_t dragStartWidth_ = 0;
  int32_t dragStartHeight_ = 0;
  SDL_Cursor* cursorDefault_ = nullptr;
  SDL_Cursor* cursorPointer_ = nullptr;
  SDL_Cursor* cursorEW_ = nullptr;
  SDL_Cursor* cursorNS_ = nullptr;
  SDL_Cursor* cursorNWSE_ = nullptr;
  SDL_Cursor* cursorNESW_ = nullptr;
};

}  // namespace orvconfig
