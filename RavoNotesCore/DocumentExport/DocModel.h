#pragma once
// DocModel: the neutral description of one rendered note that the document
// writers (DOCX, RTF) work from. The renderer's export page answers it as
// JSON; it carries structure only (block kinds, heading levels, quote depth,
// list membership, inline attributes, links, image references, table cells).
// Fonts, sizes and spacing are the writers' choice, and so is all tolerance:
// the model keeps levels and spans as given, and the writers clamp them.
//
// JSON form: one object per type, keys as the field names (case-sensitive);
// kinds and alignments as their names ("paragraph", "ordered", "center").
// Decoding is strict: a missing or null required key, a value of the wrong
// type or an unknown kind name fails the whole model. Unknown keys are
// ignored; a missing or null optional key leaves the field absent. Encoding
// writes required fields always and optional fields only when present.
//
// Plain values; no shared state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class DocModelError : public Error {
 public:
  // `detail` names what was wrong and where ("blocks[2].kind: ...").
  explicit DocModelError(std::string detail) : detail(std::move(detail)) {}
  // "The document model is not valid: <detail>"
  [[nodiscard]] std::string description() const override;
  std::string detail;
};

struct DocModel {
  struct Run {
    // A line break when `br` is true; else an image when `image` is present
    // (`text` is then ignored); else text (absent meaning empty).
    std::optional<std::string> text;
    std::optional<bool> br;
    std::optional<std::string> image;  // the image's source value
    std::optional<std::string> alt;
    std::optional<double> width;  // display width in pixels at 96 per inch
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strike;
    std::optional<bool> code;
    std::optional<bool> superscript;
    std::optional<std::string> highlight;  // "#RRGGBB"
    std::optional<std::string> href;

    [[nodiscard]] bool isBreak() const { return br.value_or(false); }
    [[nodiscard]] bool isImage() const { return !isBreak() && image.has_value(); }
    friend bool operator==(const Run&, const Run&) = default;
  };

  struct List {
    enum class Kind { bullet, ordered, task };
    std::int64_t id = 0;     // one value per list
    std::int64_t level = 0;  // 0 for the outermost list
    Kind kind = Kind::bullet;
    std::optional<std::int64_t> start;  // first number of an ordered list
    std::optional<bool> continued;      // a further paragraph of the item before
    friend bool operator==(const List&, const List&) = default;
  };

  struct Cell {
    enum class Alignment { left, center, right };
    std::vector<Run> runs;
    std::optional<bool> header;
    std::optional<Alignment> align;
    std::optional<std::int64_t> colSpan;
    std::optional<std::int64_t> rowSpan;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  struct Block {
    enum class Kind { paragraph, code, table, rule };
    Kind kind = Kind::paragraph;
    std::optional<std::int64_t> heading;  // heading paragraphs only
    std::optional<std::int64_t> quote;    // block-quote depth
    std::optional<List> list;
    std::optional<std::vector<Run>> runs;
    std::optional<std::string> text;  // a code block's text, lines split by "\n"
    std::optional<std::vector<std::vector<Cell>>> rows;
    friend bool operator==(const Block&, const Block&) = default;
  };

  std::vector<Block> blocks;
  friend bool operator==(const DocModel&, const DocModel&) = default;

  // Throws DocModelError when `json` is not valid JSON or breaks the rules
  // above.
  [[nodiscard]] static DocModel fromJSON(std::string_view json);
  // Compact JSON; fromJSON(toJSON()) gives an equal model.
  [[nodiscard]] std::string toJSON() const;
};

// The writers' source of picture bytes: the bytes for an image reference of
// a run, or nothing when it cannot be resolved. It may throw; the writer then
// fails with that error.
using PictureResolver = std::function<std::optional<std::string>(const std::string& reference)>;

}  // namespace ravo
