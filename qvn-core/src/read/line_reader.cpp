/*
 * Implements the buffered reader, the bounded line readers built on it, and the gate that lets one
 * thread at a time hold a large buffer. BufferedReader keeps one window [pos_, end_) over its
 * buffer. fill refills only once every byte is used, fill_more slides the unused bytes to the
 * front and appends after them, and consume advances pos_. read_line_view looks for a line feed in
 * place and hands over to continue_line_limited, which copies into the caller's string, once the
 * line reaches the limit or fills the buffer. LargeBufferGate counts nested passes of one thread
 * under its mutex, and LargeBufferPass holds at most one of them.
 */
#include "read/line_reader.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qvn {

// A capacity of 0 is raised to 1, so the buffer always has room for at least one byte.
BufferedReader::BufferedReader(ByteReader& source, std::size_t capacity)
    : source_(source),
      buffer_(new char[std::max<std::size_t>(capacity, 1)]),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

Result<std::span<const char>, IoError> BufferedReader::fill() {
  // Refills only when every buffered byte is consumed; a partly used window is returned as it is.
  // A source read of 0 leaves an empty span, which is the end of the input.
  if (pos_ >= end_) {
    pos_ = end_ = 0;
    auto got = source_.read(std::span<char>(buffer_.get(), capacity_));
    if (!got) return Err{std::move(got).error()};
    end_ = *got;
  }
  return std::span<const char>(buffer_.get() + pos_, end_ - pos_);
}

Result<std::size_t, IoError> BufferedReader::fill_more() {
  // E.g. capacity 1000, pos_ 600, end_ 1000: the 400 unused bytes move to 0..400, leaving 600
  // bytes of room for the read below.
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // A full buffer with nothing consumed cannot grow, so 0 here means full rather than end of
  // input; callers tell the two apart with capacity().
  if (end_ == capacity_) return std::size_t{0};
  auto got = source_.read(std::span<char>(buffer_.get() + end_, capacity_ - end_));
  if (!got) return Err{std::move(got).error()};
  end_ += *got;
  return *got;
}

Result<std::size_t, IoError> BufferedReader::read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  // With nothing buffered and a request of at least the buffer's size, the copy through the buffer
  // is skipped and the source fills the caller's span directly.
  if (pos_ >= end_ && buffer.size() >= capacity_) return source_.read(buffer);
  auto avail = fill();
  if (!avail) return Err{std::move(avail).error()};
  const std::size_t n = std::min(buffer.size(), avail->size());
  if (n > 0) std::memcpy(buffer.data(), avail->data(), n);
  consume(n);
  return n;
}

Result<LineRead, IoError> read_line_limited(BufferedReader& reader, std::string& line,
                                            std::uint64_t limit) {
  line.clear();
  return continue_line_limited(reader, line, limit);
}

Result<LineRead, IoError> read_line_view(BufferedReader& reader, std::string& line,
                                         std::string_view& view, std::uint64_t limit) {
  line.clear();
  std::size_t searched = 0;  // buffered bytes known to hold no line feed
  for (;;) {
    auto avail = reader.fill();
    if (!avail) return Err{std::move(avail).error()};
    const char* data = avail->data();
    const std::size_t size = avail->size();
    if (size == 0) return LineRead::eof;  // only on the first round: later ones hold bytes
    // Only the first `limit` bytes are searched. With limit 10 and a line feed at byte 20, nothing
    // is found, take equals the limit, and continue_line_limited stores 10 bytes and returns
    // too_long.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(limit, size));
    // searched stays valid across rounds because fill_more keeps the unconsumed line at the start
    // of the buffer, so only the new tail is scanned.
    if (searched < take) {
      if (const void* lf = std::memchr(data + searched, '\n', take - searched)) {
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        view = std::string_view(data, i);
        reader.consume(i + 1);
        return LineRead::terminated;
      }
      searched = take;
    }
    // Nothing of the line has been consumed yet, so continue_line_limited starts copying from the
    // line's first byte.
    if (take == limit || size == reader.capacity()) {
      // Too long for the limit, or for the buffer: gathered in `line` from here on.
      auto got = continue_line_limited(reader, line, limit);
      view = line;
      return got;
    }
    auto more = reader.fill_more();
    if (!more) return Err{std::move(more).error()};
    if (*more == 0) {
      // The input ended (fill_more adds nothing else to a buffer that is not full).
      view = std::string_view(data, size);
      reader.consume(size);
      return LineRead::unterminated;
    }
  }
}

Result<LineRead, IoError> continue_line_limited(BufferedReader& reader, std::string& line,
                                                std::uint64_t limit) {
  // count is the whole line's size, including bytes gathered by earlier calls, so the limit bounds
  // the line and not this call's share; eof is reported only when this call added nothing.
  const std::uint64_t before = line.size();
  std::uint64_t count = before;
  for (;;) {
    auto avail = reader.fill();
    if (!avail) return Err{std::move(avail).error()};
    if (avail->empty()) return count == before ? LineRead::eof : LineRead::unterminated;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit - count, avail->size()));
    const char* data = avail->data();
    if (const void* lf = std::memchr(data, '\n', take)) {
      const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
      line.append(data, i);
      reader.consume(i + 1);
      return LineRead::terminated;
    }
    line.append(data, take);
    reader.consume(take);
    count += take;
    if (count >= limit) return LineRead::too_long;
  }
}

namespace {

// How often a reader waiting at the gate looks at its cancel flag.
constexpr auto kGateCancelPoll = std::chrono::milliseconds(20);

}  // namespace

// The wait times out every kGateCancelPoll, so a set cancel flag is seen even when no leave ever
// notifies.
bool LargeBufferGate::enter(const std::atomic<bool>& cancel) {
  std::unique_lock lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  // A reader that already holds the gate passes again: a document too large to parse is read
  // on as text, and that reader may want a large buffer of its own.
  while (passes_ > 0 && holder_ != self) {
    if (cancel.load(std::memory_order_relaxed)) return false;
    passed_.wait_for(lock, kGateCancelPoll);
  }
  // Each enter by the holding thread raises passes_, and each needs its own leave before another
  // thread may pass.
  holder_ = self;
  ++passes_;
  return true;
}

void LargeBufferGate::leave() {
  {
    const std::lock_guard lock(mutex_);
    // Only the last leave clears the holder and wakes one waiter; the notify comes after the lock
    // is released.
    if (--passes_ > 0) return;
    holder_ = std::thread::id();
  }
  passed_.notify_one();
}

void give_back_free_memory() {
#if defined(__GLIBC__)
  // malloc_trim is available only with glibc; on other platforms this does nothing.
  malloc_trim(0);
#endif
}

LargeBufferGate& process_buffer_gate() {
  // A function-local static, built on first use, so every caller in the process gets the same
  // gate.
  static LargeBufferGate gate;
  return gate;
}

bool LargeBufferPass::acquire(const std::atomic<bool>& cancel) {
  // held_ keeps a pass to a single counted entry, so release leaves the gate exactly once however
  // often acquire is called.
  if (!held_) held_ = gate_.enter(cancel);
  return held_;
}

void LargeBufferPass::release() {
  if (!held_) return;
  held_ = false;
  gate_.leave();
}

}  // namespace qvn
