/*
 * Two bounded sets of short texts. ShortTextSet probes linearly in a power-of-two slot table whose
 * slots hold a hash, an offset and a length into one shared byte string; insert doubles the table
 * through grow so it stays at most half full. RecentTexts overwrites the oldest entry of a fixed
 * ring of strings.
 */
#include "scan/text_set.hpp"

#include <cstring>

#include "base/text_hash.hpp"

namespace qvn {

namespace {

// Slots looked at before a text is taken as missing. At most half the slots are used: an
// ordinary text is settled within one or two, and the longest runs of a full table of 4,096
// stay near 20.
constexpr std::size_t kMaxProbes = 64;
constexpr std::size_t kFirstSlots = 64;

std::uint32_t text_hash(std::string_view text) {
  return static_cast<std::uint32_t>(short_text_hash(text));
}

}  // namespace

const ShortTextSet::Slot* ShortTextSet::find(std::string_view text, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (std::size_t probe = 0; probe < kMaxProbes; ++probe, i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    // Slots are never emptied, so the first empty slot ends the run: the text is absent and may go
    // here.
    if (slot.length == 0) return &slot;
    // Length holds size plus one, so an empty text (length 1) never looks like an empty slot.
    if (slot.hash == hash && slot.length - 1 == text.size() &&
        std::memcmp(bytes_.data() + slot.offset, text.data(), text.size()) == 0) {
      return &slot;
    }
  }
  return nullptr;
}

ShortTextSet::Slot* ShortTextSet::find(std::string_view text, std::uint32_t hash) {
  return const_cast<Slot*>(static_cast<const ShortTextSet*>(this)->find(text, hash));
}

bool ShortTextSet::contains(std::string_view text) const {
  // count_ == 0 also covers the empty slots_ before the first insert, where mask would wrap and
  // index past the end.
  if (count_ == 0 || text.size() > max_text_bytes_) return false;
  const Slot* slot = find(text, text_hash(text));
  return slot != nullptr && slot->length != 0;
}

void ShortTextSet::insert(std::string_view text) {
  if (text.size() > max_text_bytes_ || count_ >= max_texts_) return;
  // The bytes held never pass the bound, whatever a rebuild of the slots dropped.
  const std::size_t after = bytes_.size() + text.size();
  if (after > max_texts_ * max_text_bytes_ || after > 0xFFFFFFFFu) return;
  if (slots_.empty()) slots_.resize(kFirstSlots);
  const std::uint32_t hash = text_hash(text);
  Slot* slot = find(text, hash);
  if (slot == nullptr || slot->length != 0) return;
  // Example: with 64 slots, the 32nd text gives 64, which is not above 64; the 33rd gives 66 and
  // doubles the table to 128.
  if (2 * (count_ + 1) > slots_.size()) {
    grow();
    // Looked up again: the slot from before points into the table that grow replaced, and the text
    // may land elsewhere in the new one.
    slot = find(text, hash);
    if (slot == nullptr || slot->length != 0) return;
  }
  slot->hash = hash;
  slot->offset = static_cast<std::uint32_t>(bytes_.size());
  slot->length = static_cast<std::uint32_t>(text.size() + 1);
  bytes_.append(text);
  ++count_;
}

void ShortTextSet::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // Recounted from the texts actually placed, since one whose run passes kMaxProbes in the new
  // table is left out.
  count_ = 0;
  for (const Slot& slot : old) {
    if (slot.length == 0) continue;
    std::size_t i = slot.hash & mask;
    for (std::size_t probe = 0; probe < kMaxProbes; ++probe, i = (i + 1) & mask) {
      if (slots_[i].length == 0) {
        slots_[i] = slot;
        ++count_;
        break;
      }
    }
  }
}

bool RecentTexts::contains(std::string_view text) const {
  if (text.size() > max_text_bytes_) return false;
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    // held_ keeps a never-filled slot, whose string is empty, from matching an empty text.
    if (held_[k] && texts_[k] == text) return true;
  }
  return false;
}

void RecentTexts::insert(std::string_view text) {
  // An empty ring is skipped, which also keeps the modulo below from dividing by zero.
  if (text.size() > max_text_bytes_ || texts_.empty()) return;
  texts_[next_].assign(text);
  held_[next_] = true;
  next_ = (next_ + 1) % texts_.size();
}

}  // namespace qvn
