#include "RavoNotesCore/Text/ThreeWayMerge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::ThreeWayMerge {
namespace {

// Beyond this many line edits the search stops and the unmatched middle
// counts as changed as a whole; bounds time and the trace memory.
constexpr std::ptrdiff_t maxEditDistance = 2000;

using LineIds = std::vector<std::size_t>;
// For each base line, the index of its partner in the other version.
using Partners = std::vector<std::optional<std::size_t>>;

class LineTable {
 public:
  LineIds ids(const std::vector<std::string_view>& lines) {
    LineIds result;
    result.reserve(lines.size());
    for (std::string_view line : lines) {
      result.push_back(table_.try_emplace(line, table_.size()).first->second);
    }
    return result;
  }

 private:
  std::unordered_map<std::string_view, std::size_t> table_;
};

// Matches the middle base[b0, b0+n) against other[o0, o0+m) along a shortest
// edit script; leaves the partners untouched when the search gives up.
void matchMiddle(const LineIds& base, const LineIds& other, std::size_t b0, std::size_t o0, std::ptrdiff_t n,
                 std::ptrdiff_t m, Partners& partners) {
  const std::ptrdiff_t dMax = std::min<std::ptrdiff_t>(n + m, maxEditDistance);
  const std::ptrdiff_t offset = dMax + 1;
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * dMax + 3), 0);
  auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return v[static_cast<std::size_t>(k + offset)]; };
  // trace[d] holds V for diagonals -d..d as it stood before distance d.
  std::vector<std::vector<std::ptrdiff_t>> trace;
  auto equal = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
    return base[b0 + static_cast<std::size_t>(x)] == other[o0 + static_cast<std::size_t>(y)];
  };

  bool reached = false;
  for (std::ptrdiff_t d = 0; d <= dMax && !reached; ++d) {
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && equal(x, y)) {
        ++x;
        ++y;
      }
      at(k) = x;
      if (x >= n && y >= m) {
        reached = true;
        break;
      }
    }
  }
  if (!reached) return;

  std::ptrdiff_t x = n;
  std::ptrdiff_t y = m;
  for (std::ptrdiff_t d = static_cast<std::ptrdiff_t>(trace.size()) - 1; d >= 0; --d) {
    const std::vector<std::ptrdiff_t>& t = trace[static_cast<std::size_t>(d)];
    auto tAt = [&](std::ptrdiff_t k) { return t[static_cast<std::size_t>(k + d)]; };
    std::ptrdiff_t prevX = 0;
    std::ptrdiff_t prevY = 0;
    if (d > 0) {
      const std::ptrdiff_t k = x - y;
      const std::ptrdiff_t prevK = (k == -d || (k != d && tAt(k - 1) < tAt(k + 1))) ? k + 1 : k - 1;
      prevX = tAt(prevK);
      prevY = prevX - prevK;
    }
    while (x > prevX && y > prevY) {
      partners[b0 + static_cast<std::size_t>(x - 1)] = o0 + static_cast<std::size_t>(y - 1);
      --x;
      --y;
    }
    x = prevX;
    y = prevY;
  }
}

Partners matchLines(const LineIds& base, const LineIds& other) {
  Partners partners(base.size());
  std::size_t prefix = 0;
  while (prefix < base.size() && prefix < other.size() && base[prefix] == other[prefix]) {
    partners[prefix] = prefix;
    ++prefix;
  }
  std::size_t baseEnd = base.size();
  std::size_t otherEnd = other.size();
  while (baseEnd > prefix && otherEnd > prefix && base[baseEnd - 1] == other[otherEnd - 1]) {
    --baseEnd;
    --otherEnd;
    partners[baseEnd] = otherEnd;
  }
  const auto n = static_cast<std::ptrdiff_t>(baseEnd - prefix);
  const auto m = static_cast<std::ptrdiff_t>(otherEnd - prefix);
  if (n > 0 && m > 0) matchMiddle(base, other, prefix, prefix, n, m, partners);
  return partners;
}

bool sameIds(const LineIds& a, std::size_t aFrom, std::size_t aTo, const LineIds& b, std::size_t bFrom,
             std::size_t bTo) {
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(aFrom), a.begin() + static_cast<std::ptrdiff_t>(aTo),
                    b.begin() + static_cast<std::ptrdiff_t>(bFrom), b.begin() + static_cast<std::ptrdiff_t>(bTo));
}

}  // namespace

