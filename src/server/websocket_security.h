#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace orvconfig {

// The envelope around every WebSocket message: AES-256-GCM under a key that is the SHA-256 digest
// of the per-run token text. An envelope is the lower-case hexadecimal text of
//   initialisation vector (12 random bytes) | ciphertext (as long as the plaintext) | tag (16)
// with no additional authenticated data, so it is always 2 * (n + 28) characters long for an
// n-byte plaintext. The remote-control page implements the same format (web/src/envelope.js).
//
// The program uses one process-wide instance (GetInstance, keyed once per run by Initialize).
// Separate instances, keyed with SetKeyFromSeed, serve tests and tools.
//
// Thread-safe. instance_mutex_ guards the creation of instance_ and the replacement of its key;
// key_mutex_ guards key_ (shared by Encrypt and Decrypt, exclusive while the key is replaced).
// Lock order: instance_mutex_, then key_mutex_.
class WebSocketSecurity {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kIvSize = 12;
  static constexpr std::size_t kTagSize = 16;
  // Bytes an envelope adds to its plaintext, before hexadecimal encoding.
  static constexpr std::size_t kOverhead = kIvSize + kTagSize;

  // A new instance holds no key: Encrypt throws and Decrypt fails until a key is set.
  WebSocketSecurity() = default;
  ~WebSocketSecurity();
  WebSocketSecurity(const WebSocketSecurity&) = delete;
  WebSocketSecurity& operator=(const WebSocketSecurity&) = delete;

  // The process-wide instance, created without a key on first use; lives until program exit.
  static WebSocketSecurity& GetInstance();

  // Keys the process-wide instance (creating it if needed) with SHA-256 over the seed's bytes,
  // discarding any earlier key, and logs that the per-run key is set. The seed is the WebSocket
  // token text; neither it nor the key is ever logged.
  static void Initialize(const std::string& seed);

  // Sets this instance's key to SHA-256 over the seed's bytes, discarding any earlier key.
  void SetKeyFromSeed(const std::string& seed);

  // The envelope of the plaintext, with a fresh random initialisation vector. Throws
  // std::runtime_error ("Obfuscator not initialized", "Failed to generate IV", "Failed to create
  // cipher context", "EncryptInit failed", "EncryptUpdate failed", "EncryptFinal failed",
  // "GET_TAG failed").
  std::string Encrypt(const std::string& plaintext) const;

  // The plaintext of an envelope, or an empty string on every failure: no key, odd length, a
  // character that is not a hexadecimal digit (either case), fewer than 28 bytes, or any cipher
  // failure including a tag mismatch. Reports nothing, so an empty plaintext cannot be told apart
  // from a failure.
  std::string Decrypt(const std::string& envelope) const;

 private:
  static std::unique_ptr<WebSocketSecurity> instance_;
  static std::mutex instance_mutex_;

  mutable std::shared_mutex key_mutex_;
  // Empty (no key) or exactly kKeySize bytes. Guarded by key_mutex_.
  std::vector<unsigned char> key_;
};

}  // namespace orvconfig
