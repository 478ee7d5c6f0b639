#include "RavoNotesCore/Store/TemplateExpansion.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/internal/LineEditing.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr std::string_view kRoot = "template";

std::string withoutTemplateTags(const std::string& text) {
  return NoteTextEdits::removingTagOccurrences(text, Templates::isTemplateTag).value_or(text);
}

std::int64_t utf16Length(std::u32string_view scalars) {
  std::int64_t length = 0;
  for (char32_t c : scalars) length += c > 0xFFFF ? 2 : 1;
  return length;
}

// The calendar fields of an instant in the context's time zone, always in
// the Gregorian calendar with a 24-hour clock.
struct WallClock {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

UDate icuDate(Date date) {
  return static_cast<UDate>(std::floor(std::chrono::duration<double, std::milli>(date.time_since_epoch()).count()));
}

std::unique_ptr<icu::TimeZone> zoneOf(const Calendar& calendar) {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(calendar.timeZoneID().data(), static_cast<int32_t>(calendar.timeZoneID().size())))));
}

WallClock wallClock(Date now, const Calendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar gregorian(zoneOf(calendar).release(), status);  // adopts the zone
  WallClock clock;
  if (U_FAILURE(status)) return clock;
  gregorian.setTime(icuDate(now), status);
  clock.year = gregorian.get(UCAL_EXTENDED_YEAR, status);
  clock.month = gregorian.get(UCAL_MONTH, status) + 1;
  clock.day = gregorian.get(UCAL_DATE, status);
  clock.hour = gregorian.get(UCAL_HOUR_OF_DAY, status);
  clock.minute = gregorian.get(UCAL_MINUTE, status);
  return clock;
}

std::string weekdayName(Date now, const Calendar& calendar, const std::string& localeID) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(localeID.c_str());
  icu::SimpleDateFormat format(icu::UnicodeString(u"EEEE"), locale, status);
  if (U_FAILURE(status)) return {};
  auto zone = zoneOf(calendar);
  format.adoptCalendar(new icu::GregorianCalendar(zone->clone(), locale, status));
  format.setTimeZone(*zone);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  format.format(icuDate(now), out);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// The working state of one expansion.
class Expander {
 public:
  explicit Expander(const TemplateContext& context) : context_(context) {
    if (context.clipboard)
      clipboard_ = withoutTemplateTags(TextNormalization::normalizeLineEndings(*context.clipboard));
    if (context.title) {
      std::string joined = TextNormalization::normalizeLineEndings(*context.title);
      for (char& c : joined) {
        if (c == '\n') c = ' ';
      }
      title_ = withoutTemplateTags(joined);
    }
  }

  void appendRaw(std::u32string_view scalars) {
    output_ += unicode::fromScalars(scalars);
    outputUTF16_ += utf16Length(scalars);
  }

  // Copies the run to the output with its placeholders resolved.
  void expand(std::u32string_view run) {
    const std::size_t n = run.size();
    std::size_t c = 0;
    std::size_t i = 0;
    while (i < n) {
      if (!(run[i] == U'{' && i + 1 < n && run[i + 1] == U'{' && i + 3 < n)) {
        ++i;
        continue;
      }
      std::optional<std::size_t> close;
      for (std::size_t j = 0; i + j + 3 < n; ++j) {
        const std::size_t k = i + j + 2;
        if (run[k] == U'}' && run[k + 1] == U'}') {
          close = k;
          break;
        }
        if (run[k] == U'{') break;
      }
      if (!close) {
        ++i;
        continue;
      }
      const std::u32string_view name = run.substr(i + 2, *close - (i + 2));
      const std::int64_t offset = outputUTF16_ + utf16Length(run.substr(c, i - c));
      auto value = valueFor(unicode::fromScalars(name), offset);
      if (!value) {
        ++i;
        continue;
      }
      appendRaw(run.substr(c, i - c));
      output_ += *value;
      outputUTF16_ += TextOffsets::utf16Length(*value);
      c = *close + 2;
      i = c;
    }
    appendRaw(run.substr(c));
  }

