// The update service's readers: versions, release descriptions, minisign
// keys and signatures, packages, and the check's answer.

#include <gtest/gtest.h>
#include <sodium.h>

#include "config.h"
#include "update/minisign.h"
#include "update/package.h"
#include "update/release.h"
#include "update/updater.h"
#include "update/version.h"

namespace desktop::update {
namespace {

// As text 1.10.0 would sort below 1.9.0; by number 10 is above 9. The table also holds the
// pre-release rules: a pre-release is below its release, numbers are below words, and beta.2 is
// below beta.10.
TEST(Version, ComparesNumbersNotText) {
  const struct {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1.0.1", "1.0.1", 0},   {"1.0.2", "1.0.1", 1},        {"1.10.0", "1.9.0", 1},
      {"2.0.0", "10.0.0", -1}, {"1.2.0-beta", "1.2.0", -1},  {"1.2.0-beta.2", "1.2.0-beta.10", -1},
      {"1.2.0-alpha", "1.2.0-beta", -1}, {"1.2.0-1", "1.2.0-alpha", -1}, {"0.9.99", "1.0.0", -1},
  };
  for (const auto& c : cases) {
    const auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare(*a, *b), c.want) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, which catches a comparison that is right one way
    // round only.
    EXPECT_EQ(compare(*b, *a), -c.want) << c.b << " vs " << c.a;
  }
  // These include a missing or extra number, a leading zero, a slash in the pre-release part and a
  // first number above the 64-bit limit of 18446744073709551615.
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-a/b",
                          "1.0.0-../x", "1.0.x", " 1.0.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

// The platform key picks one entry; the other platform's entry is ignored, as is pub_date.
TEST(Release, ReadsTheFieldsItNeeds) {
  auto r = parse_release(
      R"({"version":"1.2.0","notes":"Faster.","pub_date":"2026-12-01T00:00:00Z",)"
      R"("platforms":{"linux-x86_64":{"url":"https://x/p.tar.gz","signature":"c2ln"},)"
      R"("windows-x86_64":{"url":"https://x/p.exe","signature":"d2lu"}}})",
      "linux-x86_64");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "1.2.0");
  EXPECT_EQ(r->notes, "Faster.");
  ASSERT_TRUE(r->asset);
  EXPECT_EQ(r->asset->url, "https://x/p.tar.gz");
  EXPECT_EQ(r->asset->signature, "c2ln");

  // No entry for the platform is a valid release without an asset, and missing notes stay empty.
  auto none = parse_release(R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
                            "linux-x86_64");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->asset);
  EXPECT_FALSE(none->notes);

  // Broken JSON, a root that is not an object, a missing version and members of the wrong type
  // each refuse the whole description.
  for (const char* bad : {"", "[]", "{", R"({"notes":"x"})", R"({"version":1})",
                          R"({"version":"1.2.0","platforms":[]})",
                          R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":5,"signature":"s"}}})"})
    EXPECT_FALSE(parse_release(bad, "linux-x86_64")) << bad;
  // One byte over the limit. Spaces alone are no description either, so the exact message proves
  // that the size is tested before the text is parsed.
  EXPECT_EQ(parse_release(std::string(kMaxReleaseBytes + 1, ' '), "linux-x86_64").error(),
            "The update server's release description is larger than 1 MiB.");
}

TEST(CheckAnswer, IsCompactWithItsKeysInOrder) {
  EXPECT_EQ(check_answer(std::nullopt, "1.0.1"), R"({"available":null,"current":"1.0.1"})");
  EXPECT_EQ(check_answer(Update{"1.2.0", std::nullopt, "u", "s"}, "1.0.1"),
            R"({"available":{"notes":null,"version":"1.2.0"},"current":"1.0.1"})");
  EXPECT_EQ(check_answer(Update{"1.2.0", "Line one\n\"quoted\"", "u", "s"}, "1.0.1"),
            R"({"available":{"notes":"Line one\n\"quoted\"","version":"1.2.0"},"current":"1.0.1"})");
}

TEST(Minisign, TheBuiltInKeyIsAMinisignKeyFile) {
  const std::string_view key = config::kUpdatePublicKey;
  // Base64 turns each started group of 3 bytes into 4 characters: 113 bytes make 38 groups, so
  // 152.
  EXPECT_EQ(key.size(), 152u);  // a 113-byte key file
  EXPECT_TRUE(parse_public_key(key));
}

