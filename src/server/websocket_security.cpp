/*
 * Implements the envelope declared in the header: a SHA-256 key derived from a seed, AES-256-GCM
 * sealing with a random vector, and hexadecimal encoding of the result. Encrypt and Decrypt take
 * key_mutex_ shared and SetKeyFromSeed takes it exclusively, so a key can be replaced while other
 * threads seal and open. The hexadecimal helpers, built on a lookup table generated at compile
 * time, convert between the byte layout and the text sent over the wire. Encrypt reports failures
 * by throwing, while Decrypt turns every failure into an empty string.
 */
#include "server/websocket_security.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <spdlog/spdlog.h>

#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace orvconfig {

std::unique_ptr<WebSocketSecurity> WebSocketSecurity::instance_;
std::mutex WebSocketSecurity::instance_mutex_;

namespace {

// Frees the cipher context on every return and throw path of Encrypt and Decrypt.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Value of each hexadecimal digit of either case; -1 for every other byte.
constexpr std::array<int8_t, 256> kHexValues = [] {
  // Every byte starts as -1, so a lookup needs no range checks: anything that is not one of the 22
  // digit characters maps to -1.
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<int8_t>(10 + i);
    values['A' + i] = static_cast<int8_t>(10 + i);
  }
  return values;
}();

// Every message is encoded and decoded here, so both loops write and read plain arrays: a
// push_back per character made the encoding cost more than the cipher itself.
std::string ToLowerHex(const std::vector<unsigned char>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Sized up front to two characters per byte; for example, the byte 0xa7 becomes 'a' then '7'.
  std::string text(bytes.size() * 2, '\0');
  char* out = text.data();
  for (unsigned char byte : bytes) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0f];
  }
  return text;
}

// False on odd length or any character that is not a hexadecimal digit.
bool FromHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  // After the length check there is exactly one byte per pair of digits.
  bytes.resize(text.size() / 2);
  // Reading through unsigned char keeps bytes above 0x7f as table indexes 128..255 instead of
  // negative values.
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = kHexValues[in[2 * i]];
    const int low = kHexValues[in[2 * i + 1]];
    // Digit values are 0..15, so the OR is negative only when either value is -1; for example "4f"
    // gives 4 and 15 and stores 0x4f.
    if ((high | low) < 0) return false;
    bytes[i] = static_cast<unsigned char>((high << 4) | low);
  }
  return true;
}

}  // namespace

WebSocketSecurity::~WebSocketSecurity() {
  // Overwrites the key bytes before the vector frees them.
  if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
}

WebSocketSecurity& WebSocketSecurity::GetInstance() {
  std::lock_guard<std::mutex> lock(instance_mutex_);
  // Created lazily under the lock, so concurrent first calls share one instance.
  if (!instance_) instance_ = std::make_unique<WebSocketSecurity>();
  return *instance_;
}

void WebSocketSecurity::Initialize(const std::string& seed) {
  {
    std::lock_guard<std::mutex> lock(instance_mutex_);
    if (!instance_) instance_ = std::make_unique<WebSocketSecurity>();
    instance_->SetKeyFromSeed(seed);
  }
  // Logged after the lock is released; the message includes neither the seed nor the key.
  spdlog::info("WebSocket payload obfuscation initialized (per-boot key)");
}

void WebSocketSecurity::SetKeyFromSeed(const std::string& seed) {
  std::vector<unsigned char> digest(kKeySize);
  unsigned int digest_size = 0;
  // The digest is computed before the exclusive lock is taken, so readers are blocked only for the
  // swap itself.
  if (EVP_Digest(seed.data(), seed.size(), digest.data(), &digest_size, EVP_sha256(), nullptr) !=
          1 ||
      digest_size != kKeySize) {
    // Leaves no key rather than a wrong one: Encrypt then throws and Decrypt fails.
    digest.clear();
  }
  std::unique_lock<std::shared_mutex> lock(key_mutex_);
  if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
  // After the swap, the cleansed old key sits in digest and is freed when the function returns.
  key_.swap(digest);
}

