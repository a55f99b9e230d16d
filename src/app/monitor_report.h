#pragma once

#include <string>
#include <vector>

namespace orvconfig {
class MonitorInfo;
}

namespace orvconfig::app {

// The report lines of one monitor, in order, without line ends: id and primary flag, name,
// desktop origin, physical size (with inches and diagonal when known), resolution (with the
// approximate pixel density when the physical size is known), work area and content scale.
std::vector<std::string> MonitorReportLines(const MonitorInfo& monitor);

// Logs MonitorReportLines at info level, one log line each. Any thread.
void print_monitor_info(const MonitorInfo& monitor);

}  // namespace orvconfig::app
