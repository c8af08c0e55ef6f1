// arj, read here alone: its headers choose the members, and each member's data is
// copied or unpacked in-process (arj_decode.h) and checked by its CRC-32. No program
// is started for it.
#include "outside/standin/arj_decode.h"
#include "outside/standin/arj_headers.h"
#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"

namespace standin {

bool ReadArj(const Request& request, Format) {
  MemberSink& sink = *request.sink;
  ArchiveBytes in(request.archivePath);
  const ArjHeaders headers = ReadArjHeaders(in);
  if (headers.tooMany) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  if (!headers.readable) {
    sink.Say("cannot read archive: " + headers.fault);
    return false;
  }
  for (const ArjMember& member : headers.members) {
    const Request::Choice choice = request.Choose(member.path, member.regular, member.originalSize);
    if (choice.empty()) continue;
    if (member.encrypted) {
      sink.Say(member.path + ": encrypted, not extracted");
      continue;
    }
    if (member.method > 4) {
      sink.Say(member.path + ": packed by a method this reader does not know (" + std::to_string(member.method) +
               "), not extracted");
      continue;
    }
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    // A member refused while it unpacks (its limit) has said why already.
    const ArjUnpacked result = UnpackArjMember(in, member, [&](const unsigned char* bytes, std::size_t count) {
      return sink.Write(bytes, count);
    });
    if (result == ArjUnpacked::kDamaged) sink.Say(member.path + ": damaged member data, not extracted");
    if (result == ArjUnpacked::kWhole) sink.Commit();
    else sink.Abort();
  }
  return true;
}

}  // namespace standin
