// Draws panes into a real background window (Mesa's software GL under Xvfb) and reads the frame
// back before the swap.

#include <glad/gles2.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "gui/gui_support.h"
#include "model/orv_config_state.h"
#include "panes/background.h"
#include "panes/orv_window.h"

namespace orvconfig {
namespace {

struct Rgb {
  int r, g, b;
};

// One frame read back with glReadPixels; pixel (x, y) in window pixels, y downward.
class Frame {
 public:
  Frame(std::vector<unsigned char> rgba, int width, int height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
    return Rgb{rgba_[i], rgba_[i + 1], rgba_[i + 2]};
  }

 private:
  std::vector<unsigned char> rgba_;
  int width_;
  int height_;
};

testing::AssertionResult Near(const Rgb& actual, const Rgb& expected, int tolerance = 2) {
  if (std::abs(actual.r - expected.r) <= tolerance &&
      std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

const Rgb kRed{255, 0, 0};

class PaneRenderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gui::StartVideo(&video_error_)) return;
    background_ = CreateBackgroundWindow(ORVConfigState::GetInstance().monitors());
    if (background_.window != nullptr) ORV_Window::InitializeRenderer(background_.gl);
  }

  static void TearDownTestSuite() {
    if (background_.window != nullptr) {
      SDL_GL_MakeCurrent(background_.window, background_.context);
      ORV_Window::ShutdownRenderer();
    }
    DestroyBackgroundWindow(&background_);
  }

  void SetUp() override {
    ASSERT_TRUE(video_error_.empty()) << video_error_;
    ASSERT_NE(background_.window, nullptr);
    ASSERT_TRUE(ORV_Window::RendererInitialized());
    SDL_GL_GetDrawableSize(background_.window, &width_, &height_);
    monitor_ = ORVConfigState::GetInstance().monitors().at(0);
    Select(-1);
  }

  void TearDown() override {
    for (ORV_Window& pane : panes_) pane.Destroy();
    Select(-1);
  }

  static void Select(int index) {
    ORVConfigState& state = ORVConfigState::GetInstance();
    std::unique_lock lock(state.mutex());
    state.setSelectedIndex(index);
  }

  // Adds a pane at a desktop position with the given catalogue type (-1: none).
  ORV_Window& AddPane(int typeIndex, int x, int y, int width, int height, int border) {
    const WindowSpec spec(ScreenType::ForIndex(typeIndex), x, y, width, height, border,
                          std::nullopt, false);
    ORV_Window& pane = panes_.emplace_back();
    EXPECT_TRUE(pane.CreateDisplay(&monitor_, spec, panes_.size() - 1));
    return pane;
  }

  // One frame as the main loop draws it: prepare, every pane in order, read back, swap.
  Frame Draw() {
    PrepareBackground(&background_);
    for (ORV_Window& pane : panes_) pane.RenderPane(background_.x, background_.y);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width_) * height_ * 4);
    background_.gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    background_.gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    SwapBackground(&background_);
    return Frame(std::move(pixels), width_, height_);
  }

  // Window pixel of a desktop position.
  int WX(int desktopX) const { return desktopX - background_.x; }
  int WY(int desktopY) const { return desktopY - background_.y; }

  static inline std::string video_error_;
  static inline BackgroundWindow background_{};
  int width_ = 0;
  int height_ = 0;
  MonitorInfo monitor_;
  std::vector<ORV_Window> panes_;
};

TEST_F(PaneRenderTest, RedWhereNoPaneIs) {
  const Frame frame = Draw();
  for (const auto& [x, y] :
       {std::pair{0, 0}, {width_ / 2, height_ / 2}, {width_ - 1, height_ - 1}}) {
    SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
    EXPECT_TRUE(Near(frame.At(x, y), kRed, 0));
  }
}

