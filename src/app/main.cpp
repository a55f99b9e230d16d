#include <cstdio>

int main() {
  std::printf("orvconfig %s\n", ORV_VERSION);
  return 0;
}
