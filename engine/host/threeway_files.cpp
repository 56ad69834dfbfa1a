#include "host/threeway_files.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/json.h"
#include "core/utf8.h"

namespace engine {
namespace {

constexpr std::string_view kTempPrefix = "quorvanta-engine-";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string join(const std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// A text's characters, each its code point and its own bytes; a byte that
// starts no well-formed character stands alone.
struct Char {
  char32_t code_point;
  std::string_view bytes;
};

std::vector<Char> characters(std::string_view s) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < s.size();) {
    const plo::Utf8Char c = plo::decode_utf8(s, i);
    const std::size_t n = c.length ? c.length : 1;
    out.push_back({c.length ? c.code_point : 0xFFFD, s.substr(i, n)});
    i += n;
  }
  return out;
}

std::vector<Char> trimmed(std::vector<Char> cs) {
  std::size_t b = 0, e = cs.size();
  while (b < e && plo::is_unicode_space(cs[b].code_point)) ++b;
  while (e > b && plo::is_unicode_space(cs[e - 1].code_point)) --e;
  return {cs.begin() + static_cast<std::ptrdiff_t>(b), cs.begin() + static_cast<std::ptrdiff_t>(e)};
}

std::string text_of(const std::vector<Char>& cs) {
  std::string out;
  for (const Char& c : cs) out += c.bytes;
  return out;
}

std::string config_home() {
  if (std::optional<std::string> x = env("XDG_CONFIG_HOME"); x && !x->empty()) return *x;
  return join(env("HOME").value_or(""), ".config");
}

std::string home() {
  if (std::optional<std::string> h = env("HOME"); h && !h->empty()) return *h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs.
std::optional<std::string> user_dirs_documents() {
  std::ifstream in(join(config_home(), "user-dirs.dirs"));
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home() + v.substr(5);
    if (!v.empty() && v.front() == '/') return v;
  }
  return std::nullopt;
}

std::string documents() {
  if (std::optional<std::string> x = env("XDG_DOCUMENTS_DIR"); x && !x->empty()) return *x;
  if (std::optional<std::string> x = user_dirs_documents()) return *x;
  return join(home(), "Documents");
}

std::optional<std::string> remembered() {
  std::ifstream in(join(join(config_home(), "Quorvanta"), "preflop-folder.txt"), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  if (plo::json::to_valid_utf8(bytes) != bytes) return std::nullopt;
  std::string t = text_of(trimmed(characters(bytes)));
  if (t.empty()) return std::nullopt;
  return t;
}

bool alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

void remove_folder(const std::string& folder) {
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      ::unlink(join(folder, name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(folder.c_str());
}

}  // namespace

std::string preflop_folder() {
  if (std::optional<std::string> x = env("QUORVANTA_PREFLOP_DIR")) return *x;
  if (std::optional<std::string> x = remembered()) return *x;
  return join(join(documents(), "Quorvanta"), "Preflop");
}

std::string three_way_folder_of(const std::string& f) {
  std::string p = f;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t last = p.rfind('/');
  if (last != std::string::npos && p.substr(last + 1) == "Preflop") {
    const std::string parent = p.substr(0, last);
    const std::size_t before = parent.rfind('/');
    const std::string name = before == std::string::npos ? parent : parent.substr(before + 1);
    if (name == "Quorvanta") return join(parent, "Three-way");
  }
  return join(f, "Three-way");
}

std::string three_way_folder() { return three_way_folder_of(preflop_folder()); }

std::optional<std::string> clean_name(std::string_view name) {
  std::vector<Char> kept;
  for (const Char& c : characters(name)) {
    if (kept.size() == 80) break;
    const char32_t cp = c.code_point;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    if (std::u32string_view(U"<>:\"/\\|?*").find(cp) != std::u32string_view::npos) continue;
    kept.push_back(c);
  }
  kept = trimmed(std::move(kept));
  while (!kept.empty() && kept.back().code_point == U'.') kept.pop_back();
  if (kept.empty()) return std::nullopt;
  return text_of(kept);
}

std::optional<std::string_view> extension_of(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string path_text(const std::string& path) { return plo::json::to_valid_utf8(path); }

std::string temp_parent() {
  if (std::optional<std::string> t = env("TMPDIR"); t && !t->empty()) return *t;
  return P_tmpdir;
}

void sweep_temp_folders(const std::string& parent) {
  DIR* d = ::opendir(parent.c_str());
  if (!d) return;
  std::vector<std::string> dead;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.rfind(kTempPrefix, 0) != 0) continue;
    // quorvanta-engine-<pid>-XXXXXX
    const std::string_view rest = name.substr(kTempPrefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9') digits = false;
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0 || alive(pid)) continue;
    const std::string full = join(parent, name);
    struct stat info {};
    if (::lstat(full.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    dead.push_back(full);
  }
  ::closedir(d);
  for (const std::string& f : dead) remove_folder(f);
}

TempFolder::TempFolder() { sweep_temp_folders(temp_parent()); }

TempFolder::~TempFolder() {
  if (!path_.empty()) remove_folder(path_);
}

plo::Result<std::string> TempFolder::path() {
  if (!path_.empty()) return path_;
  const std::string parent = temp_parent();
  std::string tmpl = join(parent, std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX");
  if (!::mkdtemp(tmpl.data())) return plo::fail(std::strerror(errno));
  path_ = tmpl;
  return path_;
}

plo::Result<std::string> TempFolder::file(std::string_view prefix) {
  plo::Result<std::string> folder = path();
  if (!folder) return folder;
  return join(*folder, std::string(prefix) + std::to_string(::getpid()) + ".qv3w");
}

}  // namespace engine