TEST_F(PaneRenderTest, FrameInnerColourAndIntensity) {
  // "Left PFD" (255, 107, 107) with a 10-pixel border; the square backdrop is centred in the
  // 380 x 280 inner area, leaving 50-pixel strips of plain inner colour left and right.
  const int x = monitor_.x() + 300, y = monitor_.y() + 200;
  AddPane(0, x, y, 400, 300, 10);
  const struct {
    const char* name;
    int selected;
    Rgb inner;
  } rows[] = {{"selected", 0, {255, 107, 107}}, {"not selected", -1, {115, 48, 48}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Select(row.selected);
    const Frame frame = Draw();
    EXPECT_TRUE(Near(frame.At(WX(x + 5), WY(y + 150)), Rgb{0, 0, 0}));    // frame, left
    EXPECT_TRUE(Near(frame.At(WX(x + 200), WY(y + 3)), Rgb{0, 0, 0}));    // frame, top
    EXPECT_TRUE(Near(frame.At(WX(x + 395), WY(y + 150)), Rgb{0, 0, 0}));  // frame, right
    EXPECT_TRUE(Near(frame.At(WX(x + 30), WY(y + 150)), row.inner));      // left strip
    EXPECT_TRUE(Near(frame.At(WX(x + 375), WY(y + 150)), row.inner));     // right strip
    EXPECT_TRUE(Near(frame.At(WX(x - 1), WY(y + 150)), kRed, 0));
    EXPECT_TRUE(Near(frame.At(WX(x + 400), WY(y + 150)), kRed, 0));
  }
}

TEST_F(PaneRenderTest, HeaderLabelIsDrawnInTheLabelColour) {
  // "Left PFD", 24 pixels high (0.08 of 300), starting 26 pixels right of the pane's left edge
  // on a baseline 46 pixels below its top, over the plain inner colour left of the backdrop.
  const int x = monitor_.x() + 300, y = monitor_.y() + 200;
  AddPane(0, x, y, 400, 300, 10);
  const struct {
    const char* name;
    int selected;
    Rgb label;
  } rows[] = {{"selected", 0, {255, 255, 255}}, {"not selected", -1, {115, 115, 115}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Select(row.selected);
    const Frame frame = Draw();
    int label = 0;
    for (int py = 20; py < 50; ++py) {
      for (int px = 20; px < 60; ++px)
        label += Near(frame.At(WX(x + px), WY(y + py)), row.label, 3);
    }
    EXPECT_GT(label, 20);
    // Below the label's descenders the strip shows the inner colour again.
    EXPECT_TRUE(Near(frame.At(WX(x + 30), WY(y + 70)),
                     row.selected == 0 ? Rgb{255, 107, 107} : Rgb{115, 48, 48}));
  }
}

TEST_F(PaneRenderTest, PaneWithoutTypeIsNearBlack) {
  const int x = monitor_.x() + 300, y = monitor_.y() + 200;
  AddPane(-1, x, y, 300, 300, 0);
  Select(0);
  EXPECT_TRUE(Near(Draw().At(WX(x + 150), WY(y + 100)), Rgb{5, 5, 5}, 1));
  Select(-1);
  EXPECT_TRUE(Near(Draw().At(WX(x + 150), WY(y + 100)), Rgb{2, 2, 2}, 1));
}

TEST_F(PaneRenderTest, BevelColoursTellTheMonitorAlignment) {
  // Left and top edges on the monitor's edges (green), right and bottom far inside it (blue).
  const int x = monitor_.x(), y = monitor_.y();
  AddPane(-1, x, y, 400, 300, 0);
  const struct {
    const char* name;
    int selected;
    int k;
  } rows[] = {{"selected", 0, 255}, {"not selected", -1, 115}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Select(row.selected);
    const Frame frame = Draw();
    EXPECT_TRUE(Near(frame.At(WX(x + 1), WY(y + 150)), Rgb{0, row.k, 0}));    // left band
    EXPECT_TRUE(Near(frame.At(WX(x + 200), WY(y + 1)), Rgb{0, row.k, 0}));    // top band
    EXPECT_TRUE(Near(frame.At(WX(x + 398), WY(y + 150)), Rgb{0, 0, row.k}));  // right band
    EXPECT_TRUE(Near(frame.At(WX(x + 300), WY(y + 298)), Rgb{0, 0, row.k}));  // bottom band
  }
}

TEST_F(PaneRenderTest, BackdropIsDrawnAtNinetyPercentOverTheInnerColour) {
  // An inner area of exactly 512 x 512 shows the 512 x 512 PFD picture texel for texel.
  const int x = monitor_.x() + 200, y = monitor_.y() + 100;
  AddPane(0, x, y, 532, 532, 10);
  Select(0);
  const Frame frame = Draw();

  const ScreenType* type = ScreenType::ForIndex(0);
  int w = 0, h = 0, n = 0;
  stbi_uc* picture =
      stbi_load_from_memory(type->backgroundImage(), static_cast<int>(type->backgroundImageSize()),
                            &w, &h, &n, STBI_rgb_alpha);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 512);
  const Rgb inner{255, 107, 107};
  int differing = 0;
  int checked = 0;
  // The middle band, clear of the labels (top) and the help box (bottom left).
  for (int py = 200; py < 300; py += 7) {
    for (int px = 20; px < 492; px += 9) {
      const stbi_uc* texel = picture + (static_cast<std::size_t>(py) * 512 + px) * 4;
      const float alpha = texel[3] / 255.0f * 0.9f;
      const auto blend = [alpha](int src, int dst) {
        return static_cast<int>(src * alpha + dst * (1 - alpha) + 0.5f);
      };
      const Rgb expected{blend(texel[0], inner.r), blend(texel[1], inner.g),
                         blend(texel[2], inner.b)};
      SCOPED_TRACE(testing::Message() << "picture texel (" << px << ", " << py << ")");
      ASSERT_TRUE(Near(frame.At(WX(x + 10 + px), WY(y + 10 + py)), expected, 3));
      differing += Near(expected, inner, 8) ? 0 : 1;
      ++checked;
    }
  }
  stbi_image_free(picture);
  // The comparison means something only where the picture actually shows.
  EXPECT_GT(differing, checked / 4);
}

TEST_F(PaneRenderTest, OnlyTheSelectedPaneShowsTheHelpBox) {
  // Two "Left PFD" panes side by side. The help box (left x + 10, top y + 270, bottom y + 390)
  // covers the strip of plain inner colour left of the backdrop with 0.75 black; sample it in
  // the padding left of the text.
  const int y = monitor_.y() + 100;
  const int x0 = monitor_.x() + 100, x1 = monitor_.x() + 700;
  AddPane(0, x0, y, 500, 400, 0);
  AddPane(0, x1, y, 500, 400, 0);
  Select(1);
  const Frame frame = Draw();
  EXPECT_TRUE(Near(frame.At(WX(x1 + 15), WY(y + 330)), Rgb{64, 27, 27}));
  EXPECT_TRUE(Near(frame.At(WX(x0 + 15), WY(y + 330)), Rgb{115, 48, 48}));
  // The help box's white outline, 2 pixels wide along its left edge.
  EXPECT_GT(frame.At(WX(x1 + 11), WY(y + 330)).g, 200);

  // A later pane covers an earlier one.
  panes_.clear();
  AddPane(0, x0, y, 500, 400, 0);
  AddPane(-1, x0 + 100, y, 500, 400, 0);
  Select(-1);
  EXPECT_TRUE(Near(Draw().At(WX(x0 + 300), WY(y + 200)), Rgb{2, 2, 2}, 1));
}

TEST_F(PaneRenderTest, PanesAreClippedToTheWindowAndToThemselves) {
  // A narrow selected pane sticking out of the window's left edge: its help box (about 190
  // pixels wide) must not spill past the pane's right edge.
  const int y = monitor_.y() + 100;
  AddPane(-1, background_.x - 30, y, 60, 400, 0);
  Select(0);
  const Frame frame = Draw();
  // The box spans window x -20 to about 179 and y + 270 to y + 390; y + 277 is padding above the
  // first line.
  EXPECT_TRUE(Near(frame.At(5, WY(y + 277)), Rgb{1, 1, 1}, 2));     // the help box inside
  EXPECT_TRUE(Near(frame.At(45, WY(y + 277)), kRed, 0));            // none of it outside
  EXPECT_TRUE(Near(frame.At(29, WY(y + 200)), Rgb{0, 0, 255}, 2));  // right bevel band

  // Panes entirely outside the window draw nothing.
  panes_.clear();
  AddPane(0, background_.x - 500, y, 300, 300, 0);
  AddPane(0, background_.x + width_, y, 300, 300, 0);
  AddPane(0, background_.x, background_.y + height_ + 1, 300, 300, 0);
  const Frame empty = Draw();
  for (int x : {0, 1, 299, width_ - 1}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(Near(empty.At(x, WY(y + 150)), kRed, 0));
    EXPECT_TRUE(Near(empty.At(x, height_ - 1), kRed, 0));
  }
}

TEST_F(PaneRenderTest, RendererRestartsWithAnEmptyBackdropCache) {
  const int x = monitor_.x() + 300, y = monitor_.y() + 200;
  AddPane(0, x, y, 400, 300, 10);
  Select(0);
  const Rgb before = Draw().At(WX(x + 200), WY(y + 150));
  ORV_Window::ShutdownRenderer();
  EXPECT_FALSE(ORV_Window::RendererInitialized());
  EXPECT_TRUE(Near(Draw().At(WX(x + 200), WY(y + 150)), kRed, 0));
  ORV_Window::ShutdownRenderer();  // a second shutdown does nothing
  ASSERT_TRUE(ORV_Window::InitializeRenderer(background_.gl));
  EXPECT_TRUE(Near(Draw().At(WX(x + 200), WY(y + 150)), before, 0));
}

TEST_F(PaneRenderTest, ShaderErrorsAreLoggedAndFail) {
  gui::LogCapture log;
  EXPECT_EQ(ORV_Window::CompileShader(background_.gl, GL_FRAGMENT_SHADER, "void main() { oops }\n"),
            0u);
  EXPECT_NE(log.text().find("error Shader compile error: "), std::string::npos) << log.text();
  EXPECT_EQ(ORV_Window::CreateProgram(background_.gl, "attribute vec2 a;\nvoid main() {}\n",
                                      "not a shader"),
            0u);
  const unsigned program = ORV_Window::CreateProgram(
      background_.gl, "attribute vec2 a;\nvoid main() { gl_Position = vec4(a, 0.0, 1.0); }\n",
      "void main() { gl_FragColor = vec4(1.0); }\n");
  EXPECT_NE(program, 0u);
  background_.gl.DeleteProgram(program);
}

}  // namespace
}  // namespace orvconfig
