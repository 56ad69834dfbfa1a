/*
 * Gives the process one private folder for temporary files and works out the names used in it.
 * Constructing a TempFolder first clears folders whose process has ended; its own folder is made
 * only when path() or file() first asks, and the destructor removes it. The process id inside the
 * folder name is what ties these together, since the sweep reads it back to tell dead folders from
 * live ones.
 */
#include "host/threeway_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/json.h"
#include "platform/files.h"
#include "platform/part_files.h"
#include "platform/system.h"

namespace engine {
namespace {

constexpr std::string_view kTempPrefix = "quorvanta-engine-";

std::optional<std::string> env(const char* name) { return platform::environment(name); }

// A folder already ending in a slash gets no second one: "/tmp/" and "a" give "/tmp/a".
std::string join(const std::string& folder, std::string_view name) {
  if (!folder.empty() && folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

void remove_folder(const std::string& folder) {
  for (const std::string& name : platform::folder_names(folder.c_str()))
    platform::remove_file(join(folder, name).c_str());
  platform::remove_empty_folder(folder.c_str());
}

}  // namespace

std::optional<std::string> clean_name(std::string_view name) {
  std::string clean = saved_folder::clean_name(name);
  if (clean.empty()) return std::nullopt;
  return clean;
}

std::optional<std::string_view> extension_of(std::string_view file_name) {
  // "a.b.qv3w" gives "qv3w", ".part" gives none, and "x." gives an empty text rather than none.
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return file_name.substr(dot + 1);
}

std::string path_text(const std::string& path) { return plo::json::to_valid_utf8(path); }

std::string temp_parent() {
  // An empty TMPDIR counts as unset.
  if (std::optional<std::string> t = env("TMPDIR"); t && !t->empty()) return *t;
  return P_tmpdir;
}

void sweep_temp_folders(const std::string& parent) {
  std::vector<std::string> dead;
  for (const std::string& entry : platform::folder_names(parent.c_str())) {
    const std::string_view name = entry;
    if (name.rfind(kTempPrefix, 0) != 0) continue;
    // quorvanta-engine-<pid>-XXXXXX
    const std::string_view rest = name.substr(kTempPrefix.size());
    const std::size_t dash = rest.find('-');
    // For "quorvanta-engine-412-ab12cd" the rest is "412-ab12cd" and the dash is at 3, giving
    // process 412. At most nine digits are taken, so the number fits a 32-bit long.
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9') digits = false;
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0 || platform::process_alive(pid)) continue;
    const std::string full = join(parent, name);
    if (!platform::own_folder(full.c_str())) continue;
    dead.push_back(full);
  }
  // A dead engine's notes lead to the part files its saves left elsewhere.
  for (const std::string& f : dead) {
    // This must come before the folder is removed, because the notes it reads are in that folder.
    platform::sweep_noted_part_files(f);
    remove_folder(f);
  }
}

TempFolder::TempFolder() { sweep_temp_folders(temp_parent()); }

TempFolder::~TempFolder() {
  if (!path_.empty()) remove_folder(path_);
}

plo::Result<std::string> TempFolder::path() {
  if (!path_.empty()) return path_;
  const std::string parent = temp_parent();
  std::string tmpl = join(parent, std::string(kTempPrefix) + std::to_string(platform::process_id()) + "-XXXXXX");
  if (const int error = platform::make_unique_folder(tmpl); error != 0) return plo::fail(std::strerror(error));
  // Set only on success, so after a failure the next call tries again.
  path_ = tmpl;
  return path_;
}

plo::Result<std::string> TempFolder::file(std::string_view prefix) {
  plo::Result<std::string> folder = path();
  if (!folder) return folder;
  // The same prefix gives the same path for the life of the process, which lets a later request
  // find the file an earlier one wrote.
  return join(*folder, std::string(prefix) + std::to_string(platform::process_id()) + ".qv3w");
}

}  // namespace engine
