// Streaming access to the description list: a byte reader that knows where the list's
// text ends, a buffered writer, and the line-level steps that every reader of the list
// shares (the name field, the line end, skipping a line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "dosnames/dos_error.h"
#include "env/cp437.h"
#include "env/dos_files.h"
#include "env/dos_text.h"
#include "env/record_lock.h"
#include "env/short_text.h"

namespace desclist {

inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kQuote = '"';
using cp437::kHardSpace;
using dos::kEofMark;
// An installation removes the first end-of-file mark within this many bytes at the
// end of the text it follows, the window of the DOS append.
using dos::kEofWindow;
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::uint64_t kNoTextEnd = std::numeric_limits<std::uint64_t>::max();

inline bool IsClosingByte(std::uint8_t byte) {
  return byte == kCr || byte == kLf || byte == kEofMark;
}

// Where the text of a file of `size` bytes ends: at a 0x1A that is followed only by
// CR, LF and 0x1A bytes up to the end (the first such one), else kNoTextEnd (the text
// runs to the physical end). Any other 0x1A is a byte of the text. `tail` holds the
// file's last bytes and reaches back to a byte that is not CR, LF or 0x1A, or to the
// file's start.
std::uint64_t TextEnd(std::uint64_t size, std::string_view tail);

// What an installation takes out of the text its entry follows: the first 0x1A within
// the last 128 bytes with the CR, LF and 0x1A bytes right after it (file offsets,
// `start == end` when there is no mark). `tail` holds at least the last
// min(size, 128) bytes of the text, which is `size` bytes long.
struct MarkCut {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool any() const { return start != end; }
};
MarkCut InstallCut(std::uint64_t size, std::string_view tail);

// Where bytes come from and where they go: a DOS file, or memory (tests, fuzzing).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual DosError Read(std::uint8_t* buffer, std::size_t count, std::size_t& done) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // All bytes or an error.
  virtual DosError Write(const std::uint8_t* bytes, std::size_t count) = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(dos::File& file) : file_(file) {}
  DosError Read(std::uint8_t* buffer, std::size_t count, std::size_t& done) override;

 private:
  dos::File& file_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  DosError Read(std::uint8_t* buffer, std::size_t count, std::size_t& done) override;

 private:
  std::string_view bytes_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(dos::File& file) : file_(file) {}
  DosError Write(const std::uint8_t* bytes, std::size_t count) override;

 private:
  dos::File& file_;
};

class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  DosError Write(const std::uint8_t* bytes, std::size_t count) override;

 private:
  std::string& out_;
};

// A fixed-size output buffer in front of a sink. The first error sticks: later
// writes are dropped and Flush reports it.
class OutBuffer {
 public:
  static constexpr std::size_t kDefaultSize = 64 * 1024;

  explicit OutBuffer(ByteSink& sink, std::size_t size = kDefaultSize);

