// Micro-benchmarks of the work on the program's hot paths: sealing and opening messages, the two
// snapshot messages, the configuration file, and the meshes the panes draw every frame.
// Run through `make bench` (Release build in build-bench).

#include <benchmark/benchmark.h>
#include <stb/stb_truetype.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "embedded_assets.h"
#include "model/orv_config.h"
#include "model/orv_config_state.h"
#include "model/preferences.h"
#include "model/screentype.h"
#include "model/windowspec.h"
#include "panes/pane_geometry.h"
#include "panes/text_mesh.h"
#include "server/state_messages.h"
#include "server/websocket_security.h"

namespace orvconfig {
namespace {

// --- Sealing and opening ---

const WebSocketSecurity& Security() {
  static WebSocketSecurity security;
  // The comma expression runs SetKeyFromSeed once, on the first call, because a function-local
  // static is initialised only once; every later call returns the already keyed object, so keying
  // never falls inside a timed loop.
  static const bool keyed = (security.SetKeyFromSeed("00112233445566778899aabbccddeeff"), true);
  (void)keyed;
  return security;
}

// Builds a JSON text of exactly `size` bytes once size is at least 56. The prefix is 54 bytes and
// the closing quote and brace add 2, so for 256 the loop appends 200 'x'. Smaller sizes still give
// 56 bytes.
std::string Payload(std::size_t size) {
  std::string text = R"({"type":"geometry","id":3,"left":100,"top":200,"pad":")";
  while (text.size() + 2 < size) text += 'x';
  return text + "\"}";
}

void BM_Seal(benchmark::State& state) {
  const std::string payload = Payload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Security().Encrypt(payload));
  // Bytes are counted from the requested size, which equals the payload length for both registered
  // sizes, 256 and 4096.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Seal)->Arg(256)->Arg(4096);

void BM_Open(benchmark::State& state) {
  // The envelope is sealed once, before the loop, so only Decrypt is timed. Throughput is still
  // reported in plaintext bytes, not envelope bytes.
  const std::string envelope = Security().Encrypt(Payload(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(Security().Decrypt(envelope));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Open)->Arg(256)->Arg(4096);

// --- Documents ---

std::vector<WindowSpec> Windows(int count) {
  std::vector<WindowSpec> windows;
  const std::vector<ScreenType>& types = ScreenType::All();
  for (int i = 0; i < count; ++i) {
    const ScreenType& type = types[static_cast<std::size_t>(i) % types.size()];
    // Lays the windows out ten to a row in 384 by 216 cells and cycles through the screen types.
    // Window 23 lands at 1152, 432 with types[23 % types.size()]. Only types that support an SD
    // page get the first one, and the final argument is true for i = 0, 3, 6 and so on.
    windows.emplace_back(&type, (i % 10) * 384, (i / 10) * 216, 384, 216, 2,
                         type.supportsSdPage()
                             ? std::optional<ScreenType::SdPage>(ScreenType::AllSdPages().front())
                             : std::nullopt,
                         i % 3 == 0);
  }
  return windows;
}

std::vector<MonitorInfo> TwoMonitors() {
  // Two 1920 by 1080 monitors side by side, the second starting at x 1920. Each work area is 40
  // pixels shorter than its bounds, and monitor 0 is primary.
  std::vector<MonitorInfo> monitors(2);
  for (int i = 0; i < 2; ++i) {
    monitors[i].setId(i);
    monitors[i].setBounds(1920 * i, 0, 1920, 1080);
    monitors[i].setWorkArea(1920 * i, 0, 1920, 1040);
    monitors[i].setMode(1920, 1080, 60);
    monitors[i].setPhysicalSize(530, 300);
    monitors[i].setPrimary(i == 0);
    monitors[i].setName("Monitor " + std::to_string(i));
  }
  return monitors;
}

std::filesystem::path BenchDir() {
  // Created lazily on first use and shared by every benchmark in the process; mkdtemp failing
  // aborts the run.
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

struct Snapshot {
  // Preferences get a directory per window count, so the 10-window and 100-window snapshots never
  // share one. Window 1 is selected and five recent files are recorded before any timing starts.
  explicit Snapshot(int windows)
      : state(TwoMonitors(), {{"eth0", "192.168.1.20", "192.168.1.255"}}),
        preferences(BenchDir() / ("prefs" + std::to_string(windows))) {
    state.config().windowSpecs() = Windows(windows);
    state.setConfigPath((BenchDir() / "cockpit.xml").string());
    state.setSelectedIndex(1);
    for (int i = 0; i < 5; ++i) {
      preferences.putRecentFile((BenchDir() / ("recent" + std::to_string(i) + ".xml")).string());
    }
  }
  ORVConfigState state;
  Preferences preferences;
};

void BM_BuildStateMessage(benchmark::State& state) {
  // The snapshot is built outside the loop, so only the message text is timed.
  Snapshot snapshot(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BuildStateMessageText(snapshot.state));
}
BENCHMARK(BM_BuildStateMessage)->Arg(10)->Arg(100);

void BM_BuildTypesMessage(benchmark::State& state) {
  Snapshot snapshot(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(BuildTypesMessageText(snapshot.state, snapshot.preferences));
  }
}
BENCHMARK(BM_BuildTypesMessage)->Arg(10)->Arg(100);

ORVConfig Document(int windows) {
  ORVConfig config;
  config.setUdpPort(49000);
  config.setPositionTuning(true);
  config.windowSpecs() = Windows(windows);
  return config;
}

void BM_XmlSave100(benchmark::State& state) {
  const ORVConfig config = Document(100);
  const std::string path = (BenchDir() / "save100.xml").string();
  for (auto _ : state) {
    // Every iteration overwrites the same file; a failed save marks the benchmark as errored
    // instead of timing a broken run.
    if (!config.saveToXmlFile(path)) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_XmlSave100)->Unit(benchmark::kMicrosecond);

void BM_XmlLoad100(benchmark::State& state) {
  const std::string path = (BenchDir() / "load100.xml").string();
  // The file is written once before timing. Each iteration loads into a fresh config, so nothing
  // carries over from the previous load.
  if (!Document(100).saveToXmlFile(path)) state.SkipWithError("save failed");
  for (auto _ : state) {
    ORVConfig config;
    if (!config.loadFromXmlFile(path)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(BM_XmlLoad100)->Unit(benchmark::kMicrosecond);

// --- Meshes: what the panes build for one frame, for 50 panes ---

const GlyphTable& Glyphs() {
  static const GlyphTable glyphs = [] {
    // Bakes the embedded font once and keeps only the per-glyph boxes, offsets and advances; the
    // bitmap is dropped when the lambda returns. stbtt_BakeFontBitmap returns zero or a negative
    // count when not every glyph fits the atlas, and that aborts.
    GlyphTable table{};
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(kAtlasSize) * kAtlasSize);
    stbtt_bakedchar baked[kGlyphCount];
    const int offset = stbtt_GetFontOffsetForIndex(kPublicSansRegularTtf, 0);
    if (offset < 0 || stbtt_BakeFontBitmap(kPublicSansRegularTtf, offset, kFontPixelHeight,
                                           bitmap.data(), kAtlasSize, kAtlasSize, kFirstGlyph,
                                           kGlyphCount, baked) <= 0) {
      std::abort();
    }
    for (int i = 0; i < kGlyphCount; ++i) {
      table[static_cast<std::size_t>(i)] =
          BakedGlyph{baked[i].x0,   baked[i].y0,   baked[i].x1,      baked[i].y1,
                     baked[i].xoff, baked[i].yoff, baked[i].xadvance};
    }
    return table;
  }();
  return glyphs;
}

constexpr int kPanes = 50;
// The viewport is the two monitors side by side. The 50 windows fill five rows of ten, reaching
// exactly 3840 across and 5 × 216 = 1080 down.
constexpr int kViewportWidth = 3840;
constexpr int kViewportHeight = 1080;

// The header and subheader of each pane, each drawn nine times (eight outline offsets and the
// label), as the renderer does.
void BM_TextMesh50Panes(benchmark::State& state) {
  const std::vector<WindowSpec> windows = Windows(kPanes);
  const GlyphTable& glyphs = Glyphs();
  for (auto _ : state) {
    std::size_t floats = 0;
    for (const WindowSpec& spec : windows) {
      const float h = static_cast<float>(spec.height());
      // The text starts 4% of the width inside the border, and the baseline sits 12% of the height
      // below it. A pane at x 0 with width 384 and border 2 starts its text at 17.36.
      const float x = static_cast<float>(spec.x() + spec.border()) + 0.04f * spec.width();
      const float baseline = static_cast<float>(spec.y() + spec.border()) + 0.12f * h;
      const std::string header(spec.getWindowHeader());
      const std::string subheader(spec.getWindowSubheader());
      for (int copy = 0; copy < 9; ++copy) {
        // Copy 8, the last, is drawn with zero offset. Every other copy passes 2.5 right and 2.5
        // up.
        const float offset = copy == 8 ? 0.0f : 2.5f;
        floats += BuildTextMesh(glyphs, header.c_str(), kViewportWidth, kViewportHeight, x,
                                baseline, TextScaleForHeight(0.08f * h), offset, -offset)
                      .size();
        floats += BuildTextMesh(glyphs, subheader.c_str(), kViewportWidth, kViewportHeight, x,
                                baseline + 0.1f * h, TextScaleForHeight(0.06f * h), offset,
                                -offset)
                      .size();
      }
    }
    // Summing the mesh sizes and passing the total to DoNotOptimize keeps the compiler from
    // discarding the mesh building.
    benchmark::DoNotOptimize(floats);
  }
}
BENCHMARK(BM_TextMesh50Panes)->Unit(benchmark::kMicrosecond);

// Everything else a pane builds: clip box, body and inner rectangles, backdrop quad, edge
// colours, the four bevel bands; plus the help box of the one selected pane.
void BM_PaneMesh50Panes(benchmark::State& state) {
  const std::vector<WindowSpec> windows = Windows(kPanes);
  const std::vector<MonitorInfo> monitors = TwoMonitors();
  const GlyphTable& glyphs = Glyphs();
  for (auto _ : state) {
    std::size_t floats = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const WindowSpec& spec = windows[i];
      const PaneRect rect{spec.x(), spec.y(), spec.width(), spec.height()};
      PaneRect clip;
      // A pane is skipped, adding no floats, whenever PaneClipBox returns false for it.
      if (!PaneClipBox(spec.x(), spec.y(), spec.width(), spec.height(), kViewportWidth,
                       kViewportHeight, &clip)) {
        continue;
      }
      const float l = static_cast<float>(spec.x());
      const float t = static_cast<float>(spec.y());
      const float b = static_cast<float>(spec.border());
      std::vector<float> mesh;
      AppendRectPixels(mesh, l, t, l + spec.width(), t + spec.height(), kViewportWidth,
                       kViewportHeight);
      const EdgeBox inner{l + b, t + b, l + spec.width() - b, t + spec.height() - b};
      AppendRectPixels(mesh, inner.left, inner.top, inner.right, inner.bottom, kViewportWidth,
                       kViewportHeight);
      // The backdrop is fitted as a 1024 by 768 image inside the inner box and drawn as one
      // textured quad.
      const EdgeBox fit = FitBackdrop(inner, 1024, 768);
      AppendTextQuad(mesh, fit.left, fit.top, fit.right, fit.bottom, 0, 0, 1, 1, kViewportWidth,
                     kViewportHeight);
      floats += mesh.size();
      // The colours are only kept alive through DoNotOptimize; they add nothing to the float
      // count.
      benchmark::DoNotOptimize(BorderColors(monitors, rect, 1.0f));
      BevelLayout bevel;
      if (ComputeBevel(rect, spec.border(), 0, 0, kViewportWidth, kViewportHeight, &bevel)) {
        for (const std::vector<float>& band : BevelTriangles(bevel)) {
          floats += PixelsToNdc(band, kViewportWidth, kViewportHeight).size();
        }
      }
      // Only window index 1 builds the help box, matching the selected index that Snapshot sets.
      if (i == 1) {
        const HelpBoxLayout help = ComputeHelpBox(rect, spec.border(), 0, 0, kViewportHeight);
        floats += PixelsToNdc(HelpBoxFillTriangles(help), kViewportWidth, kViewportHeight).size();
        floats +=
            PixelsToNdc(HelpBoxOutlineTriangles(help), kViewportWidth, kViewportHeight).size();
        const float scale = TextScaleForHeight(help.lineHeight);
        // One text mesh per baseline, indexing kHelpLines by the same position, so kHelpLines
        // needs at least as many entries as ComputeHelpBox yields baselines.
        for (std::size_t line = 0; line < help.baselines.size(); ++line) {
          floats += BuildTextMesh(glyphs, kHelpLines[line], kViewportWidth, kViewportHeight,
                                  help.box.left + help.padding, help.baselines[line], scale, 0, 0)
                        .size();
        }
      }
    }
    benchmark::DoNotOptimize(floats);
  }
}
BENCHMARK(BM_PaneMesh50Panes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvconfig

// Supplies main, which parses the benchmark library's command-line flags and runs every registered
// benchmark.
BENCHMARK_MAIN();
