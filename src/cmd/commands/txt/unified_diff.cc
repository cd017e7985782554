#include "cmd/commands/txt/unified_diff.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

namespace qov::cmd::txt {
namespace {

constexpr std::size_t kContext = 3;

// The lines of a text, each with its line break; the last one may lack it.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

// Marks the lines of `a` to delete and the lines of `b` to insert, by Myers' divide and conquer
// on the middle snake, with diff's cut-off: past `too_expensive` steps a subproblem is split at
// the furthest point reached instead of the middle of a shortest path.
class LineMatcher {
 public:
  LineMatcher(const std::vector<int>& a, const std::vector<int>& b)
      : a_(a),
        b_(b),
        deleted_(a.size()),
        inserted_(b.size()),
        offset_(static_cast<int>(b.size()) + 1),
        fd_(a.size() + b.size() + 3),
        bd_(a.size() + b.size() + 3) {
    for (std::size_t diags = a.size() + b.size() + 3; diags != 0; diags >>= 2) too_expensive_ <<= 1;
    too_expensive_ = std::max(4096, too_expensive_);
  }

  void Run() {
    struct Range {
      int xoff, xlim, yoff, ylim;
    };
    std::vector<Range> todo = {{0, static_cast<int>(a_.size()), 0, static_cast<int>(b_.size())}};
    while (!todo.empty()) {
      auto [xoff, xlim, yoff, ylim] = todo.back();
      todo.pop_back();
      while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff]) ++xoff, ++yoff;
      while (xoff < xlim && yoff < ylim && a_[xlim - 1] == b_[ylim - 1]) --xlim, --ylim;
      if (xoff == xlim) {
        for (int y = yoff; y < ylim; ++y) inserted_[y] = true;
      } else if (yoff == ylim) {
        for (int x = xoff; x < xlim; ++x) deleted_[x] = true;
      } else {
        auto [xmid, ymid] = Split(xoff, xlim, yoff, ylim);
        todo.push_back({xoff, xmid, yoff, ymid});
        todo.push_back({xmid, xlim, ymid, ylim});
      }
    }
  }

  const std::vector<bool>& deleted() const { return deleted_; }
  const std::vector<bool>& inserted() const { return inserted_; }

 private:
  int& F(int k) { return fd_[k + offset_]; }
  int& B(int k) { return bd_[k + offset_]; }

  // A point of a shortest path through a[xoff, xlim) and b[yoff, ylim), whose first and last
  // lines differ; diagonals are numbered x - y.
  std::pair<int, int> Split(int xoff, int xlim, int yoff, int ylim) {
    const int dmin = xoff - ylim, dmax = xlim - yoff;
    const int fmid = xoff - yoff, bmid = xlim - ylim;
    const bool odd = ((fmid - bmid) & 1) != 0;
    int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    F(fmid) = xoff;
    B(bmid) = xlim;
    for (int c = 1;; ++c) {
      if (fmin > dmin) {
        F(--fmin - 1) = -1;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        F(++fmax + 1) = -1;
      } else {
        --fmax;
      }
      for (int d = fmax; d >= fmin; d -= 2) {
        int lo = F(d - 1), hi = F(d + 1);
        int x = lo >= hi ? lo + 1 : hi;
        int y = x - d;
        while (x < xlim && y < ylim && a_[x] == b_[y]) ++x, ++y;
        F(d) = x;
        if (odd && bmin <= d && d <= bmax && B(d) <= x) return {x, y};
      }
      if (bmin > dmin) {
        B(--bmin - 1) = INT_MAX;
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        B(++bmax + 1) = INT_MAX;
      } else {
        --bmax;
      }
      for (int d = bmax; d >= bmin; d -= 2) {
        int lo = B(d - 1), hi = B(d + 1);
        int x = lo < hi ? lo : hi - 1;
        int y = x - d;
        while (x > xoff && y > yoff && a_[x - 1] == b_[y - 1]) --x, --y;
        B(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= F(d)) return {x, y};
      }
      if (c >= too_expensive_) return Furthest(xoff, xlim, yoff, ylim, fmin, fmax, bmin, bmax);
    }
  }