  void Put(std::uint8_t byte) {
    if (used_ == size_) Drain();
    buffer_[used_++] = byte;
    ++total_;
    last_ = byte;
  }
  void Put(const std::uint8_t* bytes, std::size_t count);
  void Put(std::string_view bytes) {
    Put(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  DosError Flush();
  DosError error() const { return error_; }
  std::uint64_t total() const { return total_; }
  // The last byte put, or -1 when none was.
  int last() const { return last_; }

 private:
  void Drain();

  ByteSink& sink_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
  int last_ = -1;
  DosError error_ = DosError::kNone;
};

// Reads a list's text a byte at a time through one fixed buffer. The text ends at
// `textEnd` (a file offset) or at the physical end of the source.
//
// While copying is on, every byte consumed is also put to the copy target; the
// removal uses this to pass kept lines through in large pieces.
class ListReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;
  // Room for a whole name field, in quotes, and the byte that ends it, so the decision
  // about a line is made before any of its bytes leave the buffer.
  static constexpr std::size_t kMinBufferSize = ShortText::kMaxLength + 4;

  ListReader(ByteSource& source, std::uint64_t textEnd,
             std::size_t bufferSize = kDefaultBufferSize);

  bool Get(std::uint8_t& byte) {
    if (pos_ == end_ && !Refill()) return false;
    byte = buffer_[pos_++];
    return true;
  }
  bool Peek(std::uint8_t& byte) {
    if (pos_ == end_ && !Refill()) return false;
    byte = buffer_[pos_];
    return true;
  }
  // True at the end of the text (or after a read error: see error()).
  bool AtEnd() { return pos_ == end_ && !Refill(); }
  DosError error() const { return error_; }

  // Makes sure that `count` bytes (or all that is left of the text) are in the
  // buffer, so that positions taken by Mark stay valid while they are read.
  void Lookahead(std::size_t count);

  // Consumes bytes up to, not including, the next CR or LF (or the end of the text).
  void SkipToLineEnd();

  // Lists that other Linux tools write may begin with a UTF-8 byte-order mark; it is
  // no part of the first line's name field. At the start of the list: consumes the
  // mark when there is one (a copy in progress gets it, so the copy keeps it in front)
  // and gives true; consumes nothing otherwise.
  bool SkipByteOrderMark();

  // Copying: Mark gives the current place in the buffer; DropFrom puts out what was
  // consumed before `mark` and stops copying; ResumeCopy starts again here.
  void StartCopy(OutBuffer& target);
  std::size_t Mark() const { return pos_; }
  void DropFrom(std::size_t mark);
  void ResumeCopy();
  // Puts out everything consumed so far (at the end of a copy).
  void FlushCopy();

 private:
  bool Refill();

  ByteSource& source_;
  std::uint64_t textLeft_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool sourceDone_ = false;
  DosError error_ = DosError::kNone;
  OutBuffer* copyTarget_ = nullptr;
  bool copying_ = false;
  std::size_t copyFrom_ = 0;
  // Cached search results of SkipToLineEnd: buffer offsets of the next CR and LF at
  // or after pos_ (end_ when there is none in the buffer), valid while >= pos_.
  std::size_t nextCr_ = 0;
  std::size_t nextLf_ = 0;
  bool searchValid_ = false;
};

// How a line's name field ended.
enum class FieldEnd {
  kSeparator,  // a space or 0xFF, consumed: the description follows
  kLineEnd,    // a CR or LF, not consumed
  kTextEnd,    // the end of the text
};

struct NameField {
  bool matches = false;
  FieldEnd end = FieldEnd::kTextEnd;
};

// Reads the name field of the line that starts here and compares it, A to Z folded,
// with `name` (already lower case). A field that begins with a double quote and has
// its closing quote before the line end is the name between the quotes; one without
// a closing quote is a bare field like any other. The line end is left for the
// caller. At most name.size() + 3 bytes are consumed or looked at.
NameField ReadNameField(ListReader& reader, const ShortText& name);
// The same for a file with two spellings (a UTF-8 list holds a name as the host spells
// it, or in code page 437 as an earlier run wrote it): a field that reads as either
// matches. `other` (lower case too) may be null. At most the longer name's size + 3
// bytes are consumed or looked at.
NameField ReadNameField(ListReader& reader, const ShortText& name, const ShortText* other);

inline bool IsLineEnd(std::uint8_t byte) { return byte == kCr || byte == kLf; }

// After a CR or LF has been read: consumes the LF that belongs to a CR.
void FinishLineEnd(ListReader& reader, std::uint8_t lineEndByte);

// Consumes the rest of the line with its line end (CR, CR LF or a lone LF).
void SkipLine(ListReader& reader);

// An opened list: the file, its source and a reader positioned at the start; when
// opened by a list update, the list's lock too, held until the list goes.
struct OpenList {
  dos::RecordLock lock;
  dos::File file;
  std::unique_ptr<FileSource> source;
  std::unique_ptr<ListReader> reader;
};

// Opens `path` read-only and works out where its text ends.
DosError OpenListForReading(const ShortText& path, OpenList& list,
                            std::size_t bufferSize = ListReader::kDefaultBufferSize);

// Works out where the text of the list open in `list.file` ends and readies the reader.
DosError StartReading(OpenList& list, std::size_t bufferSize = ListReader::kDefaultBufferSize);

// The text end of an open file: reads its last bytes and goes back to the start.
DosError FindFileTextEnd(dos::File& file, std::uint64_t& textEnd, std::uint32_t& size);

}  // namespace desclist
