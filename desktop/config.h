#pragma once
// The application's configuration, fixed at build time.

#include <cstdint>
#include <string_view>

namespace desktop::config {

inline constexpr std::string_view kProductName = "Quorvanta";
inline constexpr std::string_view kVersion = "1.0.1";
inline constexpr char kIdentifier[] = "com.quorvanta.desktop";

inline constexpr char kWindowLabel[] = "main";
inline constexpr char kWindowTitle[] = "Quorvanta";
inline constexpr char kWindowPage[] = "index.html";
inline constexpr int kWindowWidth = 1440;  // logical pixels
inline constexpr int kWindowHeight = 900;
inline constexpr int kWindowMinWidth = 1024;
inline constexpr int kWindowMinHeight = 680;

struct Colour {
  std::uint8_t red, green, blue, alpha;
};
inline constexpr Colour kBackground = {8, 11, 16, 255};  // #080B10

// The page's own files come from this scheme; its origin is the only one
// whose requests the engine endpoints answer.
inline constexpr std::string_view kPageScheme = "quorvanta";
inline constexpr std::string_view kPageOrigin = "quorvanta://localhost";

// The engine endpoints, registered in this order; the index is the slot.
inline constexpr const char* kEndpointSchemes[] = {"engine", "preflop", "threeway"};

// Where the page's stored settings and databases live, below the user's
// data folder ($XDG_DATA_HOME) and cache folder.
inline constexpr char kDataFolder[] = "quorvanta";

// The engine program's file name, looked for beside the desktop program.
inline constexpr char kEngineFileName[] = "quorvanta-engine";

// The maker's support address (the one "mailto:" link that opens from the
// page) and the change log; the page build is handed the same values.
inline constexpr char kSupportAddress[] = "support@quorvanta.com";
inline constexpr char kChangeLogAddress[] = "https://quorvanta.com/changes";

// The update server's release description and the minisign public key
// (base64 of the key file) that every update package must be signed with.
inline constexpr char kUpdateEndpoint[] = "https://updates.quorvanta.com/desktop/latest.json";
inline constexpr char kUpdatePublicKey[] =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjk1ODcyQjlFQ0ZCMDQ5MApSV1NRQlB2c3VYSll"
    "LUTlzcVdHbE9DRnptWGdJdjR1SnBkNTZPK1lCRSsrSExwZ0pjYmI2dzZicAo=";
// The platform key of this build in the release description.
inline constexpr char kUpdatePlatform[] = "linux-x86_64";

}  // namespace desktop::config
