// Host answers for DOS file handles and whole-file operations (erase, rename, link).
#include "env/dos_files.h"

namespace dos {

struct File::Impl {};

File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;

DosError File::Open(const ShortText&, OpenMode) { return DosError::kFileNotFound; }
bool File::IsOpen() const { return false; }
bool File::ReadByte(std::uint8_t&) { return false; }
bool File::AtEnd() { return true; }
DosError File::Read(void*, std::size_t, std::size_t& done) { done = 0; return DosError::kFileNotOpen; }
DosError File::Write(const void*, std::size_t, std::size_t& done) { done = 0; return DosError::kFileNotOpen; }
DosError File::Write(std::string_view) { return DosError::kFileNotOpen; }
DosError File::WriteByte(std::uint8_t) { return DosError::kFileNotOpen; }
DosError File::Size(std::uint32_t& size) { size = 0; return DosError::kFileNotOpen; }
DosError File::Seek(std::uint32_t) { return DosError::kFileNotOpen; }
DosError File::Flush() { return DosError::kFileNotOpen; }
DosError File::Sync() { return DosError::kFileNotOpen; }
DosError File::Close() { return DosError::kFileNotOpen; }
DosError File::LastError() const { return DosError::kNone; }

DosError Erase(const ShortText&) { return DosError::kFileNotFound; }
DosError Rename(const ShortText&, const ShortText&) { return DosError::kFileNotFound; }
DosError ReplaceFile(const ShortText&, const ShortText&) { return DosError::kFileNotFound; }
DosError LinkFile(const ShortText&, const ShortText&) { return DosError::kFileNotFound; }

std::optional<std::string> HostPath(const ShortText&) { return std::nullopt; }
ShortText CurrentDirectory() { return ShortText("C:\\"); }
DosError ChangeDirectory(const ShortText&) { return DosError::kPathNotFound; }
DosError MakeDirectory(const ShortText&) { return DosError::kPathNotFound; }
DosError RemoveDirectory(const ShortText&) { return DosError::kPathNotFound; }
ShortText CanonicalName(const ShortText&, DosError& error) { error = DosError::kInvalidDrive; return {}; }
DosError GetAttributes(const ShortText&, std::uint8_t& attributes) { attributes = 0; return DosError::kFileNotFound; }
DosError SetAttributes(const ShortText&, std::uint8_t) { return DosError::kFileNotFound; }
DosError FindFirst(const ShortText&, std::uint8_t, SearchRec&) { return DosError::kNoMoreFiles; }
DosError FindNext(SearchRec&) { return DosError::kNoMoreFiles; }
bool WildcardMatch(std::string_view, std::string_view) { return false; }
bool IsShortName(std::string_view) { return false; }
DateTime UnpackTime(std::uint32_t) { return {}; }
std::uint32_t PackTime(const DateTime&) { return 0; }
std::optional<ShortText> GetEnv(const ShortText&) { return std::nullopt; }
void SetCommandLine(int, char**) {}
int ParamCount() { return 0; }
ShortText ParamStr(int) { return {}; }

}  // namespace dos
