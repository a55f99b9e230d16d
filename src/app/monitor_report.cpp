/*
 * Turns one MonitorInfo into readable report lines and logs them. Physical size is converted from
 * millimetres to inches. The inches feed the diagonal and, when the display mode is also known, an
 * approximate pixel density. Lines whose data is missing fall back to a shorter form.
 */
#include "app/monitor_report.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>

#include "model/orv_config_state.h"

namespace orvconfig::app {

namespace {

constexpr double kMillimetresPerInch = 25.4;

}  // namespace

std::vector<std::string> MonitorReportLines(const MonitorInfo& monitor) {
  std::vector<std::string> lines;
  lines.push_back(
      fmt::format("Monitor #{}{}", monitor.id(), monitor.isPrimary() ? " (Primary)" : ""));
  lines.push_back(fmt::format("  Name: {}", monitor.name().empty() ? "Unknown" : monitor.name()));
  lines.push_back(
      fmt::format("  Layout (virtual desktop origin): x={}, y={}", monitor.x(), monitor.y()));

  // A zero or negative dimension means the size is unknown. Inches, diagonal and DPI are then left
  // out, which also keeps the DPI division from dividing by zero.
  const bool physicalKnown = monitor.physicalWidth() > 0 && monitor.physicalHeight() > 0;
  const double widthInches = monitor.physicalWidth() / kMillimetresPerInch;
  const double heightInches = monitor.physicalHeight() / kMillimetresPerInch;
  if (physicalKnown) {
    // For example, 527 mm x 296 mm gives 20.75 in x 11.65 in, with a diagonal of about 23.80 in.
    const double diagonal = std::sqrt(widthInches * widthInches + heightInches * heightInches);
    lines.push_back(fmt::format(
        "  Physical size: {} mm x {} mm ({:.2f} in x {:.2f} in, diagonal {:.2f} in)",
        monitor.physicalWidth(), monitor.physicalHeight(), widthInches, heightInches, diagonal));
  } else {
    lines.push_back(fmt::format("  Physical size: {} mm x {} mm", monitor.physicalWidth(),
                                monitor.physicalHeight()));
  }

  if (monitor.modeWidth() > 0 && monitor.modeHeight() > 0) {
    lines.push_back(fmt::format("  Resolution: {} x {} @ {} Hz", monitor.modeWidth(),
                                monitor.modeHeight(), monitor.refreshRate()));
    if (physicalKnown) {
      // Pixels per inch on each axis. A 2560 x 1440 mode on that 527 x 296 mm panel gives about
      // 123.4 x 123.6 DPI.
      lines.push_back(fmt::format("  Pixel density (approx): {:.1f} x {:.1f} DPI",
                                  monitor.modeWidth() / widthInches,
                                  monitor.modeHeight() / heightInches));
    }
  } else {
    lines.push_back("  Resolution: unavailable");
  }

  lines.push_back(fmt::format("  Work area: x={}, y={}, width={}, height={}", monitor.workX(),
                              monitor.workY(), monitor.workWidth(), monitor.workHeight()));
  // A scale of 1.25 prints as "x1.25" and "125%".
  lines.push_back(fmt::format(
      "  Magnification (content scale): x{:.2f}, y{:.2f} ({:.0f}% x {:.0f}%)", monitor.scaleX(),
      monitor.scaleY(), monitor.scaleX() * 100.0, monitor.scaleY() * 100.0));
  return lines;
}

void print_monitor_info(const MonitorInfo& monitor) {
  // Each report line becomes its own log line rather than one multi-line message.
  for (const std::string& line : MonitorReportLines(monitor)) spdlog::info("{}", line);
}

}  // namespace orvconfig::app