// Signs like minisign does, so that every field can be spoiled in turn.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // The same id for each Signer, so that a test can tell a wrong key from a wrong key id.
  std::uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};

  Signer() {
    // sodium_init gives 1 when the library is initialised already, so only a negative value is a
    // failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  static std::string b64(const void* data, std::size_t n) {
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), n,
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
  }
  std::string key_text() const {
    // 2 + 8 + 32 = 42 bytes, which take 56 characters. The explicit lengths matter: key bytes can
    // be zero and would end a C string.
    std::string raw = "Ed" + std::string(reinterpret_cast<const char*>(id), 8) +
                      std::string(reinterpret_cast<const char*>(pk), 32);
    const std::string file = "untrusted comment: minisign public key\n" + b64(raw.data(), raw.size()) + "\n";
    return b64(file.data(), file.size());
  }
  // With prehash the signature covers the 64-byte BLAKE2b hash and is tagged "ED"; without it, the
  // content itself, tagged "Ed".
  std::string sign(std::string_view content, std::string_view comment, bool prehash = true) const {
    unsigned char sig[64];
    if (prehash) {
      unsigned char hash[64];
      crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(content.data()), content.size(), nullptr, 0);
      crypto_sign_detached(sig, nullptr, hash, 64, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(content.data()), content.size(), sk);
    }
    std::string raw = std::string(prehash ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id), 8) +
                      std::string(reinterpret_cast<const char*>(sig), 64);
    // The second signature covers the first one plus the comment, so a comment cannot be carried
    // over to another package's signature.
    std::string global_input = std::string(reinterpret_cast<const char*>(sig), 64) + std::string(comment);
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                         global_input.size(), sk);
    const std::string file = "untrusted comment: signature\n" + b64(raw.data(), raw.size()) +
                             "\ntrusted comment: " + std::string(comment) + "\n" + b64(global, 64) + "\n";
    return b64(file.data(), file.size());
  }
};

TEST(Minisign, VerifiesEachPartOfTheSignature) {
  const Signer signer, stranger;
  const std::string content = "package bytes";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  const std::string comment = "quorvanta 1.2.0 linux-x86_64";
  auto key = parse_public_key(signer.key_text());
  ASSERT_TRUE(key) << key.error();
  for (bool prehash : {true, false}) {
    auto sig = parse_signature(signer.sign(content, comment, prehash));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->prehashed, prehash);
    EXPECT_TRUE(verify(*key, *sig, bytes, comment));
    EXPECT_EQ(verify(*key, *sig, bytes.first(bytes.size() - 1), comment).error(),
              "The update package does not match its signature.");
    // The comment is signed properly here but is not the one expected.
    EXPECT_FALSE(verify(*key, *sig, bytes, "quorvanta 1.1.0 linux-x86_64"));
  }
  auto forged = *parse_signature(signer.sign(content, comment));
  // The expected comment is changed to match, so the comparison passes and just the second
  // signature can expose the change.
  forged.trusted_comment = "quorvanta 9.9.9 linux-x86_64";
  EXPECT_EQ(verify(*key, forged, bytes, forged.trusted_comment).error(),
            "The update package's trusted comment is not signed by the update key.");
  Signer other_id;
  // A differing id has its own message, apart from that of a signature that fails.
  other_id.id[0] = 9;
  EXPECT_EQ(verify(*key, *parse_signature(other_id.sign(content, comment)), bytes, comment).error(),
            "The update package is signed with another key.");
  // The same key id but another key: the signatures fail.
  EXPECT_FALSE(verify(*key, *parse_signature(stranger.sign(content, comment)), bytes, comment));

  // Empty, not base64, far too short once decoded, and 5000 characters long; both readers must
  // return an error for each.
  for (const std::string& bad : {std::string(), std::string("not base64!"), Signer::b64("x", 1),
                                std::string(5000, 'A')}) {
    EXPECT_FALSE(parse_public_key(bad));
    EXPECT_FALSE(parse_signature(bad));
  }
}

TEST(Package, EmptyOrDamagedPackagesAreRefused) {
  const std::uint8_t junk[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3};
  // An empty span must be refused like damaged bytes.
  EXPECT_FALSE(check_package({}));
  EXPECT_FALSE(check_package(junk));
}

}  // namespace
}  // namespace desktop::update
