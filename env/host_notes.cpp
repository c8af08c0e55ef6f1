// The held standard-error lines of a run, written through the host at its end.
#include "env/host_notes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "env/host_terminal.h"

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
  if (!text.empty()) term::Host().WriteError(text);
}

}  // namespace host
