// Streaming reads and writes of the description list, and the line steps that the
// lookup, the removal and the preview share.
#include "desclist/entry_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dosnames/fold.h"

namespace desclist {

namespace {
constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
}  // namespace

std::uint64_t TextEnd(std::uint64_t size, std::string_view tail) {
  std::uint64_t end = kNoTextEnd;
  for (std::size_t i = tail.size(); i > 0; --i) {
    const auto byte = static_cast<std::uint8_t>(tail[i - 1]);
    if (!IsClosingByte(byte)) break;
    if (byte == kEofMark) end = size - tail.size() + (i - 1);
  }
  return end;
}

MarkCut InstallCut(std::uint64_t size, std::string_view tail) {
  if (tail.size() > kEofWindow) tail.remove_prefix(tail.size() - kEofWindow);
  const std::uint64_t base = size - tail.size();
  const std::size_t at = tail.find(static_cast<char>(kEofMark));
  if (at == std::string_view::npos) return {size, size};
  std::size_t after = at + 1;
  while (after < tail.size() && IsClosingByte(static_cast<std::uint8_t>(tail[after]))) ++after;
  return {base + at, base + after};
}

DosError FileSource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& done) {
  return file_.Read(buffer, count, done);
}

DosError MemorySource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& done) {
  done = std::min(count, bytes_.size());
  std::memcpy(buffer, bytes_.data(), done);
  bytes_.remove_prefix(done);
  return DosError::kNone;
}

DosError FileSink::Write(const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  const DosError e = file_.Write(bytes, count, done);
  if (!Ok(e)) return e;
  return done == count ? DosError::kNone : DosError::kDiskWriteError;
}

DosError StringSink::Write(const std::uint8_t* bytes, std::size_t count) {
  out_.append(reinterpret_cast<const char*>(bytes), count);
  return DosError::kNone;
}

// ---- OutBuffer -----------------------------------------------------------------

OutBuffer::OutBuffer(ByteSink& sink, std::size_t size)
    : sink_(sink), buffer_(new std::uint8_t[size]), size_(size) {}

void OutBuffer::Drain() {
  if (used_ > 0 && Ok(error_)) error_ = sink_.Write(buffer_.get(), used_);
  used_ = 0;
}

void OutBuffer::Put(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  total_ += count;
  last_ = bytes[count - 1];
  if (used_ == 0 && count >= size_) {
    // A large piece goes straight through.
    if (Ok(error_)) error_ = sink_.Write(bytes, count);
    return;
  }
  while (count > 0) {
    if (used_ == size_) Drain();
    const std::size_t n = std::min(count, size_ - used_);
    std::memcpy(buffer_.get() + used_, bytes, n);
    used_ += n;
    bytes += n;
    count -= n;
  }
}

DosError OutBuffer::Flush() {
  Drain();
  return error_;
}

// ---- ListReader ----------------------------------------------------------------

ListReader::ListReader(ByteSource& source, std::uint64_t textEnd, std::size_t bufferSize)
    : source_(source),
      textLeft_(textEnd),
      buffer_(new std::uint8_t[std::max(bufferSize, kMinBufferSize)]),
      size_(std::max(bufferSize, kMinBufferSize)) {}

bool ListReader::Refill() {
  if (pos_ < end_) return true;
  // At the end nothing moves, so that marks taken before stay valid.
  if (sourceDone_ || textLeft_ == 0 || !Ok(error_)) return false;
  if (copying_ && copyFrom_ < pos_) copyTarget_->Put(buffer_.get() + copyFrom_, pos_ - copyFrom_);
  pos_ = end_ = copyFrom_ = 0;
  searchValid_ = false;
  while (pos_ == end_ && !sourceDone_ && textLeft_ > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size_, textLeft_));
    std::size_t done = 0;
    const DosError e = source_.Read(buffer_.get(), want, done);
    if (!Ok(e)) {
      error_ = e;
      sourceDone_ = true;
    } else if (done == 0) {
      sourceDone_ = true;
    }
    end_ = done;
    textLeft_ -= done;
  }
  return pos_ < end_;
}

void ListReader::Lookahead(std::size_t count) {
  count = std::min(count, size_);
  if (end_ - pos_ >= count || sourceDone_ || textLeft_ == 0 || !Ok(error_)) return;
  // Move what is left to the front (putting out what was copied), then read on.
  if (copying_ && copyFrom_ < pos_) copyTarget_->Put(buffer_.get() + copyFrom_, pos_ - copyFrom_);
  const std::size_t keep = end_ - pos_;
  if (keep > 0 && pos_ > 0) std::memmove(buffer_.get(), buffer_.get() + pos_, keep);
  pos_ = copyFrom_ = 0;
  end_ = keep;
  searchValid_ = false;
  while (end_ - pos_ < count && !sourceDone_ && textLeft_ > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size_ - end_, textLeft_));
    std::size_t done = 0;
    const DosError e = source_.Read(buffer_.get() + end_, want, done);
    if (!Ok(e)) {
      error_ = e;
      sourceDone_ = true;
    } else if (done == 0) {
      sourceDone_ = true;
    }
    end_ += done;
    textLeft_ -= done;
  }
}

