/*
 * Tests the WebSocket envelope against its stated format and against independently computed
 * values. WebSocketSecurityTest keys a private instance with a fixed token; IndependentOpen and
 * the known envelopes check the key derivation and byte layout without using the code under test.
 * Tables of tampered and malformed envelopes confirm that Decrypt yields an empty string and logs
 * nothing, with LogCapture redirecting spdlog into a string. The final tests cover the
 * process-wide instance: that re-keying keeps its identity, that only one log line is written, and
 * that sealing and opening stay correct on several threads while the key is replaced.
 */
#include "server/websocket_security.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvconfig {
namespace {

// A token in the form the server makes (32 lower-case hexadecimal characters) and its SHA-256,
// computed outside this code base: printf %s TOKEN | sha256sum
constexpr char kToken[] = "3f9a1c07e2b45d68a0c1f2e3d4b5a697";
// Hex text of the expected key, used only by IndependentOpen.
constexpr char kTokenSha256[] = "408e41fc4ce722db074f6ed8f2939212e8a840d6d3d7ad2412e3da141cc20c75";
// A second seed in the same form, used where a different key is needed.
constexpr char kOtherToken[] = "0123456789abcdef0123456789abcdef";

// {"type":"ping"} sealed under SHA-256(kToken) with the vector 000102030405060708090a0b, computed
// with another AES-GCM implementation (Node's crypto module).
constexpr char kKnownPlaintext[] = R"({"type":"ping"})";
constexpr char kKnownEnvelope[] =
    "000102030405060708090a0b2d64d0f5db4059018462b217701e7a6ef17f8f6966a6b4cb89528b5b73f386";
// The empty plaintext under the same key and vector.
constexpr char kKnownEmptyEnvelope[] = "000102030405060708090a0bf73b0c26ed41b1570e546d99fb45f553";

std::vector<unsigned char> HexBytes(const std::string& hex) {
  std::vector<unsigned char> bytes;
  // Reads two digits at a time with base-16 stoi; a trailing odd digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Opens an envelope with a key given as hexadecimal, written against EVP directly so that it
// shares nothing with the code under test. False on any failure.
bool IndependentOpen(const std::string& key_hex, const std::string& envelope, std::string& out) {
  const std::vector<unsigned char> key = HexBytes(key_hex);
  const std::vector<unsigned char> bytes = HexBytes(envelope);
  // Fixed sizes matching the header's layout: a 32-byte key and at least 12 vector plus 16 tag
  // bytes.
  if (key.size() != 32 || bytes.size() < 28) return false;
  const int n = static_cast<int>(bytes.size() - 28);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  std::vector<unsigned char> plain(bytes.size());
  int len = 0;
  int final_len = 0;
  std::vector<unsigned char> tag(bytes.end() - 16, bytes.end());
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, bytes.data() + 12, n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &final_len) != 1) {
    return false;
  }
  // Only the update count is used; GCM's final step writes no extra bytes.
  out.assign(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(len));
  return true;
}

bool IsLowerHex(const std::string& text) {
  // Also true for an empty string; the callers check the length separately.
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string ToUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Routes the process-wide default logger into a string for the lifetime of the object.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    // "%l|%v" formats each line as level|message, for example "info|WebSocket payload ...", which
    // the singleton test compares exactly.
    sink->set_pattern("%l|%v");
    auto logger = std::make_shared<spdlog::logger>("orvconfig", sink);
    // Trace level, so no message from the code under test can be filtered out before it reaches
    // the string.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  // Restores the logger that was the default before capture, so other tests log as usual.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> previous_;
};

class WebSocketSecurityTest : public ::testing::Test {
 protected:
  // Every fixture test starts from a private instance keyed with kToken, separate from the
  // process-wide one.
  WebSocketSecurityTest() { security_.SetKeyFromSeed(kToken); }
  WebSocketSecurity security_;
};

