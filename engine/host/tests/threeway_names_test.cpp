// The name rule, the folder lookup and file-name extensions of the folder
// of saved three-way solves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "host/threeway_files.h"

namespace engine {
namespace {

// Checks the naming rules for saved three-way solves through tables of input and expected output,
// then walks the preflop folder lookup through its sources. The table tests only compare strings.
// The lookup test changes process-wide environment variables and writes under a scratch directory,
// so EnvGuard puts each variable back when its scope ends. Its steps build on each other: a file
// written at one step still counts at the next, so they cannot be reordered freely.
TEST(ThreeWayNames, CleanNames) {
  struct Case {
    std::string name;
    std::optional<std::string> clean;
  };
  // Spaces come off the ends before dots do, with no second trim: "a ." loses its dot and keeps
  // the space that uncovers.
  const Case cases[] = {
      {"  My/Solve: 3?.  ", "MySolve 3"},
      {"a .", "a "},
      {"...", std::nullopt},
      {"\x01\x02\t", std::nullopt},
      {"", std::nullopt},
      {std::string(100, 'a'), std::string(80, 'a')},
      {"/////" + std::string(85, 'b'), std::string(80, 'b')},  // only kept characters count
      {"\xC3\xA9<b>|c*\\d\"", "\xC3\xA9" "bcd"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},     // no-break and ideographic spaces trimmed
      {"x\xC2\x85y\x7F", "xy"},           // C1 controls and DEL dropped
      {"x. .", "x. "},                     // only dots come off the end
  };
  for (const Case& c : cases) EXPECT_EQ(clean_name(c.name), c.clean) << c.name;
}

TEST(ThreeWayNames, ThreeWayFolderBesideOrInside) {
  struct Case {
    const char* preflop;
    const char* three_way;
  };
  // The folder is a sibling only when the last two components are exactly Quorvanta and Preflop,
  // case included; otherwise it goes inside. Extra slashes do not affect the match.
  const Case cases[] = {
      {"/home/u/Documents/Quorvanta/Preflop", "/home/u/Documents/Quorvanta/Three-way"},
      {"/home/u/Documents/Quorvanta/Preflop/", "/home/u/Documents/Quorvanta/Three-way"},
      {"/d/Solves", "/d/Solves/Three-way"},
      {"/x/quorvanta/preflop", "/x/quorvanta/preflop/Three-way"},
      {"/x/MyQuorvanta/Preflop", "/x/MyQuorvanta/Preflop/Three-way"},
      {"Quorvanta/Preflop", "Quorvanta/Three-way"},
      {"/x/Quorvanta//Preflop//", "/x/Quorvanta/Three-way"},
      {"/Quorvanta/Preflop", "/Quorvanta/Three-way"},
      {"/Preflop", "/Preflop/Three-way"},
      {"Preflop", "Preflop/Three-way"},
      {"/", "/Three-way"},
  };
  for (const Case& c : cases) EXPECT_EQ(three_way_folder_of(c.preflop), c.three_way) << c.preflop;
}

TEST(ThreeWayNames, Extensions) {
  EXPECT_EQ(extension_of("a.qv3w"), "qv3w");
  EXPECT_EQ(extension_of("a.b.QV3W"), "QV3W");
  // A leading dot starts a hidden file's name, not an extension; a trailing dot gives an empty
  // extension, which differs from none.
  EXPECT_EQ(extension_of(".qv3w"), std::nullopt);
  EXPECT_EQ(extension_of("plain"), std::nullopt);
  EXPECT_EQ(extension_of("a."), "");
}

struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(const char* n, const char* value) : name(n) {
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    if (const char* v = std::getenv(n)) old = v;
    if (value)
      ::setenv(n, value, 1);
    else
      ::unsetenv(n);
  }
  ~EnvGuard() {
    if (old)
      ::setenv(name.c_str(), old->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

TEST(ThreeWayNames, PreflopFolderLookup) {
  // A writable array, since mkdtemp replaces the X's in place.
  char t[] = "/tmp/qv-names-XXXXXX";
  ASSERT_NE(::mkdtemp(t), nullptr);
  const std::string dir = t;
  EnvGuard config("XDG_CONFIG_HOME", dir.c_str());
  EnvGuard home("HOME", (dir + "/home").c_str());
  EnvGuard docs("XDG_DOCUMENTS_DIR", nullptr);
  {
    EnvGuard chosen("QUORVANTA_PREFLOP_DIR", " relative ");
    EXPECT_EQ(preflop_folder(), " relative ");  // as given, untrimmed
  }
  EnvGuard chosen("QUORVANTA_PREFLOP_DIR", nullptr);
  EXPECT_EQ(preflop_folder(), dir + "/home/Documents/Quorvanta/Preflop");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // lookup reads it.
  std::ofstream(dir + "/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(preflop_folder(), dir + "/home/Dokumente/Quorvanta/Preflop");
  {
    EnvGuard direct("XDG_DOCUMENTS_DIR", "/docs");
    EXPECT_EQ(preflop_folder(), "/docs/Quorvanta/Preflop");
  }
  ::mkdir((dir + "/Quorvanta").c_str(), 0755);
  std::ofstream(dir + "/Quorvanta/preflop-folder.txt") << "  /d/Solves \n";
  EXPECT_EQ(preflop_folder(), "/d/Solves");
  EXPECT_EQ(three_way_folder(), "/d/Solves/Three-way");
  // A blank file names no folder, so the lookup falls back to user-dirs.dirs.
  std::ofstream(dir + "/Quorvanta/preflop-folder.txt") << " \t\n";
  EXPECT_EQ(preflop_folder(), dir + "/home/Dokumente/Quorvanta/Preflop");
  // The byte FF never occurs in UTF-8; such a path is passed over too.
  std::ofstream(dir + "/Quorvanta/preflop-folder.txt") << "/d/\xFF";
  EXPECT_EQ(preflop_folder(), dir + "/home/Dokumente/Quorvanta/Preflop");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace engine
