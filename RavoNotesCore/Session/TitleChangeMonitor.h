#pragma once
// Makes wiki links follow a renamed note.
//
// The monitor watches the notes open in windows, follows what their editing
// sessions report, and once a change of a note's title or headings has
// settled (1.5 s without a further commit, or when the note stops being
// shown) asks its owner to rewrite the links that point at the old title and
// headings. It leaves alone notes being typed in at that moment (edited in
// the last 0.5 s) until a rewrite has been deferred for 5 s, and keeps a
// note's previous title while the title or a heading is only being retyped.
//
// How links are rewritten, how a note's state is read and how sessions are
// flushed are the owner's three operations. Main loop only; scheduled checks
// hold the monitor weakly.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Store/LinkRewrite.h"

namespace ravo {

class DebounceScheduler;
class ScheduledAction;

class TitleChangeMonitor : public std::enable_shared_from_this<TitleChangeMonitor> {
 public:
  using Duration = std::chrono::nanoseconds;
  using Read = std::function<std::optional<LinkTargetState>(const std::string& noteId)>;
  using Flush = std::function<void()>;
  // False: the owner deferred the rewrite and wants to be asked again.
  using Rewrite = std::function<bool(const std::string& noteId, const LinkTargetState& previous,
                                     const std::set<std::string>& skipping)>;

  static constexpr Duration delay = std::chrono::milliseconds(1500);
  static constexpr Duration retryDelay = std::chrono::milliseconds(500);
  static constexpr Duration recentEditWindow = std::chrono::milliseconds(500);
  static constexpr Duration deferralLimit = std::chrono::seconds(5);

  [[nodiscard]] static std::shared_ptr<TitleChangeMonitor> make(std::shared_ptr<DebounceScheduler> scheduler, Read read,
                                                                Flush flush, Rewrite rewrite);

  // The notes now open in windows (the whole set each time).
  void watch(const std::set<std::string>& noteIds);
  // One activity of a note's editing session.
  void sessionActivity(const std::string& noteId, const NoteSessionActivity& activity);
  // Runs every waiting check at once, skipping no note (before windows close
  // and before quitting).
  void runPendingNow();
  [[nodiscard]] bool hasPendingRewrites() const;

 private:
  struct Tracked {
    LinkTargetState stable;    // what links in other notes point at
    LinkTargetState lastSeen;  // the latest committed or stored state
    std::shared_ptr<ScheduledAction> pending;
    std::int64_t generation = 0;
    std::optional<Duration> deferredSince;
  };

  TitleChangeMonitor(std::shared_ptr<DebounceScheduler> scheduler, Read read, Flush flush, Rewrite rewrite);
  void schedule(const std::string& noteId, Duration after);
  void fire(const std::string& noteId, std::int64_t generation, bool force);
  void stopTracking(const std::string& noteId);
  void pruneLastEdit(Duration now);
  [[nodiscard]] static bool differ(const LinkTargetState& a, const LinkTargetState& b);
  [[nodiscard]] static LinkTargetState carryOver(const LinkTargetState& stable, const LinkTargetState& next);

  std::shared_ptr<DebounceScheduler> scheduler_;
  Read read_;
  Flush flush_;
  Rewrite rewrite_;
  std::map<std::string, Tracked> tracked_;
  std::set<std::string> watched_;
  std::map<std::string, Duration> lastEdit_;
};

}  // namespace ravo
