// The stand-ins' common flow.
#include "outside/standin/standin.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "dosnames/short_name.h"
#include "dosnames/wildcard.h"
#include "outside/standin/confine.h"
#include "outside/standin/dos_names.h"
#include "outside/standin/tail_shape.h"
#include "outside/standin/work_dir.h"

namespace standin {

bool Request::Wants(const std::string& storedPath) const {
  const std::string_view base = BaseName(storedPath);
  if (base.empty()) return false;
  for (const std::string& m : members)
    if (dosnames::MaskMatch(m, base)) return true;
  return false;
}

Request::Choice Request::Choose(const std::string& storedPath, bool regularFile,
                                std::uint64_t declaredSize) const {
  if (!Wants(storedPath)) return {};
  const std::string_view base = BaseName(storedPath);
  if (!regularFile) {
    sink->Say(storedPath + ": not a regular file, not extracted");
    return {};
  }
  Choice choice{dosnames::ShortNameOf(base), DepthOf(storedPath)};
  if (choice.empty() || sink->Outranked(choice.shortName, choice.depth)) return {};
  if (!sink->Admits(choice.shortName, declaredSize)) return {};
  return choice;
}

namespace {

bool HasWildcard(const std::vector<std::string>& members) {
  for (const std::string& m : members) {
    if (m.find_first_of("*?") != std::string::npos) return true;
  }
  return false;
}

// A relative host path as an explicit one, so no tool takes it for an option.
std::string Explicit(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return "./" + path;
}

// What tests ask of a stand-in through the environment, in test builds only
// (QUARVO_TEST_HOOKS; elsewhere nothing): misbehaviour that a stand-in must never show
// by itself, so that a test can see what the program does about it.
enum class HookPoint {
  kStart,     // before the tail is read: crash, or say where it runs and wait
  kConfined,  // once the call is confined: write outside the WorkDir
};

void RunTestHooks(HookPoint at) {
#ifdef QUARVO_TEST_HOOKS
  if (at == HookPoint::kStart) {
    // A stand-in that crashes.
    if (const char* crash = std::getenv("QUARVO_TEST_CRASH"); crash != nullptr && *crash != '\0') {
      signal(SIGSEGV, SIG_DFL);
      raise(SIGSEGV);
    }
    // One that says where it runs and waits, so a test can end what started it
    // meanwhile: the first call to make the mark waits; later ones go on.
    if (const char* mark = std::getenv("QUARVO_TEST_WAIT_MARK"); mark != nullptr && *mark != '\0') {
      const int fd = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const std::string pid = std::to_string(getpid()) + "\n";
        const ssize_t ignored = write(fd, pid.data(), pid.size());
        (void)ignored;
        close(fd);
        sleep(60);
      }
    }
  }
  if (at == HookPoint::kConfined) {
    // A stand-in gone wrong, writing where it must not.
    if (const char* target = std::getenv("QUARVO_TEST_WRITE_OUTSIDE"); target != nullptr && *target != '\0') {
      const int fd = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const ssize_t ignored = write(fd, "escaped\n", 8);
        (void)ignored;
        close(fd);
      }
    }
  }
#else
  (void)at;
#endif
}

}  // namespace

int RunStandIn(const StandInTool& tool, int argc, char** argv) {
  RunTestHooks(HookPoint::kStart);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  const TailParts parts = ParseTail(tail, tool.command, tool.options);
  MemberSink sink(tool.name, HasWildcard(parts.members) ? kModuleLimits : kDescriptionLimits);
  if (tool.format == Format::kUnreadable || tool.reader == nullptr) {
    sink.Say(tool.unreadable);
    return kExitNoReader;
  }
  if (!parts.error.empty()) {
    sink.Say(parts.error);
    return kExitUsage;
  }

  const std::optional<std::string> archive = HostPathOf(parts.archive);
  struct stat st {};
  if (!archive || stat(archive->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    sink.Say("cannot open archive " + parts.archive);
    return kExitBadArchive;
  }
  const std::optional<std::string> workDir = WorkDirHostPath(parts.workDir);
  if (!workDir) {
    sink.Say("invalid target directory " + parts.workDir);
    return kExitUsage;
  }
  if (!sink.OpenDirectory(*workDir)) return kExitUsage;
  // Held by its descriptor from here on, so what is checked is what is written into.
  if (std::string why; !IsHandedDownWorkDir(sink.directory(), *workDir, parts.workDir, why)) {
    sink.Say(why);
    return kExitUsage;
  }

  if (tool.prepare != nullptr) tool.prepare();
  // From here on the kernel keeps this call, and every tool it starts, to reading the
  // archive and the system and to writing inside the WorkDir.
  std::string why;
  if (ConfineCall(*archive, sink.directory(), why) == Confinement::kFailed) {
    sink.Say("cannot confine the call: " + why);
    return kExitBadArchive;
  }
  RunTestHooks(HookPoint::kConfined);

  Request request;
  request.archivePath = Explicit(*archive);
  request.members = parts.members;
  request.sink = &sink;

  const bool readable = tool.reader != nullptr && tool.reader(request, tool.format);
  if (sink.landed() > 0) return kExitLanded;
  if (!readable) return kExitBadArchive;
  sink.Say("no requested member extracted");
  return kExitNothingLanded;
}

}  // namespace standin
