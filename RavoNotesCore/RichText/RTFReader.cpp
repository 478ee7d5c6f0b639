#include "RavoNotesCore/RichText/RTFReader.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::RichText {

namespace {

// Where the text of a group goes.
enum class Destination {
  text,
  skip,
  fontTable,
  listTable,
  list,
  listLevel,
  levelText,
  levelMarker,
  listOverrideTable,
  listOverride,
  picture,
  fieldInstruction,
  fieldResult,
  nextGraphic,
};

enum class PictureFormat { none, png, jpeg, other };

struct GroupState {
  Destination destination = Destination::text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int font = -1;
  int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
  std::optional<std::string> link;
  // Paragraph properties.
  int listOverride = 0;  // \lsN; 0 outside lists
  int listLevel = 0;     // \ilvlN
  // A NeXTGraphic group just ended here: its placeholder character follows.
  bool dropPlaceholder = false;
  // This group's first control word chose its destination: what the
  // destination collected is finished when this group closes, not when one
  // of its inner groups does.
  bool ownsDestination = false;
};

struct Font {
  bool fixedPitch = false;
  int charset = -1;
  std::string name;
};

struct ListDefinition {
  std::vector<TextList> levels;
};

bool isFixedPitchFamily(std::string name) {
  static const std::set<std::string> families = {
      "courier",         "courier new",    "menlo",       "monaco",          "consolas",
      "lucida console",  "andale mono",    "sf mono",     "source code pro", "fira code",
      "fira mono",       "inconsolata",    "roboto mono", "ubuntu mono",     "dejavu sans mono",
      "liberation mono", "noto sans mono", "pt mono",     "jetbrains mono",  "cascadia code",
      "cascadia mono",   "ibm plex mono",  "hack",        "droid sans mono", "osaka-mono",
  };
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!name.empty() && (name.back() == ' ' || name.back() == ';')) name.pop_back();
  if (families.contains(name)) return true;
  // PostScript names: "Menlo-Regular", "CourierNewPSMT".
  for (const char* prefix : {"menlo-", "monaco-", "courier", "consolas-", "sfmono-"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The Windows code page of an RTF font charset.
int codePageOfCharset(int charset) {
  switch (charset) {
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 77:
      return 10000;
    default:
      return 0;
  }
}

std::string decodeCodePage(const std::string& bytes, int codePage) {
  const std::string name = codePage == 10000 ? "macintosh" : "cp" + std::to_string(codePage);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    converter = ucnv_open("windows-1252", &status);
    if (U_FAILURE(status)) return std::string(bytes.size(), '?');
  }
  std::u16string out(bytes.size() * 2 + 4, u'\0');
  const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return std::string(bytes.size(), '?');
  out.resize(static_cast<std::size_t>(length));
  return unicode::fromUtf16(out);
}

// Word's \levelnfc numbering types as marker formats.
std::string formatOfNumbering(int nfc) {
  switch (nfc) {
    case 0:
      return "{decimal}.";
    case 1:
      return "{upper-roman}.";
    case 2:
      return "{lower-roman}.";
    case 3:
      return "{upper-alpha}.";
    case 4:
      return "{lower-alpha}.";
    case 22:
      return "{decimal}.";
    case 23:
      return "{disc}";
    case 255:
      return "";
    default:
      return "{decimal}.";
  }
}

class Reader {
 public:
  Reader(std::string_view input, const PackageFiles& files) : in_(input), files_(files) {}

  Document run() {
    groups_.push_back(GroupState{});
    while (at_ < in_.size()) {
      const char c = in_[at_];
      if (c == '{') {
        ++at_;
        openGroup();
      } else if (c == '}') {
        ++at_;
        closeGroup();
      } else if (c == '\\') {
        ++at_;
        controlSequence();
      } else if (c == '\r' || c == '\n') {
        ++at_;
      } else {
        ++at_;
        character(static_cast<unsigned char>(c));
      }
    }
    flushBytes();
    while (groups_.size() > 1) closeGroup();
    endParagraph(true);
    return std::move(document_);
  }

 private:
  GroupState& state() { return groups_.back(); }

  void openGroup() {
    flushBytes();
    skipCount_ = 0;
    if (groups_.size() >= maxGroupDepth) {
      ++overflow_;
      return;
    }
    groups_.push_back(groups_.back());
    groups_.back().dropPlaceholder = false;
    groups_.back().ownsDestination = false;
    starred_ = false;
  }

  void closeGroup() {
    flushBytes();
    skipCount_ = 0;
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    if (groups_.size() <= 1) return;
    const GroupState closing = groups_.back();
    groups_.pop_back();
    if (!closing.ownsDestination) return;
    switch (closing.destination) {
      case Destination::picture:
        finishPicture();
        break;
      case Destination::fieldInstruction:
        fieldLink_ = parseHyperlink(fieldInstruction_);
        break;
      case Destination::nextGraphic:
        finishNextGraphic();
        break;
      case Destination::levelText:
        break;
      case Destination::listLevel: {
        TextList level;
        level.markerFormat = levelMarker_ ? *levelMarker_ : formatOfNumbering(levelNumbering_);
        level.startingItemNumber = levelStart_;
        currentList_.levels.push_back(level);
        break;
      }
      case Destination::list:
        if (currentListID_ != 0) lists_[currentListID_] = currentList_;
        break;
      case Destination::listOverride:
        if (overrideIndex_ != 0) overrides_[overrideIndex_] = overrideListID_;
        break;
      default:
        break;
    }
    if (closing.destination == Destination::fieldResult) fieldLink_.reset();
  }

  // A control word or symbol after its backslash.
  void controlSequence() {
    if (at_ >= in_.size()) return;
    const char c = in_[at_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++at_;
      controlSymbol(c);
      return;
    }
    const std::size_t start = at_;
    while (at_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[at_])) && at_ - start < 32) ++at_;
    const std::string word(in_.substr(start, at_ - start));
    std::optional<long> parameter;
    if (at_ < in_.size() && (in_[at_] == '-' || std::isdigit(static_cast<unsigned char>(in_[at_])))) {
      const std::size_t numberStart = at_;
      ++at_;
      while (at_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[at_])) && at_ - numberStart < 11) ++at_;
      try {
        parameter = std::stol(std::string(in_.substr(numberStart, at_ - numberStart)));
      } catch (...) {
        parameter = 0;
      }
    }
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;
    controlWord(word, parameter);
  }

  void controlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        character(static_cast<unsigned char>(c));
        return;
      case '~':
        text(U"\u00A0");
        return;
      case '_':
        text(U"-");
        return;
      case '-':
        return;  // an optional hyphen
      case '*':
        starred_ = true;
        return;
      case '\n':
      case '\r':
        controlWord("par", std::nullopt);
        return;
      case '\'': {
        if (at_ + 2 > in_.size()) {
          at_ = in_.size();
          return;
        }
        const std::string hex(in_.substr(at_, 2));
        at_ += 2;
        char* end = nullptr;
        const long value = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2) return;
        if (skipCount_ > 0) {
          --skipCount_;
          return;
        }
        if (state().destination == Destination::picture) return;
        pendingBytes_.push_back(static_cast<char>(value));
        return;
      }
      default:
        return;
    }
  }

  void beginDestination(Destination destination) {
    state().destination = destination;
    state().ownsDestination = true;
    starred_ = false;
  }

  void controlWord(const std::string& word, std::optional<long> parameter) {
    if (word != "u") {
      flushBytes();
      skipCount_ = 0;
    }
    if (word == "bin") {
      binary(parameter.value_or(0));
      return;
    }
    if (overflow_ > 0) return;
    GroupState& s = state();
    const long value = parameter.value_or(1);

    // Destinations.
    static const std::set<std::string> skipped = {
        "colortbl",  "stylesheet",   "info",        "header",    "footer",     "headerl",
        "headerr",   "footerl",      "footerr",     "footnote",  "pntext",     "listtext",
        "pnseclvl",  "xmlnstbl",     "rsidtbl",     "generator", "themedata",  "colorschememapping",
        "datastore", "latentstyles", "revtbl",      "filetbl",   "nonshppict", "expandedcolortbl",
        "object",    "objdata",      "fldtype",     "bkmkstart", "bkmkend",    "annotation",
        "atnid",     "atnauthor",    "listpicture", "mmathPr",   "pgdsctbl"};
    if (skipped.contains(word)) {
      beginDestination(Destination::skip);
      return;
    }
    if (word == "fonttbl") return beginDestination(Destination::fontTable);
    if (word == "listtable") return beginDestination(Destination::listTable);
    if (word == "listoverridetable") return beginDestination(Destination::listOverrideTable);
    if (word == "shppict") {
      starred_ = false;
      return;  // holds the picture itself
    }
    if (word == "pict") {
      beginDestination(Destination::picture);
      pictureFormat_ = PictureFormat::other;
      pictureBytes_.clear();
      pictureNibble_ = -1;
      return;
    }
    if (word == "fldinst") {
      beginDestination(Destination::fieldInstruction);
      fieldInstruction_.clear();
      return;
    }
    if (word == "fldrslt") {
      beginDestination(Destination::fieldResult);
      if (fieldLink_) s.link = fieldLink_;
      return;
    }
    if (word == "NeXTGraphic") {
      beginDestination(Destination::nextGraphic);
      graphicName_.clear();
      return;
    }
    if (s.destination == Destination::listTable && word == "list") {
      beginDestination(Destination::list);
      currentList_ = ListDefinition{};
      currentListID_ = 0;
      return;
    }
    if (s.destination == Destination::list && word == "listlevel") {
      beginDestination(Destination::listLevel);
      levelMarker_.reset();
      levelNumbering_ = 0;
      levelStart_ = 1;
      return;
    }
    if (s.destination == Destination::listLevel && word == "leveltext") return beginDestination(Destination::levelText);
    if (s.destination == Destination::listLevel && word == "levelmarker") {
      beginDestination(Destination::levelMarker);
      levelMarker_ = std::string();
      return;
    }
    if (s.destination == Destination::listOverrideTable && word == "listoverride") {
      beginDestination(Destination::listOverride);
      overrideIndex_ = 0;
      overrideListID_ = 0;
      return;
    }
    if (starred_) {
      // An ignorable destination we do not know.
      beginDestination(Destination::skip);
      return;
    }

    switch (s.destination) {
      case Destination::fontTable:
        if (word == "f") currentFont_ = static_cast<int>(value);
        if (word == "fmodern") fonts_[currentFont_].fixedPitch = true;
        if (word == "fprq" && value == 1) fonts_[currentFont_].fixedPitch = true;
        if (word == "fcharset") fonts_[currentFont_].charset = static_cast<int>(value);
        return;
      case Destination::list:
        if (word == "listid") currentListID_ = value;
        return;
      case Destination::listLevel:
        if (word == "levelnfc" || word == "levelnfcn") levelNumbering_ = static_cast<int>(value);
        if (word == "levelstartat") levelStart_ = static_cast<int>(std::clamp(value, -1'000'000L, 1'000'000L));
        return;
      case Destination::listOverride:
        if (word == "listid") overrideListID_ = value;
        if (word == "ls") overrideIndex_ = value;
        return;
      case Destination::picture:
        if (word == "pngblip") pictureFormat_ = PictureFormat::png;
        if (word == "jpegblip") pictureFormat_ = PictureFormat::jpeg;
        return;
      case Destination::text:
      case Destination::fieldResult:
        break;
      default:
        return;
    }

    if (word == "par" || word == "sect" || word == "page" || word == "row") return endParagraph(false);
    if (word == "line") return text(std::u32string(1, lineSeparator));
    if (word == "tab" || word == "cell") return text(U"\t");
    if (word == "emdash") return text(U"\u2014");
    if (word == "endash") return text(U"\u2013");
    if (word == "bullet") return text(U"\u2022");
    if (word == "lquote") return text(U"\u2018");
    if (word == "rquote") return text(U"\u2019");
    if (word == "ldblquote") return text(U"\u201C");
    if (word == "rdblquote") return text(U"\u201D");
    if (word == "u") return unicodeCharacter(parameter.value_or(0));
    if (word == "uc") {
      s.unicodeSkip = static_cast<int>(std::clamp(value, 0L, 8L));
      return;
    }
    if (word == "ansicpg") {
      codePage_ = static_cast<int>(value);
      return;
    }
    if (word == "pard") {
      s.listOverride = 0;
      s.listLevel = 0;
      return;
    }
    if (word == "ls") {
      s.listOverride = static_cast<int>(value);
      return;
    }
    if (word == "ilvl") {
      s.listLevel = static_cast<int>(std::clamp(value, 0L, 8L));
      return;
    }
    if (word == "plain") {
      s.bold = s.italic = s.underline = s.strike = false;
      s.font = -1;
      return;
    }
    const bool on = !parameter || *parameter != 0;
    if (word == "b") s.bold = on;
    if (word == "i") s.italic = on;
    if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulth" || word == "uldash") {
      s.underline = on;
    }
    if (word == "ulnone") s.underline = false;
    if (word == "strike" || word == "striked") s.strike = on;
    if (word == "f") s.font = static_cast<int>(value);
  }

  void binary(long count) {
    const std::size_t length =
        count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), in_.size() - at_);
    if (overflow_ == 0 && state().destination == Destination::picture) {
      pictureBytes_.append(in_.substr(at_, length));
    }
    at_ += length;
  }

  void character(unsigned char c) {
    if (skipCount_ > 0) {
      --skipCount_;
      return;
    }
    if (overflow_ > 0) return;
    GroupState& s = state();
    switch (s.destination) {
      case Destination::picture: {
        const int digit = std::isxdigit(c) ? (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10) : -1;
        if (digit < 0) return;
        if (pictureNibble_ < 0) {
          pictureNibble_ = digit;
        } else {
          pictureBytes_.push_back(static_cast<char>(pictureNibble_ << 4 | digit));
          pictureNibble_ = -1;
        }
        return;
      }
      case Destination::fontTable:
        if (c == ';') return;
        fonts_[currentFont_].name.push_back(static_cast<char>(c));
        return;
      case Destination::fieldInstruction:
        fieldInstruction_.push_back(static_cast<char>(c));
        return;
      case Destination::levelMarker:
        levelMarker_->push_back(static_cast<char>(c));
        return;
      case Destination::nextGraphic:
        graphicName_.push_back(static_cast<char>(c));
        return;
      case Destination::text:
      case Destination::fieldResult:
        if (c >= 0x80) {
          pendingBytes_.push_back(static_cast<char>(c));
          return;
        }
        flushBytes();
        text(std::u32string(1, c));
        return;
      default:
        return;
    }
  }

  void unicodeCharacter(long value) {
    flushBytes();
    skipCount_ = state().unicodeSkip;
    char32_t scalar = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
    if (scalar >= 0xD800 && scalar <= 0xDBFF) {
      highSurrogate_ = scalar;
      return;
    }
    if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
      if (!highSurrogate_) return;
      scalar = 0x10000 + ((*highSurrogate_ - 0xD800) << 10) + (scalar - 0xDC00);
    }
    highSurrogate_.reset();
    if (state().destination == Destination::levelMarker) {
      unicode::appendScalar(*levelMarker_, scalar);
      return;
    }
    if (state().destination == Destination::nextGraphic) {
      unicode::appendScalar(graphicName_, scalar);
      return;
    }
    text(std::u32string(1, scalar));
  }

  // Bytes of \'hh and 8-bit characters, decoded together so that a double-
  // byte code page reads both bytes of a character.
  void flushBytes() {
    if (pendingBytes_.empty()) return;
    std::string bytes;
    bytes.swap(pendingBytes_);
    int codePage = codePage_;
    if (const auto font = fonts_.find(state().font); font != fonts_.end()) {
      if (const int fromCharset = codePageOfCharset(font->second.charset); fromCharset != 0) codePage = fromCharset;
    }
    const std::string decoded = decodeCodePage(bytes, codePage);
    switch (state().destination) {
      case Destination::text:
      case Destination::fieldResult:
        text(unicode::scalars(decoded));
        return;
      case Destination::levelMarker:
        *levelMarker_ += decoded;
        return;
      case Destination::nextGraphic:
        graphicName_ += decoded;
        return;
      case Destination::fieldInstruction:
        fieldInstruction_ += decoded;
        return;
      default:
        return;
    }
  }

  void text(std::u32string_view scalars) {
    if (overflow_ > 0) return;
    GroupState& s = state();
    if (s.destination != Destination::text && s.destination != Destination::fieldResult) return;
    if (s.dropPlaceholder) {
      s.dropPlaceholder = false;
      if (!scalars.empty() && (scalars.front() == 0xAC || scalars.front() == objectReplacement)) {
        scalars.remove_prefix(1);
      }
    }
    if (scalars.empty()) return;
    Run style = styleOf(s);
    std::string utf8 = unicode::fromScalars(scalars);
    auto& runs = paragraph_.runs;
    if (!runs.empty() && !runs.back().attachment && sameStyle(runs.back(), style)) {
      runs.back().text += utf8;
      return;
    }
    style.text = std::move(utf8);
    runs.push_back(std::move(style));
  }

  Run styleOf(const GroupState& s) const {
    Run run;
    run.bold = s.bold;
    run.italic = s.italic;
    run.underline = s.underline;
    run.strike = s.strike;
    run.link = s.link;
    if (const auto font = fonts_.find(s.font); font != fonts_.end()) {
      run.fixedPitch = font->second.fixedPitch || isFixedPitchFamily(font->second.name);
    }
    return run;
  }

  static bool sameStyle(const Run& a, const Run& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
           a.fixedPitch == b.fixedPitch && a.link == b.link;
  }

  void attachmentRun(Attachment attachment) {
    GroupState& s = state();
    if (s.destination != Destination::text && s.destination != Destination::fieldResult) return;
    Run run = styleOf(s);
    unicode::appendScalar(run.text, objectReplacement);
    run.attachment = document_.attachments.size();
    document_.attachments.push_back(std::move(attachment));
    paragraph_.runs.push_back(std::move(run));
  }

  void finishPicture() {
    Attachment attachment;
    if (pictureFormat_ == PictureFormat::png || pictureFormat_ == PictureFormat::jpeg) {
      attachment.contents = std::move(pictureBytes_);
    }
    pictureBytes_.clear();
    attachmentRun(std::move(attachment));
  }

  void finishNextGraphic() {
    std::string name = unicode::trimmed(graphicName_);
    Attachment attachment;
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos) {
      attachment.preferredFilename = name;
      if (files_) {
        if (auto bytes = files_(name)) attachment.contents = std::move(*bytes);
      }
    }
    attachmentRun(std::move(attachment));
    state().dropPlaceholder = true;
  }

  static std::optional<std::string> parseHyperlink(const std::string& instruction) {
    const std::string trimmed = unicode::trimmed(instruction);
    if (trimmed.rfind("HYPERLINK", 0) != 0) return std::nullopt;
    const std::size_t open = trimmed.find('"');
    if (open == std::string::npos) {
      const std::string rest = unicode::trimmed(trimmed.substr(9));
      return rest.empty() ? std::nullopt : std::optional<std::string>(rest.substr(0, rest.find(' ')));
    }
    const std::size_t close = trimmed.find('"', open + 1);
    if (close == std::string::npos) return std::nullopt;
    return trimmed.substr(open + 1, close - open - 1);
  }

  void endParagraph(bool atEnd) {
    flushBytes();
    if (atEnd && paragraph_.runs.empty()) return;
    const GroupState& s = state();
    if (s.listOverride != 0) {
      if (const auto override = overrides_.find(s.listOverride); override != overrides_.end()) {
        if (const auto list = lists_.find(override->second); list != lists_.end()) {
          const auto& levels = list->second.levels;
          const std::size_t count = std::min<std::size_t>(levels.size(), static_cast<std::size_t>(s.listLevel) + 1);
          paragraph_.lists.assign(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(count));
        }
      }
    }
    document_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = Paragraph{};
  }

  std::string_view in_;
  const PackageFiles& files_;
  std::size_t at_ = 0;
  std::vector<GroupState> groups_;
  std::size_t overflow_ = 0;  // groups opened past the depth limit
  bool starred_ = false;
  int skipCount_ = 0;
  std::optional<char32_t> highSurrogate_;
  std::string pendingBytes_;
  int codePage_ = 1252;

  std::map<int, Font> fonts_;
  int currentFont_ = -1;

  std::map<long, ListDefinition> lists_;
  std::map<long, long> overrides_;  // \ls index -> \listid
  ListDefinition currentList_;
  long currentListID_ = 0;
  std::optional<std::string> levelMarker_;
  int levelNumbering_ = 0;
  int levelStart_ = 1;
  long overrideIndex_ = 0;
  long overrideListID_ = 0;

  PictureFormat pictureFormat_ = PictureFormat::none;
  std::string pictureBytes_;
  int pictureNibble_ = -1;

  std::string fieldInstruction_;
  std::optional<std::string> fieldLink_;
  std::string graphicName_;

  Paragraph paragraph_;
  Document document_;
};