void ListReader::SkipToLineEnd() {
  for (;;) {
    if (pos_ == end_ && !Refill()) return;
    const std::uint8_t* base = buffer_.get();
    if (!searchValid_) {
      // Both searches below run afresh.
      nextCr_ = nextLf_ = kUnknown;
      searchValid_ = true;
    }
    if (nextCr_ == kUnknown || nextCr_ < pos_) {
      const void* hit = std::memchr(base + pos_, kCr, end_ - pos_);
      nextCr_ = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base) : end_;
    }
    if (nextLf_ == kUnknown || nextLf_ < pos_) {
      const void* hit = std::memchr(base + pos_, kLf, end_ - pos_);
      nextLf_ = hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base) : end_;
    }
    const std::size_t stop = std::min(nextCr_, nextLf_);
    pos_ = stop;
    if (stop < end_) return;
  }
}

bool ListReader::SkipByteOrderMark() {
  const std::string_view mark = kUtf8ByteOrderMark;
  Lookahead(mark.size());
  if (end_ - pos_ < mark.size() || std::memcmp(buffer_.get() + pos_, mark.data(), mark.size()) != 0) {
    return false;
  }
  pos_ += mark.size();
  return true;
}

void ListReader::StartCopy(OutBuffer& target) {
  copyTarget_ = &target;
  copying_ = true;
  copyFrom_ = pos_;
}

void ListReader::DropFrom(std::size_t mark) {
  if (copying_ && copyFrom_ < mark) copyTarget_->Put(buffer_.get() + copyFrom_, mark - copyFrom_);
  copying_ = false;
}

void ListReader::ResumeCopy() {
  copying_ = copyTarget_ != nullptr;
  copyFrom_ = pos_;
}

void ListReader::FlushCopy() {
  if (copying_ && copyFrom_ < pos_) copyTarget_->Put(buffer_.get() + copyFrom_, pos_ - copyFrom_);
  copyFrom_ = pos_;
}

// ---- Line steps ----------------------------------------------------------------

namespace {

// A name field in double quotes: the name between them, then the separator, the line
// end or, glued to the closing quote, the description. The opening quote is consumed.
// A name never holds a quote, so the quote that follows a matching name is the first
// closing one; any other field in quotes is another file's, or no quoted name at all.
NameField ReadQuotedNameField(ListReader& reader, const ShortText& name) {
  std::uint8_t b = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!reader.Peek(b) || IsLineEnd(b)) return {false, FieldEnd::kLineEnd};
    const auto folded = static_cast<std::uint8_t>(dosnames::FoldLower(static_cast<char>(b)));
    if (folded != name.at(i)) return {false, FieldEnd::kSeparator};
    reader.Get(b);
  }
  if (!reader.Peek(b) || b != kQuote) return {false, FieldEnd::kSeparator};
  reader.Get(b);
  if (!reader.Peek(b)) return {true, FieldEnd::kTextEnd};
  if (IsLineEnd(b)) return {true, FieldEnd::kLineEnd};
  if (b == ' ' || b == kHardSpace) reader.Get(b);
  return {true, FieldEnd::kSeparator};
}

}  // namespace

NameField ReadNameField(ListReader& reader, const ShortText& name) {
  const std::size_t n = name.size();
  std::size_t i = 0;
  std::uint8_t b = 0;
  // A field that begins with a quote can only be a quoted name: as a bare field it
  // would hold the quote, which no name does.
  if (n > 0 && reader.Peek(b) && b == kQuote) {
    reader.Get(b);
    return ReadQuotedNameField(reader, name);
  }
  for (;;) {
    if (!reader.Peek(b)) return {i == n, FieldEnd::kTextEnd};
    if (b == ' ' || b == kHardSpace) {
      reader.Get(b);
      return {i == n, FieldEnd::kSeparator};
    }
    if (IsLineEnd(b)) return {i == n, FieldEnd::kLineEnd};
    // A field longer than the name, or a byte that differs: the line is not the
    // file's, and the caller skips it whole.
    const auto folded = static_cast<std::uint8_t>(dosnames::FoldLower(static_cast<char>(b)));
    if (i == n || folded != name.at(i)) return {false, FieldEnd::kSeparator};
    reader.Get(b);
    ++i;
  }
}

