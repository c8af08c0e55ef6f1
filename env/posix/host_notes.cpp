// The held standard-error lines of a run, written with write(2) at its end.
#include "env/host_notes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace host {
namespace {

std::vector<std::string>& Held() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

void Note(const std::string& line) {
  std::vector<std::string>& held = Held();
  if (std::find(held.begin(), held.end(), line) == held.end()) held.push_back(line);
}

void WriteNotes() {
  std::string text;
  for (const std::string& line : Held()) text += line + "\n";
  Held().clear();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed standard error loses the notes, nothing else
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace host
