#include "RavoNotesCore/DocumentExport/RichTextPackage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "RavoNotesCore/DocumentExport/ImageHeader.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::RichTextPackage {

namespace {

using Block = DocModel::Block;
using Run = DocModel::Run;

constexpr int twipsPerPixel = 15;             // 1440 per inch, 96 pixels per inch
constexpr std::int64_t maxWidthTwips = 8496;  // 5.9 inches
constexpr int indentTwips = 720;
constexpr int bodySize = 24;  // half-points
constexpr int headingSizes[] = {36, 32, 28, 26, 24, 24};
constexpr int codeSize = 20;

struct Picture {
  ImageHeader header;
  std::string bytes;
};

struct ListDefinition {
  DocModel::List::Kind kind;
  std::int64_t start;
};

bool isHexColour(const std::string& text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Text as 7-bit RTF: control characters escaped, line feeds as line breaks,
// everything past ASCII as \uN (UTF-16 units, signed) with a "?" fallback.
void appendText(std::string& out, const std::string& utf8) {
  for (const char32_t scalar : unicode::scalars(utf8)) {
    switch (scalar) {
      case U'\\':
        out += "\\\\";
        continue;
      case U'{':
        out += "\\{";
        continue;
      case U'}':
        out += "\\}";
        continue;
      case U'\t':
        out += "\\tab ";
        continue;
      case U'\n':
      case 0x2028:
        out += "\\line ";
        continue;
      case U'\r':
        continue;
      default:
        break;
    }
    if (scalar >= 0x20 && scalar < 0x7f) {
      out.push_back(static_cast<char>(scalar));
      continue;
    }
    if (scalar < 0x20) continue;
    auto unit = [&](std::uint32_t value) {
      out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(value))) + "?";
    };
    if (scalar > 0xffff) {
      const std::uint32_t v = scalar - 0x10000;
      unit(0xd800 + (v >> 10));
      unit(0xdc00 + (v & 0x3ff));
    } else {
      unit(scalar);
    }
  }
}

void appendHex(std::string& out, const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2 + bytes.size() / 64);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 64 == 0) out.push_back('\n');
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xf]);
  }
}

class Writer {
 public:
  explicit Writer(const PictureResolver& pictures) : pictures_(pictures) {}

  std::string write(const DocModel& model) {
    for (const Block& block : model.blocks) writeBlock(block);
    return header() + body_ + "}\n";
  }

 private:
  std::string header() const {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n";
    out += "{\\fonttbl{\\f0\\fswiss\\fcharset0 Helvetica;}{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\n";
    out += "{\\colortbl;\\red0\\green0\\blue238;\\red128\\green128\\blue128;";
    for (const std::string& colour : colours_) {
      const auto channel = [&](int at) { return std::to_string(std::stoi(colour.substr(at, 2), nullptr, 16)); };
      out += "\\red" + channel(1) + "\\green" + channel(3) + "\\blue" + channel(5) + ";";
    }
    out += "}\n";
    if (!lists_.empty()) {
      out += "{\\*\\listtable\n";
      for (std::size_t i = 0; i < lists_.size(); ++i) out += listDefinition(lists_[i], static_cast<int>(i) + 1);
      out += "}\n{\\*\\listoverridetable\n";
      for (std::size_t i = 1; i <= lists_.size(); ++i) {
        out += "{\\listoverride\\listid" + std::to_string(i) + "\\listoverridecount0\\ls" + std::to_string(i) + "}\n";
      }
      out += "}\n";
    }
    out += "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440\n";
    return out;
  }

  static std::string listDefinition(const ListDefinition& list, int id) {
    std::string out = "{\\list\\listtemplateid" + std::to_string(id) + "\\listhybrid\n";
    for (int level = 0; level < 9; ++level) {
      out += "{\\listlevel";
      switch (list.kind) {
        case DocModel::List::Kind::ordered:
          out += "\\levelnfc0\\levelnfcn0\\leveljc0\\levelstartat" + std::to_string(level == 0 ? list.start : 1) +
                 "{\\leveltext\\'02\\'0" + std::to_string(level) + ".;}{\\levelnumbers\\'01;}" +
                 "{\\*\\levelmarker \\{decimal\\}.}";
          break;
        case DocModel::List::Kind::bullet:
          out +=
              "\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}"
              "{\\*\\levelmarker \\{disc\\}}";
          break;
        case DocModel::List::Kind::task:
          out += "\\levelnfc255\\levelnfcn255\\leveljc0\\levelstartat1{\\leveltext\\'00;}{\\levelnumbers;}";
          break;
      }
      out += "\\fi-360\\li" + std::to_string(indentTwips * (level + 1)) + "}\n";
    }
    out += "\\listid" + std::to_string(id) + "}\n";
    return out;
  }

