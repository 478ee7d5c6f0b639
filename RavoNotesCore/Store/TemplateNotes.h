#pragma once
// TemplateNotes: new notes from templates, written through a NoteStore (its
// guard and change notification included).
//
// Each call expands the template (Templates::instantiate) outside any
// transaction and stores the result as a new note in one write, dated the
// context's `now`. The id forms read the template note first: any unlocked
// note serves (StoreError::noteNotFound, StoreError::noteLocked).
//
// Thread-safety: as the store's; a TemplateNotes holds a copy of the store.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Model/SettingValues.h"  // TagPosition
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TemplateExpansion.h"

namespace ravo {

class TemplateNotes {
 public:
  explicit TemplateNotes(NoteStore store) : store_(std::move(store)) {}

  // This form stores the expansion as it is, adding no tags.
  TemplateNote createFromTemplate(std::string_view templateId, const TemplateContext& context) const;
  // These add the extra tags the expansion lacks and the workspace's tag
  // when no tag of the note lies in it, as one tag line at `tagPosition`
  // (StoreError::invalidTag for an extra tag that is no tag).
  TemplateNote createFromTemplate(std::string_view templateId, const TemplateContext& context,
                                  const std::optional<Workspace>& workspace, TagPosition tagPosition,
                                  const std::vector<std::string>& extraTags) const;
  TemplateNote createFromTemplateText(std::string_view templateText, const TemplateContext& context,
                                      const std::optional<Workspace>& workspace, TagPosition tagPosition,
                                      const std::vector<std::string>& extraTags) const;

 private:
  NoteStore store_;
};

}  // namespace ravo
