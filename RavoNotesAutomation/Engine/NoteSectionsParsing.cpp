#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesAutomation/Engine/NoteTextQueries.h"

namespace ravo {

NoteSections::NoteSections(std::string text) : text_(std::move(text)) {
  build(engine_detail::sectionHeadings(text_));
}

}  // namespace ravo
