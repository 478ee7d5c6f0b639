#include "RavoNotesCore/Session/TitleChangeMonitor.h"

#include <algorithm>
#include <vector>

#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

// The index of the one heading of `before` missing from `after`, comparing
// canonical keys; none unless exactly one heading went.
std::optional<std::size_t> removedHeading(const std::vector<std::string>& before,
                                          const std::vector<std::string>& after) {
  if (before.size() != after.size() + 1) return std::nullopt;
  std::vector<std::string> oldKeys;
  std::vector<std::string> newKeys;
  for (const auto& heading : before) oldKeys.push_back(CanonicalKey::make(heading));
  for (const auto& heading : after) newKeys.push_back(CanonicalKey::make(heading));
  for (std::size_t i = 0; i < oldKeys.size(); ++i) {
    std::vector<std::string> without = oldKeys;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    if (without == newKeys) return i;
  }
  return std::nullopt;
}

}  // namespace

TitleChangeMonitor::TitleChangeMonitor(std::shared_ptr<DebounceScheduler> scheduler, Read read, Flush flush,
                                       Rewrite rewrite)
    : scheduler_(std::move(scheduler)),
      read_(std::move(read)),
      flush_(std::move(flush)),
      rewrite_(std::move(rewrite)) {}

std::shared_ptr<TitleChangeMonitor> TitleChangeMonitor::make(std::shared_ptr<DebounceScheduler> scheduler, Read read,
                                                             Flush flush, Rewrite rewrite) {
  return std::shared_ptr<TitleChangeMonitor>(
      new TitleChangeMonitor(std::move(scheduler), std::move(read), std::move(flush), std::move(rewrite)));
}

bool TitleChangeMonitor::differ(const LinkTargetState& a, const LinkTargetState& b) {
  return a.changeKey() != b.changeKey();
}

// Keeps the linked title and headings while they are only being retyped: an
// emptied title, or a heading whose text was deleted leaving an empty heading
// of the same level.
LinkTargetState TitleChangeMonitor::carryOver(const LinkTargetState& stable, const LinkTargetState& next) {
  LinkTargetState result = next;
  if (next.title.empty() && !stable.title.empty()) {
    result.title = stable.title;
    result.modifiedAt = stable.modifiedAt;
  }
  if (auto index = removedHeading(stable.headings, next.headings)) {
    if (*index < stable.headingLevels.size()) {
      const int level = stable.headingLevels[*index];
      if (std::find(next.emptyHeadingLevels.begin(), next.emptyHeadingLevels.end(), level) !=
          next.emptyHeadingLevels.end()) {
        result.headings = stable.headings;
        result.headingLevels = stable.headingLevels;
      }
    }
  }
  return result;
}

void TitleChangeMonitor::watch(const std::set<std::string>& noteIds) {
  for (const std::string& id : noteIds) {
    if (tracked_.contains(id)) continue;
    if (auto state = read_(id)) tracked_[id] = Tracked{*state, *state, nullptr, 0, std::nullopt};
  }
  for (const std::string& id : watched_) {
    if (noteIds.contains(id)) continue;
    auto found = tracked_.find(id);
    if (found != tracked_.end() && !found->second.pending) schedule(id, delay);
  }
  watched_ = noteIds;
}

void TitleChangeMonitor::pruneLastEdit(Duration now) {
  std::erase_if(lastEdit_, [&](const auto& entry) { return now - entry.second >= recentEditWindow; });
}

