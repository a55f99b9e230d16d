#include "platform/process.h"

#include <thread>

namespace orvconfig::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  // std::this_thread::sleep_for goes on sleeping after a signal interrupts it.
  void SleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace orvconfig::platform
