#include "RavoNotesCore/RichText/AttributedStringToMarkdown.h"

#include <map>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::AttributedStringToMarkdown {

namespace {

using HTMLToMarkdown::Kind;
using HTMLToMarkdown::Line;

struct Style {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool mono = false;
  std::optional<std::string> link;
  friend bool operator==(const Style&, const Style&) = default;
};

struct Piece {
  Style style;
  std::string text;
  std::optional<std::size_t> attachment;
};

using PieceLine = std::vector<Piece>;

bool isDigit(char32_t c) {
  return c >= '0' && c <= '9';
}
bool isAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiAlphanumeric(char32_t c) {
  return isDigit(c) || isAsciiLetter(c);
}

// "^(\d+|[A-Za-z]+)[.)]$" or one bullet-like character.
bool isTypedMarker(std::u32string_view marker) {
  static const std::u32string bullets = U"•◦▪▫‣◆◇■□✓☐☑-–—·∙*";
  if (marker.size() == 1 && bullets.find(marker.front()) != std::u32string::npos) return true;
  if (marker.size() < 2 || (marker.back() != '.' && marker.back() != ')')) return false;
  const std::u32string_view body = marker.substr(0, marker.size() - 1);
  const bool digits = std::all_of(body.begin(), body.end(), isDigit);
  const bool letters = std::all_of(body.begin(), body.end(), isAsciiLetter);
  return digits || letters;
}

// "^Attachment( \d+)?(\.[A-Za-z0-9]+)?$"
bool isGenericAttachmentName(std::string_view name) {
  if (name.rfind("Attachment", 0) != 0) return false;
  std::string_view rest = name.substr(10);
  if (!rest.empty() && rest.front() == ' ') {
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 1) return false;
    rest.remove_prefix(digits);
  }
  if (rest.empty()) return true;
  if (rest.front() != '.' || rest.size() < 2) return false;
  return std::all_of(rest.begin() + 1, rest.end(),
                     [](char c) { return isAsciiAlphanumeric(static_cast<unsigned char>(c)); });
}

// The image type of the bytes as a file extension, or none when no image
// reader would take them.
std::optional<std::string> imageType(std::string_view bytes) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xff\xd8\xff")) return "jpg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tiff";
  if (starts("RIFF") && starts("WEBP", 8)) return "webp";
  if (starts("BM") && bytes.size() > 26) return "bmp";
  if (starts("ftypheic", 4) || starts("ftypheix", 4) || starts("ftypmif1", 4)) return "heic";
  if (starts("ftypavif", 4)) return "avif";
  return std::nullopt;
}

std::string trimTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

std::string replaceNoBreakSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

class Converter {
 public:
  explicit Converter(const RichText::Document& document) : document_(document) {}

  HTMLToMarkdown::Result run() {
    for (const auto& paragraph : document_.paragraphs) addParagraph(paragraph);
    HTMLToMarkdown::Result result;
    if (skippedAttachments_ > 0) {
      result.warnings.push_back(std::to_string(skippedAttachments_) +
                                " attachment(s) that are not images were skipped");
    }
    result.markdown = HTMLToMarkdown::joinLines(lines_);
    result.images = std::move(images_);
    return result;
  }

 private:
  struct Counter {
    std::string format;
    long number = 0;
  };

  void addParagraph(const RichText::Paragraph& paragraph) {
    std::vector<RichText::Run> runs = paragraph.runs;
    std::string prefix;
    std::size_t depth = 0;
    const bool isList = !paragraph.lists.empty();
    if (!isList) {
      counters_.clear();
    } else {
      const auto& lists = paragraph.lists;
      const std::size_t n = lists.size();
      if (counters_.size() > n) counters_.resize(n);
      for (std::size_t i = 0; i < counters_.size(); ++i) {
        if (counters_[i].format != lists[i].markerFormat) {
          counters_.resize(i);
          break;
        }
      }
      while (counters_.size() < n) {
        const auto& list = lists[counters_.size()];
        counters_.push_back(Counter{list.markerFormat, static_cast<long>(list.startingItemNumber) - 1});
      }
      const long number = ++counters_.back().number;
      skipTypedMarker(runs, lists.back(), static_cast<int>(number));
      prefix = lists.back().isOrdered() ? std::to_string(number) + ". " : "- ";
      depth = n - 1;
    }

    std::vector<PieceLine> pieceLines(1);
    for (const auto& run : runs) addRun(run, pieceLines);

    if (!isList && isCodeParagraph(pieceLines)) {
      for (const auto& line : pieceLines) {
        std::string text;
        for (const auto& piece : line) text += piece.text;
        lines_.push_back(Line{replaceNoBreakSpaces(text), Kind::code, false, ""});
      }
      return;
    }
    std::vector<std::string> rendered;
    for (const auto& line : pieceLines) {
      std::string text = renderLine(line);
      rendered.push_back(isList ? text : HTMLToMarkdown::escapeLineStart(text));
    }
    const bool anyText = std::any_of(rendered.begin(), rendered.end(), [](const auto& t) { return !t.empty(); });
    if (!isList && !anyText) {
      lines_.push_back(Line{"", Kind::empty, false, ""});
      return;
    }
    for (std::size_t i = 0; i < rendered.size(); ++i) {
      if (isList) {
        std::string text(depth, '\t');
        text += i == 0 ? prefix : "\t";
        text += rendered[i];
        lines_.push_back(Line{trimTrailingBlanks(std::move(text)), Kind::list, false, ""});
      } else {
        lines_.push_back(Line{rendered[i], rendered[i].empty() ? Kind::empty : Kind::text, false, ""});
      }
    }
  }