void TitleChangeMonitor::sessionActivity(const std::string& noteId, const NoteSessionActivity& activity) {
  using Kind = NoteSessionActivity::Kind;
  if (activity.kind == Kind::edited) {
    const Duration now = scheduler_->now();
    pruneLastEdit(now);
    lastEdit_[noteId] = now;
    return;
  }
  auto found = tracked_.find(noteId);
  if (found == tracked_.end()) return;
  Tracked& entry = found->second;
  const LinkTargetState next(activity.text, activity.modifiedAt);

  if (activity.kind == Kind::committed) {
    const bool changed = differ(next, entry.lastSeen);
    entry.lastSeen = next;
    if (!changed) {
      if (!entry.pending) entry.stable = carryOver(entry.stable, next);
    } else {
      schedule(noteId, delay);
    }
    return;
  }

  const LinkTargetState previous(activity.previous, activity.modifiedAt);
  bool settled = false;
  if (!differ(previous, next)) {
    if (!entry.pending) {
      entry.stable = carryOver(entry.stable, next);
      settled = true;
    }
  } else {
    if (entry.pending) entry.pending->cancel();
    entry.pending.reset();
    entry.deferredSince.reset();
    ++entry.generation;
    entry.stable = next;
    settled = true;
  }
  entry.lastSeen = next;
  if (settled && !watched_.contains(noteId)) stopTracking(noteId);
}

void TitleChangeMonitor::schedule(const std::string& noteId, Duration after) {
  auto found = tracked_.find(noteId);
  if (found == tracked_.end()) return;
  Tracked& entry = found->second;
  if (entry.pending) entry.pending->cancel();
  const std::int64_t generation = ++entry.generation;
  std::weak_ptr<TitleChangeMonitor> weak = weak_from_this();
  entry.pending = scheduler_->schedule(after, [weak, noteId, generation] {
    if (auto monitor = weak.lock()) monitor->fire(noteId, generation, false);
  });
}

void TitleChangeMonitor::stopTracking(const std::string& noteId) {
  auto found = tracked_.find(noteId);
  if (found == tracked_.end()) return;
  if (found->second.pending) found->second.pending->cancel();
  tracked_.erase(found);
}

void TitleChangeMonitor::fire(const std::string& noteId, std::int64_t generation, bool force) {
  auto current = [&]() -> Tracked* {
    auto found = tracked_.find(noteId);
    if (found == tracked_.end()) return nullptr;
    if (!force && found->second.generation != generation) return nullptr;
    return &found->second;
  };
  if (!current()) return;
  flush_();
  Tracked* entry = current();  // the flush may have delivered a commit of this note
  if (!entry) return;
  if (entry->pending) entry->pending->cancel();
  entry->pending.reset();

  if (!read_(noteId)) {
    stopTracking(noteId);
    return;
  }
  if (differ(entry->lastSeen, entry->stable)) {
    const Duration now = scheduler_->now();
    pruneLastEdit(now);
    const bool overdue = entry->deferredSince && now - *entry->deferredSince >= deferralLimit;
    std::set<std::string> skipping;
    if (!force && !overdue) {
      for (const auto& [id, at] : lastEdit_) skipping.insert(id);
    }
    const LinkTargetState previous = entry->stable;
    const bool done = rewrite_(noteId, previous, skipping);
    if (!done) {
      if (tracked_.contains(noteId)) {
        Tracked& again = tracked_.at(noteId);
        if (!again.deferredSince) again.deferredSince = now;
        schedule(noteId, retryDelay);
      }
      return;
    }
  }
  auto found = tracked_.find(noteId);
  if (found != tracked_.end()) {
    found->second.deferredSince.reset();
    if (!found->second.pending) found->second.stable = carryOver(found->second.stable, found->second.lastSeen);
  }
  if (!watched_.contains(noteId)) stopTracking(noteId);
}

void TitleChangeMonitor::runPendingNow() {
  flush_();
  std::vector<std::string> waiting;
  for (const auto& [id, entry] : tracked_) {
    if (entry.pending) waiting.push_back(id);
  }
  for (const std::string& id : waiting) {
    auto found = tracked_.find(id);
    if (found != tracked_.end() && found->second.pending) fire(id, found->second.generation, true);
  }
}

bool TitleChangeMonitor::hasPendingRewrites() const {
  return std::any_of(tracked_.begin(), tracked_.end(), [](const auto& entry) { return entry.second.pending; });
}

}  // namespace ravo
