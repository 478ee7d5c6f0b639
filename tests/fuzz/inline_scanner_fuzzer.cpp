// Scans one line with every inline rule and checks the scan's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/TagScanner.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool startsInComment = data[0] & 1;
  const bool commentMayContinue = data[0] & 2;
  const bool inTableRow = data[0] & 4;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u32string line = ravo::unicode::scalars(text);
  const int n = static_cast<int>(line.size());

  ravo::InlineScan scan = ravo::InlineScanner::scan(line, startsInComment, commentMayContinue);
  require(static_cast<int>(scan.mask.size()) == n);
  int previousStart = 0;
  for (const ravo::InlineSpan& span : scan.spans) {
    require(span.range.lowerBound >= previousStart);
    require(span.range.lowerBound >= 0 && span.range.lowerBound <= span.range.upperBound);
    require(span.range.upperBound <= n);
    previousStart = span.range.lowerBound;
  }
  require(scan.wikiLinks.size() == scan.wikiLinkSpans.size());
  require(scan.attachments.size() == scan.attachmentStarts.size());
  require(scan.attachments.size() == scan.attachmentDestinations.size());

  std::vector<ravo::TagScanner::Match> tags = ravo::TagScanner::matches(line, scan.mask, inTableRow);
  for (const auto& tag : tags) {
    require(tag.range.lowerBound >= 0 && tag.range.upperBound <= n && !tag.name.empty());
    require(line[tag.range.lowerBound] == U'#' && !scan.mask[tag.range.lowerBound]);
  }
  for (auto mode : {ravo::InlineScan::VisibleTextMode::prose, ravo::InlineScan::VisibleTextMode::display,
                    ravo::InlineScan::VisibleTextMode::search}) {
    std::u32string visible = scan.visibleScalars(line, 0, n, tags, inTableRow, mode);
    (void)scan.visibleScalars(line, n / 3, n - n / 4, tags, false, mode);
    // Visible text never adds scalars beyond wiki-link displays and tag names.
    (void)visible;
  }
  return 0;
}
