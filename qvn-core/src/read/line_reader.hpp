// The buffered reader that every reading mode of a scanned file goes through, and the bounded
// line reader built on it. Internal to the core library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qvn/result.hpp"
#include "read/byte_reader.hpp"

namespace qvn {

// The buffer laid over a scanned file or its decompressing reader: 256 KiB.
inline constexpr std::size_t kScanBufferBytes = 256 * 1024;

// A byte reader with a buffer in front of another one. Borrows the source, which must outlive
// it. One thread at a time.
class BufferedReader final : public ByteReader {
 public:
  explicit BufferedReader(ByteReader& source, std::size_t capacity = kScanBufferBytes);

  // The buffered bytes, refilled from the source when none are left; empty at the end of the
  // input. Valid until the next call.
  Result<std::span<const char>, IoError> fill();
  // Marks the first `n` buffered bytes as used (n at most the size fill() returned).
  void consume(std::size_t n) { pos_ += n; }
  // Keeps the buffered bytes not yet used, moved to the front of the buffer, and reads more
  // from the source after them. Returns how many bytes were added: 0 at the end of the input
  // or when the buffer is full. Afterwards fill() returns all buffered bytes.
  Result<std::size_t, IoError> fill_more();
  std::size_t capacity() const { return capacity_; }

  // Buffered bytes first, then the source.
  Result<std::size_t, IoError> read(std::span<char> buffer) override;

 private:
  ByteReader& source_;
  // Left uninitialised: only bytes read into it are ever read from it.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// How one call of read_line_limited ended.
enum class LineRead : std::uint8_t {
  terminated,    // a line feed was met; it is consumed and not stored
  unterminated,  // the input ended after at least one byte of the line
  eof,           // the input ended before any byte
  too_long,      // `limit` bytes were stored before a line feed; the rest of the line is unread
};

// Reads the next line into `line` (emptied first), at most `limit` bytes of it (limit > 0). A
// line comes back whole only when it is shorter than the limit; a line of exactly `limit` bytes
// gives too_long. A read failure of the source is returned as it is.
Result<LineRead, IoError> read_line_limited(BufferedReader& reader, std::string& line,
                                            std::uint64_t limit);

// read_line_limited without a copy where it can: when the whole line fits in the reader's
// buffer, `view` shows it there (valid until the reader is used again) and `line` is left
// empty; otherwise the line is gathered in `line` as read_line_limited does and `view` shows
// `line`. A line that ends too_long is always in `line`, so that continue_line_limited can go
// on with it.
Result<LineRead, IoError> read_line_view(BufferedReader& reader, std::string& line,
                                         std::string_view& view, std::uint64_t limit);

// Goes on with a line that read_line_limited left too_long: appends the rest of it to `line`
// until `line` holds `limit` bytes (limit > line.size()), with the same results (eof when the
// input ended before another byte, unterminated when it ended after one).
Result<LineRead, IoError> continue_line_limited(BufferedReader& reader, std::string& line,
                                                std::uint64_t limit);

// ---------------------------------------------------------------------------------------------
// Large buffers. A reader holds a record line or a document of up to `free_bytes` on its own;
// to hold more it must pass the gate, which one reader at a time may pass. So a scan on many
// threads holds one large buffer at a time, not one per thread: memory stays flat in the
// thread count while the others wait. A thread that holds the gate passes it again at once.

// What a reader may hold without passing the gate: 8 MiB.
inline constexpr std::uint64_t kFreeBufferBytes = 8ull << 20;

class LargeBufferGate {
 public:
  explicit LargeBufferGate(std::uint64_t free_bytes = kFreeBufferBytes) : free_bytes_(free_bytes) {}
  LargeBufferGate(const LargeBufferGate&) = delete;
  LargeBufferGate& operator=(const LargeBufferGate&) = delete;

  std::uint64_t free_bytes() const { return free_bytes_; }

 private:
  friend class LargeBufferPass;
  bool enter(const std::atomic<bool>& cancel);
  void leave();

  const std::uint64_t free_bytes_;
  std::mutex mutex_;
  std::condition_variable passed_;
  std::thread::id holder_;  // the thread that holds it, while passes_ > 0
  unsigned passes_ = 0;     // passes held by that thread
};

// Returns the memory freed after a large buffer to the system, as far as the allocator keeps
// it back (freed blocks in the middle of a thread's heap stay resident otherwise).
void give_back_free_memory();

// The gate of this process: memory is the process's, so every scan in it shares one.
LargeBufferGate& process_buffer_gate();

// One reader's right to hold a large buffer: not held at first, left when destroyed. Belongs to
// one thread.
class LargeBufferPass {
 public:
  explicit LargeBufferPass(LargeBufferGate& gate) : gate_(gate) {}
  ~LargeBufferPass() { release(); }
  LargeBufferPass(const LargeBufferPass&) = delete;
  LargeBufferPass& operator=(const LargeBufferPass&) = delete;

  std::uint64_t free_bytes() const { return gate_.free_bytes(); }
  bool held() const { return held_; }
  // Waits until the gate is passed and returns true (at once when already held). Returns false,
  // not holding it, when `cancel` is set before the gate is free.
  bool acquire(const std::atomic<bool>& cancel);
  // Leaves the gate, if held.
  void release();

 private:
  LargeBufferGate& gate_;
  bool held_ = false;
};

}  // namespace qvn