  int listIndex(const DocModel::List& list) {
    const auto found = listIndexes_.find(list.id);
    if (found != listIndexes_.end()) return found->second;
    lists_.push_back({list.kind, list.start.value_or(1)});
    const int index = static_cast<int>(lists_.size());
    listIndexes_.emplace(list.id, index);
    return index;
  }

  int colourIndex(const std::string& hex) {
    std::string upper = hex;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
    const auto found = std::find(colours_.begin(), colours_.end(), upper);
    if (found != colours_.end()) return static_cast<int>(found - colours_.begin()) + 3;
    colours_.push_back(upper);
    return static_cast<int>(colours_.size()) + 2;
  }

  // \pard and the indentation and list membership of a block.
  void beginParagraph(const Block& block) {
    body_ += "\\pard\\plain";
    const std::int64_t quote = std::clamp<std::int64_t>(block.quote.value_or(0), 0, 10);
    std::int64_t left = indentTwips * quote;
    if (block.list) {
      const std::int64_t level = std::clamp<std::int64_t>(block.list->level, 0, 8);
      left += indentTwips * (level + 1);
      if (!block.list->continued.value_or(false)) {
        body_ += "\\ls" + std::to_string(listIndex(*block.list)) + "\\ilvl" + std::to_string(level) + "\\fi-360";
      }
    }
    if (left > 0) body_ += "\\li" + std::to_string(left);
    body_ += "\\sa120\\f0\\fs" + std::to_string(bodySize) + " ";
  }

  void writeBlock(const Block& block) {
    switch (block.kind) {
      case Block::Kind::paragraph:
        beginParagraph(block);
        if (block.heading) {
          const std::int64_t level = std::clamp<std::int64_t>(*block.heading, 1, 6);
          body_ += "\\b\\fs" + std::to_string(headingSizes[level - 1]) + " ";
        }
        if (block.runs) writeRuns(*block.runs, block.heading.has_value());
        body_ += "\\par\n";
        return;
      case Block::Kind::code:
        beginParagraph(block);
        body_ += "\\f1\\fs" + std::to_string(codeSize) + " ";
        appendText(body_, block.text.value_or(""));
        body_ += "\\par\n";
        return;
      case Block::Kind::table:
        if (block.rows) writeTable(*block.rows);
        return;
      case Block::Kind::rule:
        body_ += "\\pard\\plain\\brdrb\\brdrs\\brdrw10\\brsp20\\sa120\\f0\\fs" + std::to_string(bodySize) + " \\par\n";
        return;
    }
  }

  // Each run in its own group, so its attributes end with it; runs of one
  // link share one HYPERLINK field.
  void writeRuns(const std::vector<Run>& runs, bool bold) {
    for (std::size_t i = 0; i < runs.size();) {
      if (!runs[i].href) {
        writeRun(runs[i++], bold);
        continue;
      }
      const std::string& href = *runs[i].href;
      body_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
      appendText(body_, fieldArgument(href));
      body_ += "\"}}{\\fldrslt{\\cf1 ";
      while (i < runs.size() && runs[i].href == href) writeRun(runs[i++], bold);
      body_ += "}}}";
    }
  }

  // Quotes and backslashes end or escape a field argument: drop them.
  static std::string fieldArgument(const std::string& href) {
    std::string out;
    for (const char c : href) {
      if (c != '"' && c != '\\') out.push_back(c);
    }
    return out;
  }

