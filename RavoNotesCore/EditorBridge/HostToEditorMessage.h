#pragma once
// Everything the application tells the editor page: one JSON object per
// message, "type" first, then the case's keys in a fixed order; optional
// values are left out when absent, never written as null.
//
// Two values change on the way out: a loadNote fold list is cut to its first
// EditorBridge::maxFolds entries, and setSettings' typography and theme are
// cleaned (invalid font families and non-token theme entries dropped).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "RavoNotesCore/EditorBridge/BridgeRecords.h"
#include "RavoNotesCore/Text/ChangeSet.h"

namespace ravo {

namespace HostMessage {

struct LoadNote {
  std::string noteId;
  std::string text;
  std::int64_t revision = 0;
  bool readOnly = false;
  std::optional<SelectionRange> selection;
  std::optional<double> scrollTop;
  std::optional<std::vector<FoldEntry>> foldState;
  friend bool operator==(const LoadNote&, const LoadNote&) = default;
};
struct ApplyExternalChange {
  std::string noteId;
  std::int64_t revision = 0;
  ChangeSet changeSet;
  friend bool operator==(const ApplyExternalChange&, const ApplyExternalChange&) = default;
};
struct SetRevision {
  std::string noteId;
  std::int64_t revision = 0;
  friend bool operator==(const SetRevision&, const SetRevision&) = default;
};
struct RequestChecksum {
  std::string requestId;
  friend bool operator==(const RequestChecksum&, const RequestChecksum&) = default;
};
struct SearchHighlight {
  std::string noteId;
  std::string query;
  std::vector<std::string> terms;
  friend bool operator==(const SearchHighlight&, const SearchHighlight&) = default;
};
struct ApplyCommand {
  EditorCommandName name = EditorCommandName::bold;
  std::optional<std::map<std::string, CommandArgument>> args;
  friend bool operator==(const ApplyCommand&, const ApplyCommand&) = default;
};
struct ScrollToHeading {
  std::string noteId;
  std::int64_t index = 0;
  friend bool operator==(const ScrollToHeading&, const ScrollToHeading&) = default;
};
struct CompletionResults {
  std::string requestId;
  std::vector<CompletionItem> items;
  friend bool operator==(const CompletionResults&, const CompletionResults&) = default;
};
struct TagIcons {
  std::map<std::string, std::string> icons;
  friend bool operator==(const TagIcons&, const TagIcons&) = default;
};
struct LinkPreview {
  LinkPreviewReply reply;
  friend bool operator==(const LinkPreview&, const LinkPreview&) = default;
};
struct SetSettings {
  EditorSettings settings;
  friend bool operator==(const SetSettings&, const SetSettings&) = default;
};
struct SelectRange {
  std::string noteId;
  std::int64_t anchor = 0;
  std::int64_t head = 0;
  friend bool operator==(const SelectRange&, const SelectRange&) = default;
};
struct FreezeForClose {
  std::string requestId;
  std::string noteId;
  friend bool operator==(const FreezeForClose&, const FreezeForClose&) = default;
};
struct Unfreeze {
  std::string requestId;
  std::string noteId;
  friend bool operator==(const Unfreeze&, const Unfreeze&) = default;
};
struct Focus {
  friend bool operator==(const Focus&, const Focus&) = default;
};

}  // namespace HostMessage

struct HostToEditorMessage {
  using Payload = std::variant<HostMessage::LoadNote, HostMessage::ApplyExternalChange, HostMessage::SetRevision,
                               HostMessage::RequestChecksum, HostMessage::SearchHighlight, HostMessage::ApplyCommand,
                               HostMessage::ScrollToHeading, HostMessage::CompletionResults, HostMessage::TagIcons,
                               HostMessage::LinkPreview, HostMessage::SetSettings, HostMessage::SelectRange,
                               HostMessage::FreezeForClose, HostMessage::Unfreeze, HostMessage::Focus>;
  Payload payload;

  // The "type" string of the case.
  [[nodiscard]] std::string_view type() const;
  // Throws std::invalid_argument for a number JSON cannot hold (a scrollTop
  // or typography number that is not finite); nothing is half written.
  [[nodiscard]] nlohmann::ordered_json toJSON() const;

  friend bool operator==(const HostToEditorMessage&, const HostToEditorMessage&) = default;
};

}  // namespace ravo