TEST_F(WebSocketSecurityTest, RoundTripsKeepLengthAndLowerCaseFormat) {
  std::string all_bytes;
  // Covers every byte value from 0 to 255, including NUL and bytes above 0x7f.
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  std::string four_kib;
  for (int i = 0; i < 4096; ++i) four_kib.push_back(static_cast<char>('a' + i % 26));
  const struct {
    const char* name;
    std::string plaintext;
  } kRows[] = {
      {"one byte", "x"},
      {"json command", R"({"type":"geometry","id":2,"left":-1920,"top":0})"},
      {"256 bytes, every byte value", all_bytes},
      {"4 KiB", four_kib},
      {"UTF-8 text", "Pilot \xc3\xa9\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x9b\xab \xe6\x97\xa5"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string envelope = security_.Encrypt(row.plaintext);
    // The envelope is always twice (n + 28) characters; for example, "x" gives 58.
    EXPECT_EQ(envelope.size(), 2 * (row.plaintext.size() + 28));
    EXPECT_TRUE(IsLowerHex(envelope));
    EXPECT_EQ(security_.Decrypt(envelope), row.plaintext);
    // Upper-case digits are accepted on the way in.
    EXPECT_EQ(security_.Decrypt(ToUpper(envelope)), row.plaintext);
  }
}

TEST_F(WebSocketSecurityTest, EmptyPlaintextSealsToMinimalEnvelopeThatOpensToNothing) {
  const std::string envelope = security_.Encrypt("");
  // An empty plaintext gives 2 * 28 = 56 digits: just the vector and the tag.
  EXPECT_EQ(envelope.size(), 56u);
  EXPECT_TRUE(IsLowerHex(envelope));
  EXPECT_EQ(security_.Decrypt(envelope), "");
  // Preset to non-empty text, so the check below proves that IndependentOpen really wrote an empty
  // result.
  std::string opened = "not touched";
  EXPECT_TRUE(IndependentOpen(kTokenSha256, envelope, opened));
  EXPECT_EQ(opened, "");
}

TEST_F(WebSocketSecurityTest, EqualPlaintextsGetFreshVectors) {
  const std::string text = R"({"type":"hello"})";
  const std::string first = security_.Encrypt(text);
  const std::string second = security_.Encrypt(text);
  // The first 24 hex digits are the 12-byte vector, which must differ between the two calls.
  EXPECT_NE(first.substr(0, 24), second.substr(0, 24));
  EXPECT_NE(first, second);
  EXPECT_EQ(security_.Decrypt(first), text);
  EXPECT_EQ(security_.Decrypt(second), text);
}

TEST_F(WebSocketSecurityTest, KeyIsSha256OfTokenText) {
  // Sealed elsewhere under the independently computed key: opens here.
  EXPECT_EQ(security_.Decrypt(kKnownEnvelope), kKnownPlaintext);
  EXPECT_EQ(security_.Decrypt(kKnownEmptyEnvelope), "");
  // Sealed here: opens elsewhere under that key.
  const std::string text = R"({"type":"state","windows":[]})";
  std::string opened;
  ASSERT_TRUE(IndependentOpen(kTokenSha256, security_.Encrypt(text), opened));
  EXPECT_EQ(opened, text);
}

TEST_F(WebSocketSecurityTest, RefusesTamperedOrMalformedEnvelopesSilently) {
  const std::string good = kKnownEnvelope;  // 12 + 15 + 16 bytes
  ASSERT_EQ(security_.Decrypt(good), kKnownPlaintext);
  // Changes one digit to a different valid digit ('0' becomes '1', anything else becomes '0'), so
  // only authentication can reject the result.
  const auto flip = [&](std::size_t index) {
    std::string s = good;
    s[index] = s[index] == '0' ? '1' : '0';
    return s;
  };
  const struct {
    const char* name;
    std::string envelope;
  } kRows[] = {
      {"empty string", ""},
      {"odd length: last digit dropped", good.substr(0, good.size() - 1)},
      {"odd length: digit appended", good + "0"},
      {"55 digits", good.substr(0, 55)},
      {"54 digits: 27 bytes, one short of vector and tag", good.substr(0, 54)},
      {"56 digits cut from a longer envelope", good.substr(0, 56)},
      {"vector truncated by one byte", good.substr(2)},
      {"tag truncated by one byte", good.substr(0, good.size() - 2)},
      {"byte appended", good + "00"},
      {"vector digit changed", flip(3)},
      {"ciphertext digit changed", flip(24 + 5)},
      {"tag digit changed", flip(good.size() - 1)},
      {"non-hex letter", good.substr(0, 30) + "g" + good.substr(31)},
      {"space inside", good.substr(0, 30) + " " + good.substr(31)},
      {"line break at end", good.substr(0, good.size() - 1) + "\n"},
      {"NUL inside", good.substr(0, 30) + std::string(1, '\0') + good.substr(31)},
      {"byte above 0x7f", good.substr(0, 30) + "\xb0" + good.substr(31)},
      {"0x prefix", "0x" + good.substr(2)},
      {"carrier object instead of envelope",
       std::string(R"({"type":"encrypted","envelope":")") + good + "\"}"},
      {"known empty envelope with flipped tag",
       std::string(kKnownEmptyEnvelope).substr(0, 55) + "0"},
  };
  LogCapture log;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(security_.Decrypt(row.envelope), "");
  }
  // Decrypt reports nothing for any of the rows, so the capture stays empty.
  EXPECT_EQ(log.text(), "") << "Decrypt reports nothing";
}