std::string WebSocketSecurity::Encrypt(const std::string& plaintext) const {
  std::shared_lock<std::shared_mutex> lock(key_mutex_);
  // Fewer than kKeySize bytes means no key: either none was ever set or the digest step failed.
  if (key_.size() != kKeySize) throw std::runtime_error("Obfuscator not initialized");

  unsigned char iv[kIvSize];
  // A fresh vector for each call, so equal plaintexts give different envelopes.
  if (RAND_bytes(iv, static_cast<int>(kIvSize)) != 1) {
    throw std::runtime_error("Failed to generate IV");
  }

  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) throw std::runtime_error("Failed to create cipher context");

  // GCM output is as long as its input, so plaintext plus vector plus tag fits; the vector goes
  // first.
  std::vector<unsigned char> out(plaintext.size() + kOverhead);
  std::copy(iv, iv + kIvSize, out.begin());

  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key_.data(), iv) != 1) {
    throw std::runtime_error("EncryptInit failed");
  }
  // One update step takes an int length; a longer plaintext would be cut short silently.
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX)) {
    throw std::runtime_error("EncryptUpdate failed");
  }
  int written = 0;
  if (EVP_EncryptUpdate(context.get(), out.data() + kIvSize, &written,
                        reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1) {
    throw std::runtime_error("EncryptUpdate failed");
  }
  std::size_t ciphertext_size = static_cast<std::size_t>(written);
  int final_written = 0;
  // GCM's final step normally writes nothing, but its count is still added so the tag lands
  // straight after whatever was written.
  if (EVP_EncryptFinal_ex(context.get(), out.data() + kIvSize + ciphertext_size, &final_written) !=
      1) {
    throw std::runtime_error("EncryptFinal failed");
  }
  ciphertext_size += static_cast<std::size_t>(final_written);
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + kIvSize + ciphertext_size) != 1) {
    throw std::runtime_error("GET_TAG failed");
  }
  // Trims to the real size; for example, a 15-byte plaintext gives 12 + 15 + 16 = 43 bytes, or 86
  // hex digits.
  out.resize(kIvSize + ciphertext_size + kTagSize);
  return ToLowerHex(out);
}

std::string WebSocketSecurity::Decrypt(const std::string& envelope) const {
  std::shared_lock<std::shared_mutex> lock(key_mutex_);
  // Without a key, and on every later failure, the result is an empty string; nothing is logged.
  if (key_.size() != kKeySize) return {};

  std::vector<unsigned char> bytes;
  // 28 bytes (56 digits) is the smallest envelope, that of an empty plaintext.
  if (!FromHex(envelope, bytes) || bytes.size() < kOverhead) return {};
  const std::size_t ciphertext_size = bytes.size() - kOverhead;
  // Guards the int length passed to the update step below.
  if (ciphertext_size > static_cast<std::size_t>(INT_MAX)) return {};

  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return {};

  // Layout of the decoded bytes: vector, then ciphertext, then the trailing 16-byte tag.
  const unsigned char* iv = bytes.data();
  const unsigned char* ciphertext = bytes.data() + kIvSize;
  unsigned char* tag = bytes.data() + kIvSize + ciphertext_size;

  // One spare block: GCM's finishing step writes nothing, but the buffer must never be empty.
  std::string plaintext(ciphertext_size + 16, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  int written = 0;
  int final_written = 0;
  // The expected tag is set before the final step, and that step verifies it; on a mismatch the
  // partly decrypted buffer is thrown away and an empty string is returned.
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key_.data(), iv) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &written, ciphertext,
                        static_cast<int>(ciphertext_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) !=
          1 ||
      EVP_DecryptFinal_ex(context.get(), out + written, &final_written) != 1) {
    return {};
  }
  // Keeps only what the cipher wrote, dropping the spare block.
  plaintext.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(final_written));
  return plaintext;
}

}  // namespace orvconfig