  // The point furthest along, forward or backward, after the search was cut off.
  std::pair<int, int> Furthest(int xoff, int xlim, int yoff, int ylim, int fmin, int fmax, int bmin,
                               int bmax) {
    long fbest = -1, fx = xoff;
    for (int d = fmax; d >= fmin; d -= 2) {
      int x = std::min(F(d), xlim), y = x - d;
      if (y > ylim) x = ylim + d, y = ylim;
      if (fbest < x + y) fbest = x + y, fx = x;
    }
    long bbest = LONG_MAX, bx = xlim;
    for (int d = bmax; d >= bmin; d -= 2) {
      int x = std::max(xoff, B(d)), y = x - d;
      if (y < yoff) x = yoff + d, y = yoff;
      if (x + y < bbest) bbest = x + y, bx = x;
    }
    if ((xlim + ylim) - bbest < fbest - (xoff + yoff)) {
      return {static_cast<int>(fx), static_cast<int>(fbest - fx)};
    }
    return {static_cast<int>(bx), static_cast<int>(bbest - bx)};
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<bool> deleted_, inserted_;
  int offset_;
  std::vector<int> fd_, bd_;  // furthest x reached on each diagonal, forward and backward
  int too_expensive_ = 1;
};

// "start,count" of a hunk side, as diff writes it: a one-line side without the count, an
// empty one by the line before it.
std::string Range(std::size_t first, std::size_t count) {
  if (count == 1) return std::to_string(first + 1);
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

void AddLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view label) {
  if (before == after) return {};
  std::vector<std::string_view> a = Lines(before), b = Lines(after);
  // Lines compared by number: equal lines share one.
  std::unordered_map<std::string_view, int> ids;
  auto number = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) {
      out.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
    }
    return out;
  };
  std::vector<int> na = number(a), nb = number(b);
  LineMatcher matcher(na, nb);
  matcher.Run();
  const std::vector<bool>& del = matcher.deleted();
  const std::vector<bool>& ins = matcher.inserted();

  // The changes in order: each a run of deleted lines of a and inserted lines of b at (x, y).
  struct Change {
    std::size_t x, dels, y, inss;
  };
  std::vector<Change> changes;
  for (std::size_t x = 0, y = 0; x < a.size() || y < b.size();) {
    if ((x < a.size() && del[x]) || (y < b.size() && ins[y])) {
      Change c{x, 0, y, 0};
      while (x < a.size() && del[x]) ++x, ++c.dels;
      while (y < b.size() && ins[y]) ++y, ++c.inss;
      changes.push_back(c);
    } else {
      ++x, ++y;
    }
  }

  std::string out = "--- " + std::string(label) + "\n+++ " + std::string(label) + "\n";
  for (std::size_t first = 0; first < changes.size();) {
    // A hunk takes the changes whose gaps are short enough for their contexts to touch.
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1].x - (changes[last].x + changes[last].dels) <= 2 * kContext) {
      ++last;
    }
    const Change& head = changes[first];
    const Change& tail = changes[last];
    std::size_t lead = std::min<std::size_t>(kContext, head.x);
    std::size_t x0 = head.x - lead, y0 = head.y - lead;
    std::size_t x1 = std::min(a.size(), tail.x + tail.dels + kContext);
    // The trailing context has as many lines on both sides.
    std::size_t y1 = tail.y + tail.inss + (x1 - (tail.x + tail.dels));
    out += "@@ -" + Range(x0, x1 - x0) + " +" + Range(y0, y1 - y0) + " @@\n";
    std::size_t x = x0;
    for (std::size_t i = first; i <= last; ++i) {
      const Change& c = changes[i];
      for (; x < c.x; ++x) AddLine(out, ' ', a[x]);
      for (std::size_t k = 0; k < c.dels; ++k) AddLine(out, '-', a[c.x + k]);
      for (std::size_t k = 0; k < c.inss; ++k) AddLine(out, '+', b[c.y + k]);
      x = c.x + c.dels;
    }
    for (; x < x1; ++x) AddLine(out, ' ', a[x]);
    first = last + 1;
  }
  return out;
}

}  // namespace qov::cmd::txt
