#pragma once
// The release notes of the running version, shown once after an update.
//
// ReleaseNotes are read from "release-notes/<version>.md" among the
// application's resources: "## " lines open sections, "- " lines are their
// bullets, everything else is ignored. WhatsNew decides at launch whether
// they are due, remembering the last version seen under the preference
// "WhatsNew.lastLaunchedVersion".
//
// Threads: main loop only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ravo::app {

class UserDefaults;

struct ReleaseNotes {
  struct Section {
    std::optional<std::string> heading;
    std::vector<std::string> bullets;  // never empty
    friend bool operator==(const Section&, const Section&) = default;
  };
  std::string version;
  std::vector<Section> sections;  // never empty

  // None when the file is missing, unreadable, not UTF-8 or has no bullet.
  [[nodiscard]] static std::optional<ReleaseNotes> load(const std::string& version,
                                                        const std::filesystem::path& resources);
  [[nodiscard]] static std::optional<ReleaseNotes> parse(const std::string& version, std::string_view markdown);

  friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};

class WhatsNew {
 public:
  static constexpr const char* lastLaunchedVersionKey = "WhatsNew.lastLaunchedVersion";

  // Decides whether the notes are due; may store `version` at once (see
  // the rules in the source). `defaults` must outlive the object.
  WhatsNew(std::string version, std::optional<ReleaseNotes> notes, bool isNewLibrary, UserDefaults& defaults);

  [[nodiscard]] bool isDue() const { return isDue_; }
  [[nodiscard]] const std::optional<ReleaseNotes>& notes() const { return notes_; }
  [[nodiscard]] const std::string& version() const { return version_; }
  // The first main window presents the due notes: not due any more, and
  // the version is remembered. Returns the notes to show, if any.
  [[nodiscard]] std::optional<ReleaseNotes> consumeDue();

  // 1 to 4 "."-separated parts of 1 to 6 ASCII digits each; none otherwise.
  [[nodiscard]] static std::optional<std::vector<int>> versionComponents(const std::optional<std::string>& text);
  // Compares as four components, missing ones zero.
  [[nodiscard]] static bool isOlder(const std::vector<int>& a, const std::vector<int>& than);

 private:
  std::string version_;
  std::optional<ReleaseNotes> notes_;
  UserDefaults& defaults_;
  bool isDue_ = false;
};

}  // namespace ravo::app