MergeResult merge(std::string_view base, std::string_view local, std::string_view remote) {
  if (remote == local) return MergeResult::clean(std::string(local));
  if (base == local) return MergeResult::clean(std::string(remote));
  if (base == remote) return MergeResult::clean(std::string(local));

  const auto baseLines = splitLines(base);
  const auto localLines = splitLines(local);
  const auto remoteLines = splitLines(remote);
  LineTable table;
  const LineIds baseIds = table.ids(baseLines);
  const LineIds localIds = table.ids(localLines);
  const LineIds remoteIds = table.ids(remoteLines);
  const Partners toLocal = matchLines(baseIds, localIds);
  const Partners toRemote = matchLines(baseIds, remoteIds);

  std::vector<std::string_view> output;
  auto appendLines = [&output](const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
    output.insert(output.end(), lines.begin() + static_cast<std::ptrdiff_t>(from),
                  lines.begin() + static_cast<std::ptrdiff_t>(to));
  };
  std::size_t b = 0;
  std::size_t l = 0;
  std::size_t r = 0;
  while (true) {
    std::size_t run = 0;
    while (b + run < baseIds.size() && toLocal[b + run] == l + run && toRemote[b + run] == r + run) ++run;
    if (run > 0) {
      appendLines(baseLines, b, b + run);
      b += run;
      l += run;
      r += run;
      continue;
    }
    if (b == baseIds.size() && l == localIds.size() && r == remoteIds.size()) break;

    std::size_t endB = baseIds.size();
    std::size_t endL = localIds.size();
    std::size_t endR = remoteIds.size();
    for (std::size_t a = b; a < baseIds.size(); ++a) {
      if (toLocal[a] && toRemote[a]) {
        endB = a;
        endL = *toLocal[a];
        endR = *toRemote[a];
        break;
      }
    }
    if (sameIds(baseIds, b, endB, localIds, l, endL)) {
      appendLines(remoteLines, r, endR);
    } else if (sameIds(baseIds, b, endB, remoteIds, r, endR)) {
      appendLines(localLines, l, endL);
    } else if (sameIds(localIds, l, endL, remoteIds, r, endR)) {
      appendLines(localLines, l, endL);
    } else {
      return MergeResult::conflict();
    }
    b = endB;
    l = endL;
    r = endR;
  }

  std::string merged;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (i > 0) merged.push_back('\n');
    merged.append(output[i]);
  }
  return MergeResult::clean(std::move(merged));
}

ChangeSet changeSet(std::string_view from, std::string_view to) {
  const std::u16string oldUnits = unicode::toUtf16(from);
  const std::u16string newUnits = unicode::toUtf16(to);
  const std::size_t n = oldUnits.size();
  const std::size_t m = newUnits.size();
  if (oldUnits == newUnits) {
    if (n == 0) return ChangeSet{};
    return ChangeSet({ChangeSet::Section::retain(static_cast<std::int64_t>(n))});
  }
  const std::size_t limit = std::min(n, m);
  std::size_t prefix = 0;
  while (prefix < limit && oldUnits[prefix] == newUnits[prefix]) ++prefix;
  if (prefix > 0 && oldUnits[prefix - 1] >= 0xD800 && oldUnits[prefix - 1] <= 0xDBFF) --prefix;
  std::size_t suffix = 0;
  while (suffix < limit - prefix && oldUnits[n - 1 - suffix] == newUnits[m - 1 - suffix]) ++suffix;
  if (suffix > 0 && oldUnits[n - suffix] >= 0xDC00 && oldUnits[n - suffix] <= 0xDFFF) --suffix;

  std::vector<ChangeSet::Section> sections;
  if (prefix > 0) sections.push_back(ChangeSet::Section::retain(static_cast<std::int64_t>(prefix)));
  sections.push_back(ChangeSet::Section::replace(
      static_cast<std::int64_t>(n - prefix - suffix),
      unicode::fromUtf16(std::u16string_view(newUnits).substr(prefix, m - suffix - prefix))));
  if (suffix > 0) sections.push_back(ChangeSet::Section::retain(static_cast<std::int64_t>(suffix)));
  return ChangeSet(std::move(sections));
}

}  // namespace ravo::ThreeWayMerge