namespace {

bool SameFolded(std::string_view field, const ShortText& name) {
  if (field.size() != name.size()) return false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (static_cast<std::uint8_t>(dosnames::FoldLower(field[i])) != name.at(i)) return false;
  }
  return true;
}

}  // namespace

NameField ReadNameField(ListReader& reader, const ShortText& name, const ShortText* other) {
  if (other == nullptr || other->empty() || *other == name) return ReadNameField(reader, name);
  const std::size_t limit = std::max(name.size(), other->size());
  const auto either = [&](std::string_view field) {
    return SameFolded(field, name) || SameFolded(field, *other);
  };
  std::string field;
  std::uint8_t b = 0;
  if (reader.Peek(b) && b == kQuote) {
    // In quotes: the bytes up to the closing quote on the same line are the name.
    reader.Get(b);
    for (;;) {
      if (!reader.Peek(b) || IsLineEnd(b)) return {false, FieldEnd::kLineEnd};
      if (b == kQuote) break;
      if (field.size() == limit) return {false, FieldEnd::kSeparator};
      field.push_back(static_cast<char>(b));
      reader.Get(b);
    }
    if (!either(field)) return {false, FieldEnd::kSeparator};
    reader.Get(b);
    if (!reader.Peek(b)) return {true, FieldEnd::kTextEnd};
    if (IsLineEnd(b)) return {true, FieldEnd::kLineEnd};
    if (b == ' ' || b == kHardSpace) reader.Get(b);
    return {true, FieldEnd::kSeparator};
  }
  for (;;) {
    if (!reader.Peek(b)) return {either(field), FieldEnd::kTextEnd};
    if (b == ' ' || b == kHardSpace) {
      reader.Get(b);
      return {either(field), FieldEnd::kSeparator};
    }
    if (IsLineEnd(b)) return {either(field), FieldEnd::kLineEnd};
    // Longer than both names: the line is not the file's.
    if (field.size() == limit) return {false, FieldEnd::kSeparator};
    field.push_back(static_cast<char>(b));
    reader.Get(b);
  }
}

void FinishLineEnd(ListReader& reader, std::uint8_t lineEndByte) {
  std::uint8_t b = 0;
  if (lineEndByte == kCr && reader.Peek(b) && b == kLf) reader.Get(b);
}

void SkipLine(ListReader& reader) {
  reader.SkipToLineEnd();
  std::uint8_t b = 0;
  if (reader.Get(b)) FinishLineEnd(reader, b);
}

// ---- Opening -------------------------------------------------------------------

DosError FindFileTextEnd(dos::File& file, std::uint64_t& textEnd, std::uint32_t& size) {
  textEnd = kNoTextEnd;
  size = 0;
  DosError e = file.Size(size);
  if (!Ok(e)) return e;
  // Back from the end, a block at a time, while the bytes are line ends and marks:
  // the first block nearly always holds the whole closing run.
  std::uint32_t from = size;
  std::size_t blockSize = kEofWindow;
  std::string block;
  while (from > 0) {
    const std::uint32_t start = from > blockSize ? from - static_cast<std::uint32_t>(blockSize) : 0;
    block.resize(from - start);
    e = file.Seek(start);
    if (!Ok(e)) return e;
    std::size_t have = 0;
    while (have < block.size()) {
      std::size_t done = 0;
      e = file.Read(block.data() + have, block.size() - have, done);
      if (!Ok(e)) return e;
      if (done == 0) break;
      have += done;
    }
    // A file that shrank under us: the text ends where its bytes do.
    if (have < block.size()) {
      size = start + static_cast<std::uint32_t>(have);
      block.resize(have);
    }
    const std::uint64_t end = TextEnd(start + have, block);
    if (end != kNoTextEnd) textEnd = end;
    const bool runGoesOn = std::all_of(block.begin(), block.end(), [](char c) {
      return IsClosingByte(static_cast<std::uint8_t>(c));
    });
    if (!runGoesOn || have == 0) break;
    from = start;
    blockSize = 64 * 1024;
  }
  return file.Seek(0);
}

DosError OpenListForReading(const ShortText& path, OpenList& list, std::size_t bufferSize) {
  const DosError e = list.file.Open(path, dos::OpenMode::kReadOnly);
  if (!Ok(e)) return e;
  return StartReading(list, bufferSize);
}

DosError StartReading(OpenList& list, std::size_t bufferSize) {
  DosError e = DosError::kNone;
  std::uint64_t textEnd = kNoTextEnd;
  std::uint32_t size = 0;
  e = FindFileTextEnd(list.file, textEnd, size);
  if (!Ok(e)) return e;
  list.source = std::make_unique<FileSource>(list.file);
  list.reader = std::make_unique<ListReader>(*list.source, textEnd, bufferSize);
  return DosError::kNone;
}

}  // namespace desclist