TEST_F(WebSocketSecurityTest, EveryChangedDigitBreaksAuthentication) {
  const std::string good = security_.Encrypt("abc");
  for (std::size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE("digit " + std::to_string(i));
    std::string changed = good;
    // Each digit is swapped for another valid one ('f' or 'e'), so every one of the 62 digits in a
    // 3-byte envelope is covered by authentication.
    changed[i] = good[i] == 'f' ? 'e' : 'f';
    EXPECT_EQ(security_.Decrypt(changed), "");
  }
}

TEST_F(WebSocketSecurityTest, EnvelopeFromAnotherKeyIsRefused) {
  WebSocketSecurity other;
  other.SetKeyFromSeed(kOtherToken);
  EXPECT_EQ(other.Decrypt(security_.Encrypt("payload")), "");
  EXPECT_EQ(security_.Decrypt(other.Encrypt("payload")), "");
  // The 16 raw bytes are not the seed: the key covers the 32 characters of the token text.
  WebSocketSecurity raw;
  // The token decoded to 16 raw bytes gives a different key, so the known envelope does not open
  // under it.
  raw.SetKeyFromSeed(std::string(reinterpret_cast<const char*>(HexBytes(kToken).data()), 16));
  EXPECT_EQ(raw.Decrypt(kKnownEnvelope), "");
}

TEST_F(WebSocketSecurityTest, ReplacedKeyNoLongerOpensOldEnvelopes) {
  const std::string old_envelope = security_.Encrypt("before");
  security_.SetKeyFromSeed(kOtherToken);
  // Replacing the key discards the old one completely: older envelopes stop opening, and new ones
  // round-trip under the new key.
  EXPECT_EQ(security_.Decrypt(old_envelope), "");
  EXPECT_EQ(security_.Decrypt(security_.Encrypt("after")), "after");
}

TEST(WebSocketSecurityUninitialised, EncryptThrowsAndDecryptFails) {
  // A default-constructed instance has no key until SetKeyFromSeed is called.
  const WebSocketSecurity security;
  try {
    security.Encrypt("text");
    ADD_FAILURE() << "Encrypt without a key did not throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Obfuscator not initialized");
  }
  EXPECT_EQ(security.Decrypt(kKnownEnvelope), "");
}

TEST(WebSocketSecuritySingleton, InitializeKeysTheSharedInstanceAndLogsNoSecret) {
  WebSocketSecurity& instance = WebSocketSecurity::GetInstance();
  EXPECT_EQ(&instance, &WebSocketSecurity::GetInstance());
  {
    LogCapture log;
    WebSocketSecurity::Initialize(kToken);
    // Exactly one info line is written, containing neither the token nor its digest.
    EXPECT_EQ(log.text(), "info|WebSocket payload obfuscation initialized (per-boot key)\n");
    EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr(kToken)));
    EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr(kTokenSha256)));
  }
  EXPECT_EQ(&instance, &WebSocketSecurity::GetInstance());
  EXPECT_EQ(instance.Decrypt(kKnownEnvelope), kKnownPlaintext);

  // A later Initialize replaces the key of the same instance.
  WebSocketSecurity::Initialize(kOtherToken);
  EXPECT_EQ(&instance, &WebSocketSecurity::GetInstance());
  EXPECT_EQ(instance.Decrypt(kKnownEnvelope), "");
  WebSocketSecurity::Initialize(kToken);
  EXPECT_EQ(instance.Decrypt(kKnownEnvelope), kKnownPlaintext);
}

TEST(WebSocketSecurityConcurrency, SessionsSealAndOpenWhileKeyIsReplaced) {
  LogCapture log;
  WebSocketSecurity::Initialize(kToken);
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const WebSocketSecurity& security = WebSocketSecurity::GetInstance();
        const std::string text =
            R"({"type":"select","id":)" + std::to_string(t * kRounds + i) + "}";
        // Each thread seals and opens under the shared lock, and also opens the known envelope,
        // which only works while the key is the kToken one.
        if (security.Decrypt(security.Encrypt(text)) != text) ++failures;
        if (security.Decrypt(kKnownEnvelope) != kKnownPlaintext) ++failures;
      }
    });
  }
  // Re-keying with the same token must never be seen half done.
  std::thread rekey([&] {
    while (!done) WebSocketSecurity::GetInstance().SetKeyFromSeed(kToken);
  });
  for (auto& thread : threads) thread.join();
  // Set only after the worker threads have joined, so the re-keying overlaps every round.
  done = true;
  rekey.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace orvconfig