  // Drops a marker the writer typed into the text ("1.", "a)", "•") between
  // the content start (after one tab) and a tab.
  static void skipTypedMarker(std::vector<RichText::Run>& runs, const RichText::TextList& list, int number) {
    std::u32string content;
    for (const auto& run : runs) content += unicode::scalars(run.text);
    std::size_t start = !content.empty() && content.front() == '\t' ? 1 : 0;
    std::optional<std::size_t> tab;
    for (std::size_t at = start; at <= start + 12 && at < content.size(); ++at) {
      if (content[at] == '\t') {
        if (at > start) tab = at;
        break;
      }
    }
    if (!tab) return;
    const std::u32string_view marker = std::u32string_view(content).substr(start, *tab - start);
    if (!(unicode::fromScalars(marker) == list.marker(number) || isTypedMarker(marker))) return;
    std::size_t drop = *tab + 1;  // scalars to remove from the front
    for (auto& run : runs) {
      if (drop == 0) break;
      const std::u32string scalars = unicode::scalars(run.text);
      const std::size_t taken = std::min(drop, scalars.size());
      run.text = unicode::fromScalars(std::u32string_view(scalars).substr(taken));
      drop -= taken;
      if (run.text.empty()) run.attachment.reset();
    }
  }

  static Style styleOf(const RichText::Run& run) {
    Style style;
    style.mono = run.fixedPitch;
    style.bold = run.bold && !style.mono;
    style.italic = run.italic && !style.mono;
    style.strike = run.strike;
    if (run.link) style.link = HTMLToMarkdown::webLinkDestination(*run.link);
    style.underline = run.underline && !style.link;
    return style;
  }

  static void appendPiece(PieceLine& line, const Style& style, std::string text) {
    if (!line.empty() && !line.back().attachment && line.back().style == style) {
      line.back().text += text;
      return;
    }
    line.push_back(Piece{style, std::move(text), std::nullopt});
  }

  void addRun(const RichText::Run& run, std::vector<PieceLine>& lines) {
    const Style style = styleOf(run);
    std::string buffer;
    for (const char32_t scalar : unicode::scalars(run.text)) {
      if (scalar == 0x0B || scalar == RichText::lineSeparator) {
        if (!buffer.empty()) appendPiece(lines.back(), style, std::exchange(buffer, {}));
        lines.emplace_back();
      } else if (scalar == RichText::objectReplacement) {
        if (!buffer.empty()) appendPiece(lines.back(), style, std::exchange(buffer, {}));
        if (run.attachment) lines.back().push_back(Piece{style, "", run.attachment});
      } else {
        unicode::appendScalar(buffer, scalar);
      }
    }
    if (!buffer.empty()) appendPiece(lines.back(), style, std::move(buffer));
  }

  static bool isCodeParagraph(const std::vector<PieceLine>& lines) {
    bool any = false;
    for (const auto& line : lines) {
      for (const auto& piece : line) {
        if (piece.attachment) return false;
        if (unicode::trimmed(piece.text).empty()) continue;
        if (!piece.style.mono) return false;
        any = true;
      }
    }
    return any;
  }

