// A command processor for tests: appends its argument and current directory to the
// file named by RECORD_FILE, one line per call, and ends as RECORD_EXITS says for that
// call ("0,1,k9": exit 0, exit 1, then kill itself with signal 9; missing entries exit 0).
// RECORD_OUTPUT: bytes to write to standard output first; RECORD_OUTPUT_COUNT repeats
// them. RECORD_LINGER: leave a background child holding standard output (its pid is
// recorded as "linger <pid>").
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const char* file = std::getenv("RECORD_FILE");
  if (file == nullptr) return 99;
  int calls = 0;
  {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) if (line.rfind("call\t", 0) == 0) ++calls;
  }
  char cwd[4096] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = 0;
  struct sigaction sigint {};
  sigaction(SIGINT, nullptr, &sigint);
  char stdinByte = 0;
  const ssize_t stdinRead = read(STDIN_FILENO, &stdinByte, 1);
  {
    std::ofstream out(file, std::ios::app);
    out << "call\t" << (argc > 1 ? argv[1] : "") << "\t" << cwd << "\t" << "argc=" << argc
        << " sigint=" << (sigint.sa_handler == SIG_DFL ? "default" : "other")
        << " stdin=" << stdinRead << "\n";
  }
  if (const char* text = std::getenv("RECORD_OUTPUT")) {
    const char* countText = std::getenv("RECORD_OUTPUT_COUNT");
    const long count = countText ? std::atol(countText) : 1;
    std::string all;
    for (long i = 0; i < count; ++i) all += text;
    ssize_t w = write(STDOUT_FILENO, all.data(), all.size());
    (void)w;
    w = write(STDERR_FILENO, "E", 1);
    (void)w;
  }
  if (std::getenv("RECORD_LINGER") != nullptr) {
    const pid_t child = fork();
    if (child == 0) {
      sleep(60);
      _exit(0);
    }
    std::ofstream out(file, std::ios::app);
    out << "linger\t" << child << "\n";
  }
  std::vector<std::string> exits;
  if (const char* list = std::getenv("RECORD_EXITS")) {
    std::string s = list;
    std::size_t start = 0;
    while (start <= s.size()) {
      std::size_t end = s.find(',', start);
      if (end == std::string::npos) end = s.size();
      exits.push_back(s.substr(start, end - start));
      start = end + 1;
    }
  }
  const std::string mine = calls < static_cast<int>(exits.size()) ? exits[calls] : "0";
  if (!mine.empty() && mine[0] == 'k') {
    const int sig = std::atoi(mine.c_str() + 1);
    signal(sig, SIG_DFL);
    raise(sig);
    pause();
  }
  return std::atoi(mine.c_str());
}
