#pragma once
// HeldQueue: what arrives while a handler has the thread, in order of
// arrival, with a rule for each kind of thing. Plain C++, no Qt.
//
// At most kBound things are held (comebacks from a wait aside). When one
// more comes:
//   - a Latest thing replaces the held one with the same key and takes the
//     newest place (a volume: only the last one asked for matters);
//   - a Once thing is dropped while one with its key is held (a timer that
//     fired again ticks once afterwards, as a late timer does);
//   - with the queue full, a Skip thing is dropped (a further Next);
//     anything else makes room by dropping the newest Skip thing held, and
//     otherwise is dropped itself, unless it is Keep (Quit, ShowWindow, text
//     the user typed), which is never dropped: it takes the newest
//     non-Keep thing's place, or is held beyond the bound.
//   - a Resume (a handler coming back from a wait that let others run)
//     goes first and is never dropped or counted.
// Keep things beyond the bound are themselves capped (kKeepCap), so no
// flood grows the queue without end; a Keep thing with a key that is
// already held (a second Quit) adds nothing.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

namespace orvane {

enum class HeldKind {
  Ordinary,
  Skip,    // dropped first when full (Next)
  Latest,  // replaces the held one with its key (volume)
  Once,    // one held per key (a timer's tick)
  Keep,    // never dropped (Quit, ShowWindow, typed text)
  Resume,  // first in line, never dropped
};

template <typename Item>
class HeldQueue {
 public:
  static constexpr std::size_t kBound = 16;
  static constexpr std::size_t kKeepCap = 64;

  struct Held {
    HeldKind kind;
    int key;  // for Latest, Once and Keep: what counts as the same thing (0: nothing)
    Item item;
  };

  // Holds `item` by its kind's rule; false when it was dropped.
  bool Push(HeldKind kind, int key, Item item) {
    if (kind == HeldKind::Resume) {
      // Comebacks go before everything else, in the order they came back.
      const auto firstOther = std::find_if(held_.begin(), held_.end(), [](const Held& h) {
        return h.kind != HeldKind::Resume;
      });
      held_.insert(firstOther, Held{kind, key, std::move(item)});
      return true;
    }
    if (kind == HeldKind::Latest) {
      const auto same = Find(kind, key);
      if (same != held_.end()) held_.erase(same);
    }
    if ((kind == HeldKind::Once || (kind == HeldKind::Keep && key != 0)) &&
        Find(kind, key) != held_.end())
      return false;
    if (Counted() >= kBound && !MakeRoom(kind)) return false;
    held_.push_back(Held{kind, key, std::move(item)});
    return true;
  }

  bool empty() const { return held_.empty(); }
  std::size_t size() const { return held_.size(); }
  const Held& front() const { return held_.front(); }
  Held Pop() {
    Held h = std::move(held_.front());
    held_.pop_front();
    return h;
  }
  // Removes what `match` picks (a comeback whose handler went meanwhile).
  template <typename Match>
  void RemoveIf(Match match) {
    held_.erase(std::remove_if(held_.begin(), held_.end(), match), held_.end());
  }
  void Clear() { held_.clear(); }
  const std::deque<Held>& items() const { return held_; }

 private:
  typename std::deque<Held>::iterator Find(HeldKind kind, int key) {
    return std::find_if(held_.begin(), held_.end(),
                        [&](const Held& h) { return h.kind == kind && h.key == key; });
  }

  std::size_t Counted() const {
    return static_cast<std::size_t>(std::count_if(
        held_.begin(), held_.end(), [](const Held& h) { return h.kind != HeldKind::Resume; }));
  }

  // Full: true when `kind` may be held anyway, after dropping what must go.
  bool MakeRoom(HeldKind kind) {
    if (kind == HeldKind::Skip) return false;
    if (DropNewest([](const Held& h) { return h.kind == HeldKind::Skip; })) return true;
    if (kind != HeldKind::Keep) return false;
    if (DropNewest([](const Held& h) {
          return h.kind != HeldKind::Keep && h.kind != HeldKind::Resume;
        }))
      return true;
    return Counted() < kKeepCap;
  }

  template <typename Match>
  bool DropNewest(Match match) {
    for (auto it = held_.end(); it != held_.begin();) {
      --it;
      if (match(*it)) {
        held_.erase(it);
        return true;
      }
    }
    return false;
  }

  std::deque<Held> held_;
};

}  // namespace orvane
