// Path and text routines: the DOS split of a path is pure text work; only FileExists,
// IsDirectory and CanonicalPath ask the DOS layer, and they turn a refusal into a
// neutral answer (false or an empty text) without a message.
#include "recognise/paths.h"

#include "dosnames/fold.h"
#include "env/dos_attributes.h"
#include "env/dos_files.h"
#include "env/dos_paths.h"

namespace {

constexpr std::size_t kNameLimit = 8;
constexpr std::size_t kExtLimit = 4;  // with its dot

// Index of the first ":" of a text, or npos.
std::size_t FirstColon(const ShortText& text) { return text.view().find(':'); }

}  // namespace

PathParts SplitPath(const ShortText& path) {
  PathParts parts;
  const std::string_view text = path.view();
  const std::size_t last = text.find_last_of("\\:");
  std::string_view rest = text;
  if (last != std::string_view::npos) {
    parts.dir = ShortText(text.substr(0, last + 1).substr(0, kMaxDirLength));
    rest = text.substr(last + 1);
  }
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) {
    parts.name = ShortText(rest.substr(0, kNameLimit));
  } else {
    parts.name = ShortText(rest.substr(0, dot).substr(0, kNameLimit));
    parts.ext = ShortText(rest.substr(dot).substr(0, kExtLimit));
  }
  return parts;
}

ShortText DriveLetter(const ShortText& path) {
  const ShortText dir = SplitPath(path).dir;
  if (FirstColon(dir) != 1) return ShortText();
  return ShortText(std::string(1, static_cast<char>(UpCaseChar(dir.at(0)))));
}

ShortText DirPart(const ShortText& path) {
  ShortText dir = SplitPath(path).dir;
  if (FirstColon(dir) == 1) dir = dir.substr(2);
  if (!dir.empty() && dir.back() == '\\' && !(dir == "\\")) dir.pop_back();
  return dir;
}

ShortText NamePart(const ShortText& path) { return SplitPath(path).name; }

ShortText ExtPart(const ShortText& path) {
  const ShortText ext = SplitPath(path).ext;
  if (ext.empty() || ext == ".") return ext;
  return ext.substr(1, 3);
}

ShortText LowerCase(const ShortText& text) {
  ShortText out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = dosnames::FoldLower(out[i]);
  }
  return out;
}

ShortText UpperCase(const ShortText& text) {
  ShortText out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = dosnames::FoldUpper(out[i]);
  }
  return out;
}

std::uint8_t UpCaseChar(std::uint8_t ch) {
  // ASCII by the DOS folding; the code page's letters by the table below.
  if (ch < 0x80) return static_cast<std::uint8_t>(dosnames::FoldUpper(static_cast<char>(ch)));
  switch (ch) {
    case 0x84: return 0x8E;  // a umlaut
    case 0x81: return 0x9A;  // u umlaut
    case 0x94: return 0x99;  // o umlaut
    case 0x86: return 0x8F;  // a ring
    case 0x91: return 0x92;  // ae
    case 0x82: return 0x90;  // e acute
    case 0xA4: return 0xA5;  // n tilde
    case 0x87: return 0x80;  // c cedilla
    default: return ch;
  }
}

bool FileExists(const ShortText& path) {
  if (path.empty()) return false;
  dos::File file;
  if (!Ok(file.Open(path, dos::OpenMode::kReadOnly))) return false;
  return Ok(file.Close());
}

bool IsDirectory(const ShortText& path) {
  // "C:\X\" + "." names the directory itself, and so does "C:\X" + ".".
  ShortText probe = path.substr(0, kMaxDirLength);
  probe += '.';
  std::uint8_t attributes = 0;
  if (!Ok(dos::GetAttributes(probe, attributes))) return false;
  return (attributes & dos::kAttrDirectory) != 0;
}

ShortText CanonicalPath(const ShortText& path) {
  DosError error = DosError::kNone;
  ShortText name = dos::CanonicalName(path, error);
  if (!Ok(error)) return ShortText();
  return name;
}

ShortText ReplaceChar(const ShortText& text, char find, char replacement, bool capitalise) {
  ShortText out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != find) continue;
    out[i] = replacement;
    // The follower is capitalised first and still tested against `find` on the next step.
    if (capitalise && i + 1 < out.size()) {
      out[i + 1] = static_cast<char>(UpCaseChar(out.at(i + 1)));
    }
  }
  if (capitalise && !out.empty()) out[0] = static_cast<char>(UpCaseChar(out.at(0)));
  return out;
}
