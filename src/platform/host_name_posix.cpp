#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/host_name.h"

namespace orvconfig::platform {

std::string GetHostName() {
#ifdef HOST_NAME_MAX
  char buffer[HOST_NAME_MAX + 2] = {};
#else
  char buffer[257] = {};
#endif
  // The name may be truncated without a terminator when it is longer than the buffer; the last
  // byte stays zero either way.
  if (gethostname(buffer, sizeof(buffer) - 1) != 0) return {};
  return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

}  // namespace orvconfig::platform
