// Prints the page's table of operations (desktop/page/src/transport/
// operations.ts) from the one table, engine/host/operations.h, so the page's
// numbers cannot drift from the engine's and the bridge's.
//
// Usage: quorvanta-operations-ts            print the module
//        quorvanta-operations-ts --check FILE
//                                           exit 1, saying so, unless FILE
//                                           holds exactly what would be printed

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "host/operations.h"

namespace {

namespace ops = engine::ops;

// Drops underscores and lets `upper` capitalise the character after one, if it is a to z:
// "read_all_hands" becomes "readAllHands". A digit after an underscore passes unchanged and still
// uses the flag up.
std::string camel(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// Appends one exported constant to `out`, its entries in the order of kOperations. `doc` goes as
// it stands into a block comment, so it must not hold the mark that ends one.
void group(std::string& out, std::string_view name, std::string_view doc, ops::Server server, std::uint8_t endpoint) {
  out += "/** ";
  out += doc;
  out += " */\nexport const ";
  out += name;
  out += " = {\n";
  for (const ops::Operation& o : ops::kOperations) {
    // `endpoints` is a bit mask and one shared bit is enough, so an engine operation with two
    // endpoint bits is printed in both groups.
    if (o.server != server || (o.endpoints & endpoint) == 0) continue;
    out += "  " + camel(o.name) + ": " + std::to_string(o.op) + ",\n";
  }
  out += "} as const;\n";
}

// The heading is part of what --check compares, so rewording it here also makes the check fail
// until the page's file is printed again.
std::string module_text() {
  std::string out =
      "// Printed by quorvanta-operations-ts from engine/host/operations.h, the one table of\n"
      "// operations: add an operation there, then print this file again\n"
      "// (build/release/desktop/quorvanta-operations-ts > desktop/page/src/transport/operations.ts).\n"
      "// CTest page_operations fails while it differs.\n\n";
  group(out, "DESKTOP_OPS", "Answered by the desktop program itself, on every endpoint.", ops::Server::desktop,
        ops::kEvery);
  out += "\n";
  group(out, "HEADS_UP_OPS", "The heads-up endpoint's engine (\"engine\").", ops::Server::engine, ops::kHeadsUp);
  out += "\n";
  group(out, "PREFLOP_OPS", "The preflop endpoint's engine.", ops::Server::engine, ops::kPreflop);
  out += "\n";
  group(out, "THREE_WAY_OPS", "The three-way endpoint's engine (\"threeway\").", ops::Server::engine,
        ops::kThreeWay);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = module_text();
  if (argc == 1) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Exit 2 sets a wrong call apart from exit 1, a file that differs.
  if (argc != 3 || std::string_view(argv[1]) != "--check") {
    std::fprintf(stderr, "Usage: quorvanta-operations-ts [--check FILE]\n");
    return 2;
  }
  // Binary mode keeps line ends as they are, since the comparison is byte for byte. A file that
  // cannot be opened reads as empty, which differs from the text and so gives exit 1 too.
  std::ifstream in(argv[2], std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || held != text) {
    std::fprintf(stderr,
                 "%s does not hold the table of operations of engine/host/operations.h: print it again with "
                 "quorvanta-operations-ts > %s\n",
                 argv[2], argv[2]);
    return 1;
  }
  return 0;
}