  static std::string renderPiece(const Piece& piece, bool suppressUnderline) {
    const Style& style = piece.style;
    std::string text;
    if (style.mono) {
      text = HTMLToMarkdown::codeSpan(piece.text);
    } else {
      text = HTMLToMarkdown::escapeText(piece.text);
      if (style.strike) {
        text = HTMLToMarkdown::wrapMarker(text, "~~");
      } else if (style.underline && !suppressUnderline) {
        text = HTMLToMarkdown::wrapMarker(text, "~");
      }
      if (style.italic) text = HTMLToMarkdown::wrapMarker(text, "*");
      if (style.bold) text = HTMLToMarkdown::wrapMarker(text, "**");
    }
    if (!style.link) return text;
    const std::string& link = *style.link;
    const std::string visible = unicode::trimmed(piece.text);
    if (visible == link) return text;
    if (unicode::lowercased(link.substr(0, 7)) == "mailto:" && link.substr(7) == visible) return text;
    if (visible.empty()) return text;
    std::string destination;
    for (const char c : link) {
      if (c == ' ')
        destination += "%20";
      else if (c == '(')
        destination += "%28";
      else if (c == ')')
        destination += "%29";
      else
        destination.push_back(c);
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return text;
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(0, first) + "[" + text.substr(first, last - first + 1) + "](" + destination + ")" +
           text.substr(last + 1);
  }

  static bool endsWithUnescapedTilde(const std::string& text) {
    if (text.empty() || text.back() != '~') return false;
    std::size_t backslashes = 0;
    for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
    return backslashes % 2 == 0;
  }

  std::string renderLine(const PieceLine& line) {
    struct Rendered {
      const Piece* piece;
      std::string text;
    };
    std::vector<Rendered> out;
    for (const auto& piece : line) {
      if (piece.attachment) {
        out.push_back(Rendered{&piece, renderAttachment(*piece.attachment)});
        continue;
      }
      std::string text = renderPiece(piece, false);
      if (!out.empty() && !out.back().piece->attachment && endsWithUnescapedTilde(out.back().text) && !text.empty() &&
          text.front() == '~') {
        const bool previousStrike = out.back().piece->style.strike;
        if (previousStrike && !piece.style.strike) {
          text = renderPiece(piece, true);
        } else if (!previousStrike && piece.style.strike) {
          out.back().text = renderPiece(*out.back().piece, true);
        }
      }
      out.push_back(Rendered{&piece, std::move(text)});
    }
    std::string joined;
    for (const auto& rendered : out) joined += rendered.text;
    return trimTrailingBlanks(replaceNoBreakSpaces(joined));
  }

  static std::optional<std::string> baseName(const std::optional<std::string>& preferred) {
    if (!preferred) return std::nullopt;
    std::string name = *preferred;
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    std::u32string kept;
    for (const char32_t scalar : unicode::scalars(name)) {
      if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) continue;
      kept.push_back(scalar);
    }
    name = HTMLToMarkdown::trimmedHorizontal(unicode::fromScalars(kept));
    if (name.empty() || name.front() == '.' || isGenericAttachmentName(name)) return std::nullopt;
    try {
      AttachmentFiles::validateFilename(name);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return name;
  }

  static std::string imageLink(const std::string& name) {
    return "![](" + AttachmentMarkdown::percentEncodedUnreserved(name).value_or(name) + ")";
  }

  std::string renderAttachment(std::size_t index) {
    if (index >= document_.attachments.size()) return "";
    const RichText::Attachment& attachment = document_.attachments[index];
    const std::string& bytes = attachment.contents;
    const auto type = bytes.empty() ? std::nullopt : imageType(bytes);
    if (!type) {
      ++skippedAttachments_;
      return "";
    }
    const auto base = baseName(attachment.preferredFilename);
    const std::string key = crypto::sha256Hex(bytes) + "/" + base.value_or("");
    if (const auto known = nameByDigest_.find(key); known != nameByDigest_.end()) return imageLink(known->second);
    std::string name =
        base ? (AttachmentMarkdown::pathExtension(*base) ? *base : *base + "." + *type) : "image." + *type;
    const auto extension = AttachmentMarkdown::pathExtension(name);
    const std::string stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;
    for (int counter = 2; usedKeys_.contains(unicode::lowercased(unicode::nfc(name))); ++counter) {
      name = stem + " " + std::to_string(counter) + (extension ? "." + *extension : "");
    }
    usedKeys_.insert(unicode::lowercased(unicode::nfc(name)));
    nameByDigest_[key] = name;
    images_.push_back(ImportedAttachment{name, bytes, std::nullopt});
    return imageLink(name);
  }

  const RichText::Document& document_;
  std::vector<Line> lines_;
  std::vector<ImportedAttachment> images_;
  std::int64_t skippedAttachments_ = 0;
  std::map<std::string, std::string> nameByDigest_;
  std::set<std::string> usedKeys_;
  std::vector<Counter> counters_;
};

}  // namespace

HTMLToMarkdown::Result convert(const RichText::Document& document) {
  return Converter(document).run();
}

HTMLToMarkdown::Result convertRTF(std::string_view rtf, const RichText::PackageFiles& files) {
  return convert(RichText::readRTF(rtf, files));
}

}  // namespace ravo::AttributedStringToMarkdown