  void writeRun(const Run& run, bool bold) {
    if (run.isBreak()) {
      body_ += "\\line ";
      return;
    }
    body_ += "{";
    const std::size_t start = body_.size();
    if (bold || run.bold.value_or(false)) body_ += "\\b";
    if (run.italic.value_or(false)) body_ += "\\i";
    if (run.underline.value_or(false)) body_ += "\\ul";
    if (run.strike.value_or(false)) body_ += "\\strike";
    if (run.superscript.value_or(false)) body_ += "\\super";
    if (run.code.value_or(false)) body_ += "\\f1\\fs" + std::to_string(codeSize);
    if (run.highlight && isHexColour(*run.highlight)) {
      body_ += "\\highlight" + std::to_string(colourIndex(*run.highlight));
    }
    // A space ends the last control word; with none it would be text.
    if (body_.size() > start) body_ += " ";
    if (run.isImage()) {
      writeImage(run);
    } else {
      appendText(body_, run.text.value_or(""));
    }
    body_ += "}";
  }

  const std::optional<Picture>& picture(const std::string& reference) {
    const auto found = cache_.find(reference);
    if (found != cache_.end()) return found->second;
    std::optional<Picture> picture;
    if (std::optional<std::string> bytes = pictures_(reference)) {
      const std::optional<ImageHeader> header = ImageHeader::read(*bytes);
      if (header && header->format != ImageHeader::Format::gif) picture = Picture{*header, std::move(*bytes)};
    }
    return cache_.emplace(reference, std::move(picture)).first->second;
  }

  void writeImage(const Run& run) {
    const std::optional<Picture>& found = picture(*run.image);
    if (!found) {
      body_ += "[";
      appendText(body_, run.alt.value_or(""));
      body_ += "]";
      return;
    }
    const ImageHeader& header = found->header;
    double pixels = static_cast<double>(header.width);
    if (run.width && std::isfinite(*run.width)) pixels = std::max(1.0, std::round(*run.width));
    const std::int64_t width =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(pixels) * twipsPerPixel, twipsPerPixel, maxWidthTwips);
    const std::int64_t height =
        std::max<std::int64_t>(1, std::llround(static_cast<double>(header.height) * static_cast<double>(width) /
                                               static_cast<double>(header.width)));
    body_ += "{\\pict";
    body_ += header.format == ImageHeader::Format::png ? "\\pngblip" : "\\jpegblip";
    body_ += "\\picw" + std::to_string(header.width) + "\\pich" + std::to_string(header.height);
    body_ += "\\picwgoal" + std::to_string(width) + "\\pichgoal" + std::to_string(height);
    appendHex(body_, found->bytes);
    body_ += "\n}";
  }

  void writeTable(const std::vector<std::vector<DocModel::Cell>>& rows) {
    std::size_t columns = 1;
    for (const auto& row : rows) {
      std::size_t count = 0;
      for (const auto& cell : row)
        count += static_cast<std::size_t>(std::clamp<std::int64_t>(cell.colSpan.value_or(1), 1, 63));
      columns = std::max(columns, count);
    }
    const std::int64_t columnWidth =
        std::max<std::int64_t>(1, 9026 / static_cast<std::int64_t>(std::min<std::size_t>(columns, 63)));
    for (const auto& row : rows) {
      body_ += "\\trowd\\trgaph108";
      std::int64_t edge = 0;
      for (const auto& cell : row) {
        edge += columnWidth * std::clamp<std::int64_t>(cell.colSpan.value_or(1), 1, 63);
        body_ += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + std::to_string(edge);
      }
      body_ += "\n";
      for (const auto& cell : row) {
        body_ += "\\pard\\plain\\intbl";
        if (cell.align == DocModel::Cell::Alignment::center) body_ += "\\qc";
        if (cell.align == DocModel::Cell::Alignment::right) body_ += "\\qr";
        body_ += "\\f0\\fs" + std::to_string(bodySize) + " ";
        writeRuns(cell.runs, cell.header.value_or(false));
        body_ += "\\cell\n";
      }
      body_ += "\\row\n";
    }
    body_ += "\\pard\\plain\n";
  }

  const PictureResolver& pictures_;
  std::map<std::string, std::optional<Picture>> cache_;
  std::map<std::int64_t, int> listIndexes_;
  std::vector<ListDefinition> lists_;
  std::vector<std::string> colours_;  // highlight colours "#RRGGBB", from colour table index 3
  std::string body_;
};

}  // namespace

std::string rtf(const DocModel& model, const PictureResolver& pictures) {
  return Writer(pictures).write(model);
}

}  // namespace ravo::RichTextPackage
