// Seals or opens one envelope with the program's own WebSocketSecurity, for the page-side
// cross-check (web/test/envelope.test.js).
//
// usage: envelope_tool TOKEN seal|open
//   seal: reads the plaintext from stdin, prints its envelope and a line feed.
//   open: reads the envelope from stdin (exactly, no trailing line feed), prints the plaintext
//         bytes unchanged. An envelope that cannot be opened (or opens to nothing) exits 1.
// Exit status 2 for a usage error.
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "server/websocket_security.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[2]) != "seal" && std::string(argv[2]) != "open")) {
    std::cerr << "usage: envelope_tool TOKEN seal|open < input\n";
    return 2;
  }
  const std::string mode = argv[2];
  const std::string input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());

  // A private instance keyed without the shared one's log line keeps stdout to the result.
  orvconfig::WebSocketSecurity security;
  security.SetKeyFromSeed(argv[1]);
  try {
    if (mode == "seal") {
      std::cout << security.Encrypt(input) << '\n';
    } else {
      const std::string plaintext = security.Decrypt(input);
      if (plaintext.empty()) {
        std::cerr << "envelope could not be opened\n";
        return 1;
      }
      std::cout.write(plaintext.data(), static_cast<std::streamsize>(plaintext.size()));
    }
  } catch (const std::exception& error) {
    std::cerr << "seal failed: " << error.what() << '\n';
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
