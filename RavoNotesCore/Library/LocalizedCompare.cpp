#include "RavoNotesCore/Library/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstring>
#include <memory>

namespace ravo {
namespace {

std::unique_ptr<icu::Collator> makeCollator(icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  // A process without a language setting runs under the POSIX locale, whose
  // collation is plain code-point order; the root order is the sensible one.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::strcmp(locale.getVariant(), "POSIX") == 0) locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
  }
  collator->setStrength(strength);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  return collator;
}

int compareWith(icu::Collator* collator, std::string_view a, std::string_view b) {
  if (collator == nullptr) return a < b ? -1 : (a == b ? 0 : 1);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                  icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a < b ? -1 : (a == b ? 0 : 1);
  return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
  // Collators are not safe to share between threads; each thread keeps its own.
  thread_local std::unique_ptr<icu::Collator> insensitive = makeCollator(icu::Collator::SECONDARY);
  thread_local std::unique_ptr<icu::Collator> forced = makeCollator(icu::Collator::TERTIARY);
  int result = compareWith(insensitive.get(), a, b);
  if (result != 0) return result;
  return compareWith(forced.get(), a, b);
}

}  // namespace ravo