std::string alphabetic(int number, char first) {
  std::string out;
  while (number > 0) {
    --number;
    out.insert(out.begin(), static_cast<char>(first + number % 26));
    number /= 26;
  }
  return out;
}

std::string roman(int number, bool upper) {
  static const std::pair<int, const char*> parts[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                      {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                      {5, "v"},    {4, "iv"},   {1, "i"}};
  if (number <= 0 || number >= 4000) return std::to_string(number);
  std::string out;
  for (const auto& [value, letters] : parts) {
    while (number >= value) {
      out += letters;
      number -= value;
    }
  }
  if (upper) {
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

bool TextList::isOrdered() const {
  for (const char* word : {"decimal", "alpha", "latin", "roman", "octal", "hexadecimal"}) {
    if (markerFormat.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string TextList::marker(int number) const {
  const std::size_t open = markerFormat.find('{');
  const std::size_t close = markerFormat.find('}', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return markerFormat;
  const std::string name = markerFormat.substr(open + 1, close - open - 1);
  std::string value;
  if (name == "decimal")
    value = std::to_string(number);
  else if (name == "lower-alpha" || name == "lower-latin")
    value = alphabetic(number, 'a');
  else if (name == "upper-alpha" || name == "upper-latin")
    value = alphabetic(number, 'A');
  else if (name == "lower-roman")
    value = roman(number, false);
  else if (name == "upper-roman")
    value = roman(number, true);
  else if (name == "octal") {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%o", static_cast<unsigned>(std::max(number, 0)));
    value = buffer;
  } else if (name == "lower-hexadecimal" || name == "upper-hexadecimal" || name == "hexadecimal") {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, name == "upper-hexadecimal" ? "%X" : "%x",
                  static_cast<unsigned>(std::max(number, 0)));
    value = buffer;
  } else if (name == "disc")
    value = "\u2022";
  else if (name == "circle")
    value = "\u25E6";
  else if (name == "square")
    value = "\u25AA";
  else if (name == "hyphen")
    value = "\u2043";
  else if (name == "box")
    value = "\u25A1";
  else if (name == "check")
    value = "\u2713";
  else if (name == "diamond")
    value = "\u25C6";
  return markerFormat.substr(0, open) + value + markerFormat.substr(close + 1);
}

Document readRTF(std::string_view rtf, const PackageFiles& files) {
  return Reader(rtf, files).run();
}

}  // namespace ravo::RichText