  void newLine() {
    output_ += '\n';
    ++outputUTF16_;
  }

  [[nodiscard]] TemplateResult result() const {
    return TemplateResult{output_, caretOffset_, sawTitle_ && !context_.title};
  }

 private:
  std::optional<std::string> valueFor(const std::string& name, std::int64_t offset) {
    char buffer[48];
    if (name == "date" || name == "time" || name == "datetime") {
      const WallClock clock = wallClock(context_.now, context_.calendar);
      std::string date, time;
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", clock.year, clock.month, clock.day);
      date = buffer;
      std::snprintf(buffer, sizeof buffer, "%02d:%02d", clock.hour, clock.minute);
      time = buffer;
      if (name == "date") return date;
      if (name == "time") return time;
      return date + " " + time;
    }
    if (name == "weekday") return weekdayName(context_.now, context_.calendar, context_.locale);
    if (name == "title") {
      sawTitle_ = true;
      return title_.value_or("");
    }
    if (name == "clipboard") return clipboard();
    if (name == "cursor") {
      if (!caretOffset_) caretOffset_ = offset;
      return std::string();
    }
    return std::nullopt;
  }

  // The clipboard's text is read from the source at most once, and only for
  // a template that asks for it.
  const std::string& clipboard() {
    if (!clipboard_) {
      std::optional<std::string> text = context_.clipboardSource ? context_.clipboardSource->text() : std::nullopt;
      clipboard_ = text ? withoutTemplateTags(TextNormalization::normalizeLineEndings(*text)) : std::string();
    }
    return *clipboard_;
  }

  const TemplateContext& context_;
  std::optional<std::int64_t> caretOffset_;
  bool sawTitle_ = false;
  std::optional<std::string> clipboard_;
  std::optional<std::string> title_;
  std::string output_;
  std::int64_t outputUTF16_ = 0;
};

}  // namespace

bool Templates::isTemplateTag(std::string_view tagPath) {
  const std::string key = CanonicalKey::make(tagPath);
  return key == kRoot ||
         (key.size() > kRoot.size() && key.compare(0, kRoot.size(), kRoot) == 0 && key[kRoot.size()] == '/');
}

TemplateResult Templates::instantiate(std::string_view templateText, const TemplateContext& context) {
  const std::string text = withoutTemplateTags(TextNormalization::normalizeLineEndings(templateText));
  Expander expander(context);
  std::optional<NoteParser::FenceOpening> fence;
  bool first = true;
  for (const std::u32string& line : store_detail::scalarLines(text)) {
    if (!first) expander.newLine();
    first = false;
    if (fence) {
      const auto state = NoteParser::closesFence(line, *fence);
      if (state.kind == NoteParser::FenceLine::Kind::content) {
        expander.appendRaw(line);
        continue;
      }
      fence.reset();
      if (state.kind == NoteParser::FenceLine::Kind::closed) {
        expander.appendRaw(line);
        continue;
      }
    }
    if (auto opening = NoteParser::codeFenceOpening(line)) {
      fence = *opening;
      expander.appendRaw(line);
      continue;
    }
    // Inline code is copied as it is; everything around it is expanded.
    const InlineScan scan = InlineScanner::scan(line);
    const std::u32string_view view(line);
    std::size_t cursor = 0;
    for (const InlineSpan& span : scan.spans) {
      if (span.kind != InlineSpan::Kind::code) continue;
      const auto start = static_cast<std::size_t>(span.range.lowerBound);
      const auto end = static_cast<std::size_t>(span.range.upperBound);
      if (start < cursor || end > view.size()) continue;
      expander.expand(view.substr(cursor, start - cursor));
      expander.appendRaw(view.substr(start, end - start));
      cursor = end;
    }
    expander.expand(view.substr(cursor));
  }
  return expander.result();
}

}  // namespace ravo
