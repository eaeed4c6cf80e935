#include "model/finding_text.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/platform_memory.hpp"

namespace qvn {

void write_findings(std::string& out, std::span<const Finding> findings, std::size_t room_after,
                    WorkerPool& pool) {
  const std::size_t slices = std::clamp<std::size_t>(pool.threads(), 1, findings.size() + 1);
  const std::size_t per = (findings.size() + slices - 1) / slices;
  const auto slice_of = [&](std::size_t slice) {
    const std::size_t begin = std::min(findings.size(), slice * per);
    return findings.subspan(begin, std::min(findings.size(), begin + per) - begin);
  };
  const auto run = [&](const std::function<void(std::size_t)>& task) {
    if (pool.run(slices, task).escaped_exceptions > 0) {
      throw std::bad_alloc();  // a slice can fail only for want of memory
    }
  };

  // Each slice's length, its texts written into a scratch that stays in the cache.
  std::vector<std::size_t> length(slices);
  run([&](std::size_t slice) {
    std::string scratch;
    for (const Finding& f : slice_of(slice)) {
      scratch.clear();
      write_finding(scratch, f);
      length[slice] += scratch.size();
    }
  });
  std::size_t total = findings.empty() ? 0 : findings.size() - 1;  // the commas
  for (std::size_t n : length) total += n;

  const std::size_t start = out.size();
  out.reserve(start + total + room_after);
  // The pages of the new room are faulted in by every thread, each its share, before the text
  // is sized over them.
  platform::prefault_on(pool, out.data() + start, total);
  out.resize(start + total);

  // Every finding but the first is preceded by its comma.
  const auto commas_in = [&](std::size_t slice) {
    const std::size_t count = slice_of(slice).size();
    return slice == 0 && count > 0 ? count - 1 : count;
  };
  std::vector<std::size_t> offset(slices);
  for (std::size_t slice = 1; slice < slices; ++slice) {
    offset[slice] = offset[slice - 1] + length[slice - 1] + commas_in(slice - 1);
  }
  run([&](std::size_t slice) {
    std::string scratch;
    char* at = out.data() + start + offset[slice];
    for (const Finding& f : slice_of(slice)) {
      if (&f != findings.data()) *at++ = ',';
      scratch.clear();
      write_finding(scratch, f);
      std::memcpy(at, scratch.data(), scratch.size());
      at += scratch.size();
    }
  });
}

}  // namespace qvn
