// Creates real background windows on the X server for made-up monitor layouts.

#include "panes/background.h"

#include <gtest/gtest.h>

#include <vector>

#include "gui/gui_support.h"

// SDL's X11 start-up opens a D-Bus connection whose library keeps a buffer until the process
// ends; that allocation is not ours to free, so the leak checker of sanitised builds skips it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace orvconfig {
namespace {

// Builds a MonitorInfo with the given logical bounds and mode size; a mode size of 0x0 means no
// mode size. The background uses the mode size when the bounds are 0x0, as the third row shows.
MonitorInfo Monitor(int id, int x, int y, int width, int height, int modeWidth = 0,
                    int modeHeight = 0) {
  MonitorInfo m;
  m.setId(id);
  m.setBounds(x, y, width, height);
  m.setMode(modeWidth, modeHeight, 60);
  return m;
}

// SetUp starts video once per process. TearDown destroys any window a failed assertion left
// behind; destroying an already destroyed window is allowed.
class BackgroundWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(gui::StartVideo(&error)) << error;
  }
  void TearDown() override { DestroyBackgroundWindow(&background_); }

  // Value-initialised, so the window and context start as null.
  BackgroundWindow background_{};
};

TEST_F(BackgroundWindowTest, CoversTheUnionOfTheMonitors) {
  struct Row {
    const char* name;
    std::vector<MonitorInfo> monitors;
    int x, y, width, height;
    std::vector<std::string> lines;
  };
  // The window covers the bounding box of all monitors. In the second row, x runs from -1280 to
  // 1920, giving width 3200, and y runs from 0 to max(200+1024, 1080) = 1224.
  const Row rows[] = {
      {"two side by side",
       {Monitor(0, 0, 0, 1920, 1080), Monitor(1, 1920, 0, 1920, 1080)},
       0,
       0,
       3840,
       1080,
       {"info Background: monitor 0 at (0,0) logical size 1920x1080\n"
        "info Background: monitor 1 at (1920,0) logical size 1920x1080\n"
        "info Background: window at (0,0) size 3840x1080 covering 2 monitor(s)\n"}},
      {"one left of the primary",
       {Monitor(1, -1280, 200, 1280, 1024), Monitor(0, 0, 0, 1920, 1080)},
       -1280,
       0,
       3200,
       1224,
       {"info Background: window at (-1280,0) size 3200x1224 covering 2 monitor(s)\n"}},
      {"mode size stands in; a monitor without sizes is skipped but counted",
       {Monitor(0, 0, 0, 0, 0, 1024, 768), Monitor(1, 1024, 0, 0, 0, 0, 0)},
       0,
       0,
       1024,
       768,
       {"info Background: monitor 0 at (0,0) logical size 1024x768\n",
        "warning Background: skipping monitor 1 \u2014 no valid dimensions (bounds 0x0, mode "
        "0x0)\n",
        "info Background: window at (0,0) size 1024x768 covering 2 monitor(s)\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gui::LogCapture log;
    background_ = CreateBackgroundWindow(row.monitors);
    ASSERT_NE(background_.window, nullptr);
    EXPECT_NE(background_.context, nullptr);
    EXPECT_NE(background_.gl.Clear, nullptr);
    EXPECT_EQ(background_.x, row.x);
    EXPECT_EQ(background_.y, row.y);
    int width = 0, height = 0;
    SDL_GetWindowSize(background_.window, &width, &height);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
    EXPECT_NE(SDL_GetWindowFlags(background_.window) & SDL_WINDOW_BORDERLESS, 0u);
    for (const std::string& line : row.lines) {
      EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
    }
    // The window is destroyed inside the loop, so the next row starts from none and the null
    // pointers prove the reset.
    DestroyBackgroundWindow(&background_);
    EXPECT_EQ(background_.window, nullptr);
    EXPECT_EQ(background_.context, nullptr);
  }
}

TEST_F(BackgroundWindowTest, NothingToCover) {
  {
    gui::LogCapture log;
    // An empty list creates no window and logs nothing at all.
    background_ = CreateBackgroundWindow({});
    EXPECT_EQ(background_.window, nullptr);
    EXPECT_EQ(log.text(), "");
  }
  gui::LogCapture log;
  // Monitor 3 is all zero, and monitor 4 has a negative width and a zero mode width. Both are
  // skipped, which leads to the error and an untouched x of 0.
  background_ = CreateBackgroundWindow({Monitor(3, 0, 0, 0, 0), Monitor(4, 0, 0, -5, 10, 0, 10)});
  EXPECT_EQ(background_.window, nullptr);
  EXPECT_EQ(background_.context, nullptr);
  EXPECT_EQ(background_.x, 0);
  EXPECT_NE(log.text().find("warning Background: skipping monitor 4 \u2014 no valid dimensions "
                            "(bounds -5x10, mode 0x10)"),
            std::string::npos);
  EXPECT_NE(log.text().find("error Background: no monitors with valid dimensions\n"),
            std::string::npos);
}

TEST_F(BackgroundWindowTest, OperationsOnNoWindowDoNothing) {
  BackgroundWindow none{};
  // A null pointer and an empty struct are both accepted by all three calls.
  PrepareBackground(nullptr);
  PrepareBackground(&none);
  SwapBackground(nullptr);
  SwapBackground(&none);
  DestroyBackgroundWindow(nullptr);
  DestroyBackgroundWindow(&none);
  EXPECT_EQ(none.window, nullptr);

  background_ = CreateBackgroundWindow({Monitor(0, 0, 0, 640, 480)});
  ASSERT_NE(background_.window, nullptr);
  PrepareBackground(&background_);
  unsigned char pixel[4] = {};
  // After PrepareBackground the centre pixel reads pure red (255, 0, 0). It is read before the
  // swap, from the buffer just drawn.
  background_.gl.ReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[2], 0);
  SwapBackground(&background_);
  DestroyBackgroundWindow(&background_);
  // A second destroy of the same struct is harmless, because the first one nulled its pointers.
  DestroyBackgroundWindow(&background_);
  EXPECT_EQ(background_.window, nullptr);
}

}  // namespace
}  // namespace orvconfig
