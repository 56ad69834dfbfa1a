/*
 * Builds a Shell that needs no display: its dialogs take their answers from a queue, and the text
 * reader produces the list that can fill it.
 */
#include <deque>
#include <memory>
#include <mutex>

#include "platform/shell.h"

namespace desktop::platform {

Shell scripted_shell(std::vector<std::string> answers, std::vector<std::string>* opened) {
  struct Script {
    std::mutex lock;
    std::deque<std::string> answers;
  };
  // Shared by the closures, so the queue and lock outlive this call and copies of the shell draw
  // from the same answers.
  auto script = std::make_shared<Script>();
  script->answers.assign(answers.begin(), answers.end());
  Shell shell;
  shell.choose = [script](const DialogRequest&) -> std::optional<std::string> {
    std::lock_guard hold(script->lock);
    if (script->answers.empty()) return std::nullopt;
    std::string answer = std::move(script->answers.front());
    script->answers.pop_front();
    // An empty answer is used up too: "/a", "", "/b" give /a, cancelled, /b.
    if (answer.empty()) return std::nullopt;
    return answer;
  };
  shell.confirm_overwrite = [](const std::string&) { return true; };
  shell.open_uri = [script, opened](const std::string& uri) {
    std::lock_guard hold(script->lock);
    if (opened) opened->push_back(uri);
    return true;
  };
  return shell;
}

std::vector<std::string> read_answer_list(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // "a\n\nb" gives "a", "", "b"; a final newline adds no further empty line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace desktop::platform
