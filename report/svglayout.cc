#include "report/svglayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Labels keep this much space to everything else.
constexpr double gap = 1;
// A label without a leader is nearer to its own marker than to any other
// by at least this much.
constexpr double nearer_by = 0.5;

// The length of the vector (x, y), by the correctly rounded square root
// alone, so that every platform decides alike.
double len2(double x, double y) { return std::sqrt(x * x + y * y); }

double cross(point o, point a, point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// True when the segments pq and rs meet.
bool segments_cross(point p, point q, point r, point s) {
  const double d1 = cross(r, s, p), d2 = cross(r, s, q);
  const double d3 = cross(p, q, r), d4 = cross(p, q, s);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) &&
      ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    return true;
  }
  // Touching or collinear: taken as meeting when the extents overlap.
  auto on = [](point a, point b, point c, double d) {
    return d == 0 && std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) &&
           std::min(a.y, b.y) <= c.y && c.y <= std::max(a.y, b.y);
  };
  return on(r, s, p, d1) || on(r, s, q, d2) || on(p, q, r, d3) ||
         on(p, q, s, d4);
}

// A leader line stops this short of its label, and shows at least this much
// of itself outside the markers, whose shapes reach this far from their
// centres.
constexpr double leader_gap = 2.5, min_leader = 10, shape_reach = 7;

// How far a point lies beyond an interval, given its distances past the
// interval's two ends (at most one of them positive); 0 inside. The larger
// of the three as std::max({below, 0.0, above}) gives it, the first of
// equals kept, without going through an initializer list.
double outside(double below, double above) {
  return std::max(std::max(below, 0.0), above);
}

// The square of the distance from p to the box.
double distance2(const box& b, point p) {
  const double dx = outside(b.x0 - p.x, p.x - b.x1);
  const double dy = outside(b.y0 - p.y, p.y - b.y1);
  return dx * dx + dy * dy;
}

// The square of the distance between two boxes, 0 where they meet.
double box_distance2(const box& a, const box& b) {
  const double dx = outside(a.x0 - b.x1, b.x0 - a.x1);
  const double dy = outside(a.y0 - b.y1, b.y0 - a.y1);
  return dx * dx + dy * dy;
}

double min_distance(const box& b, const std::vector<point>& pts,
                    const std::vector<int>& which) {
  double d = std::numeric_limits<double>::infinity();
  for (int i : which) d = std::min(d, distance(b, pts[std::size_t(i)]));
  return d;
}

bool member(const std::vector<int>& group, int i) {
  return std::find(group.begin(), group.end(), i) != group.end();
}

}  // namespace

bool overlaps(const box& a, const box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

box inflate(const box& b, double d) {
  return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d};
}

double distance(const box& b, point p) {
  const double dx = outside(b.x0 - p.x, p.x - b.x1);
  const double dy = outside(b.y0 - p.y, p.y - b.y1);
  return std::sqrt(dx * dx + dy * dy);
}

bool segment_hits(const box& b, point p, point q) {
  // The part of the segment, p + t (q - p) for t in [0, 1], inside the box.
  double t0 = 0, t1 = 1;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double num[] = {p.x - b.x0, b.x1 - p.x, p.y - b.y0, b.y1 - p.y};
  const double den[] = {-dx, dx, -dy, dy};
  for (int i = 0; i < 4; ++i) {
    if (den[i] == 0) {
      if (num[i] < 0) return false;
      continue;
    }
    const double t = num[i] / den[i];
    if (den[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

box text_box(const text_spot& s, int chars, double size, double em) {
  const double w = chars * em * size;
  const double x0 = s.a == anchor::start ? s.x
                    : s.a == anchor::end ? s.x - w
                                         : s.x - w / 2;
  return {x0, s.y - 0.78 * size, x0 + w, s.y + 0.22 * size};
}

box marker_box(point c) {
  return {c.x - marker_half, c.y - marker_half, c.x + marker_half,
          c.y + marker_half};
}

std::vector<std::vector<int>> coincident_groups(const std::vector<point>& c) {
  std::vector<std::vector<int>> groups;
  std::vector<bool> taken(c.size(), false);
  auto close = [&](int a, int b) {
    const double dx = c[std::size_t(a)].x - c[std::size_t(b)].x;
    const double dy = c[std::size_t(a)].y - c[std::size_t(b)].y;
    return dx * dx + dy * dy <= coincide_within * coincide_within;
  };
  for (int i = 0; i < int(c.size()); ++i) {
    if (taken[std::size_t(i)]) continue;
    std::vector<int> g{i};
    taken[std::size_t(i)] = true;
    for (int j = i + 1; j < int(c.size()); ++j) {
      if (taken[std::size_t(j)]) continue;
      bool all = true;
      for (int m : g) all = all && close(m, j);
      if (all) {
        g.push_back(j);
        taken[std::size_t(j)] = true;
      }
    }
    groups.push_back(g);
  }
  return groups;
}

// Walking from p toward q in steps of a quarter unit, the first point
// within a marker's shape (taken as a disc of shape_reach), and which marker
// that is (-1 when none is met before q).
point label_layout::first_marker(point p, point q, int& which) const {
  const double len = len2(q.x - p.x, q.y - p.y);
  const int steps = int(len * 4);
  for (int i = 0; i <= steps; ++i) {
    const double t = steps > 0 ? double(i) / steps : 1.0;
    const point m{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
    for (int k = 0; k < int(markers_.size()); ++k) {
      const point c = markers_[std::size_t(k)];
      if (len2(m.x - c.x, m.y - c.y) < shape_reach) {
        which = k;
        return m;
      }
    }
  }
  which = -1;
  return q;
}

label_layout::label_layout(box page, std::vector<point> markers)
    : page_(page), markers_(std::move(markers)) {}

void label_layout::add_obstacle(const box& b) { obstacles_.push_back(b); }

bool label_layout::is_free(const box& b) const {
  if (b.x0 < page_.x0 || b.y0 < page_.y0 || b.x1 > page_.x1 ||
      b.y1 > page_.y1) {
    return false;
  }
  for (const point& m : markers_) {
    if (overlaps(b, marker_box(m))) return false;
  }
  return clear_of_labels(b);
}

bool label_layout::clear_of_labels(const box& b) const {
  for (const box& o : obstacles_) {
    if (overlaps(b, o)) return false;
  }
  for (const auto& l : leaders_) {
    if (segment_hits(b, l.first, l.second)) return false;
  }
  return true;
}

namespace {

// What can meet a label within reach of a group's markers.
struct neighbourhood {
  point ref;                  // the group's first marker
  std::vector<box> blocks;    // what a label must keep clear of
  std::vector<point> others;  // markers near enough to be nearer to a label
  std::vector<point> own;     // the group's markers
  double own_x0, own_x1;      // how far they spread across
};

neighbourhood gather(const std::vector<point>& markers,
                     const std::vector<box>& obstacles,
                     const std::vector<int>& group, int chars, double size) {
  neighbourhood nb;
  const point ref = markers[std::size_t(group[0])];
  nb.ref = ref;
  // Only what lies near the marker can meet a label within reach of it.
  const double near = label_reach + coincide_within + chars * em_wide * size +
                      size + marker_half + 2 * gap;
  const box around{ref.x - near, ref.y - near, ref.x + near, ref.y + near};
  for (const box& o : obstacles) {
    if (overlaps(o, around)) nb.blocks.push_back(o);
  }
  // Other markers: those near enough to be nearer to a label in reach, or
  // to block it.
  for (int i = 0; i < int(markers.size()); ++i) {
    if (member(group, i)) continue;
    const box m = marker_box(markers[std::size_t(i)]);
    if (!overlaps(m, inflate(around, near))) continue;
    nb.others.push_back(markers[std::size_t(i)]);
    if (overlaps(m, around)) nb.blocks.push_back(m);
  }
  for (int i : group) {
    nb.blocks.push_back(marker_box(markers[std::size_t(i)]));
    nb.own.push_back(markers[std::size_t(i)]);
  }
  nb.own_x0 = ref.x;
  nb.own_x1 = ref.x;
  for (const point& m : nb.own) {
    nb.own_x0 = std::min(nb.own_x0, m.x);
    nb.own_x1 = std::max(nb.own_x1, m.x);
  }
  return nb;
}

// The square of the distance from the box to the nearest of the group's
// markers: its square root is that distance, as min_distance finds it.
double own_distance2(const neighbourhood& nb, const box& b) {
  double d = std::numeric_limits<double>::infinity();
  for (const point& m : nb.own) d = std::min(d, distance2(b, m));
  return d;
}

// Whether a label's boxes, dw and dn from the group's markers, lie nearer
// to them than to any other marker.
bool nearest_to_own(const neighbourhood& nb, const box& wide, const box& narrow,
                    double dw, double dn) {
  const double dw2n = (dw + nearer_by) * (dw + nearer_by);
  const double dn2n = (dn + nearer_by) * (dn + nearer_by);
  for (const point& m : nb.others) {
    if (distance2(wide, m) < dw2n || distance2(narrow, m) < dn2n) return false;
  }
  return true;
}

// A spot's rank, lowest best, from its distance to the group's markers:
// right of the marker reads best, then above, left, below; best of all
// where the label is also nearer to its own marker's shape than to any
// other's.
double spot_score(const neighbourhood& nb, const box& wide, double dist) {
  const point ref = nb.ref;
  const double side = wide.x0 >= ref.x + marker_half   ? 0.0
                      : wide.y1 <= ref.y - marker_half ? 0.5
                      : wide.x1 <= ref.x - marker_half ? 1.0
                                                       : 1.2;
  double own_shape = std::numeric_limits<double>::infinity();
  double other_shape = own_shape;
  for (const point& m : nb.own) {
    own_shape = std::min(own_shape, box_distance2(wide, marker_box(m)));
  }
  for (const point& m : nb.others) {
    other_shape = std::min(other_shape, box_distance2(wide, marker_box(m)));
  }
  const double own_near = std::sqrt(own_shape) + nearer_by;
  const double shared = own_near * own_near < other_shape ? 0.0 : 3.0;
  return dist + side + shared;
}

bool hits_any(const box& b, const std::vector<box>& blocks) {
  for (const box& o : blocks) {
    if (overlaps(b, o)) return true;
  }
  return false;
}

}  // namespace

// Every spot within reach of the group's markers where the label keeps
// clear of all markers and of what is on the page, and lies nearer to its
// own markers than to any other, in the order found (place ranks them by
// score, the order found breaking ties).
std::vector<label_layout::candidate> label_layout::near_spots(
    const std::vector<int>& group, int chars, double size, int step) const {
  const neighbourhood nb = gather(markers_, obstacles_, group, chars, size);
  const point ref = nb.ref;
  // A spot is kept only where both its boxes lie within
  // label_reach - nearer_by of a marker of the group. Whatever the
  // rounding, a square distance beyond this one is farther than that, so
  // such a spot is dropped before the square roots, and rows and columns of
  // spots that lie wholly beyond it are not looked at.
  constexpr double beyond =
      (label_reach - nearer_by) * (label_reach - nearer_by) + 1;
  std::vector<candidate> found;
  found.reserve(512);
  std::vector<box> row_blocks;
  const double reach2 =
      (label_reach + coincide_within) * (label_reach + coincide_within);
  const double w = chars * em_wide * size;
  const double wn = chars * em_narrow * size;
  const double r = label_reach + coincide_within;
  for (anchor a : {anchor::start, anchor::middle, anchor::end}) {
    // Anchors whose box lies beyond r across cannot be near enough.
    const double shift = a == anchor::start ? 0 : a == anchor::end ? w : w / 2;
    // On the coarse grid, odd offsets: those put a label's near edge just
    // clear of the marker beside it.
    int dx_lo = std::max(-30, int(std::floor(shift - w - r)));
    if (step == 2 && dx_lo % 2 == 0) ++dx_lo;
    const int dx_hi = std::min(30, int(std::ceil(shift + r)));
    const double shift_n = a == anchor::start ? 0
                           : a == anchor::end ? wn
                                              : wn / 2;
    for (int dy = -20; dy <= 26; dy += step) {
      // Every box of the row spans the same height, so comes as near as
      // this up and down to the group's markers.
      const box row = text_box({ref.x, ref.y + dy, a}, chars, size, em_wide);
      double across2 = std::numeric_limits<double>::infinity();
      for (const point& m : nb.own) {
        const double d = outside(row.y0 - m.y, m.y - row.y1);
        across2 = std::min(across2, d * d);
      }
      if (across2 > beyond) continue;
      // What is left of beyond sideways, with a unit to spare for rounding,
      // and the offsets on the grid whose narrow box comes that near.
      const double side_reach = std::sqrt(beyond - across2) + 1;
      const int near_lo =
          int(std::ceil(nb.own_x0 - ref.x + shift_n - wn - side_reach));
      const int near_hi =
          int(std::floor(nb.own_x1 - ref.x + shift_n + side_reach));
      int from = dx_lo;
      if (near_lo > from) from += (near_lo - from + step - 1) / step * step;
      const int to = std::min(dx_hi, near_hi);
      if (from > to) continue;
      // What lies across the row's height, grown by the gap: nothing else
      // can block a label in it.
      row_blocks.clear();
      for (const box& b : nb.blocks) {
        if (row.y0 - gap < b.y1 && b.y0 < row.y1 + gap) row_blocks.push_back(b);
      }
      for (int dx = from; dx <= to; dx += step) {
        // The tests that drop the most spots for the least work first.
        const text_spot s{ref.x + dx, ref.y + dy, a};
        const box wide = text_box(s, chars, size, em_wide);
        const box grown = inflate(wide, gap);
        if (grown.x0 < page_.x0 || grown.y0 < page_.y0 || grown.x1 > page_.x1 ||
            grown.y1 > page_.y1) {
          continue;
        }
        if (hits_any(grown, row_blocks)) continue;
        const box narrow = text_box(s, chars, size, em_narrow);
        const double dn2 = own_distance2(nb, narrow);
        if (dn2 > beyond) continue;
        const double dw2 = own_distance2(nb, wide);
        if (dw2 > beyond) continue;
        if (distance2(wide, ref) > reach2) continue;
        const double dw = std::sqrt(dw2);
        const double dn = std::sqrt(dn2);
        if (std::max(dw, dn) > label_reach - nearer_by) continue;
        bool blocked = false;
        for (const auto& l : leaders_) {
          if (segment_hits(grown, l.first, l.second)) {
            blocked = true;
            break;
          }
        }
        if (blocked) continue;
        if (!nearest_to_own(nb, wide, narrow, dw, dn)) continue;
        found.push_back({s, wide, spot_score(nb, wide, std::max(dw, dn))});
      }
    }
  }
  return found;
}

// A spot farther out for a label that has none near its marker, and the
// leader line to it: the nearest free spot whose line crosses no text and no
// other line, and, where possible, no other marker.
label_place label_layout::leader_spot(
    const std::vector<int>& group, int chars, double size,
    std::pair<point, point>& best_visible) const {
  const point ref = markers_[std::size_t(group[0])];
  label_place best{
      {ref.x + marker_half + 2, ref.y + 0.28 * size, anchor::start}};
  double best_score = std::numeric_limits<double>::infinity();
  point best_seen{};
  constexpr int step = 6;
  for (int r = 18; r <= 600 && r < best_score; r += step) {
    std::vector<std::pair<int, int>> ring;
    for (int d = -r; d <= r; d += step) {
      ring.push_back({d, -r});
      ring.push_back({d, r});
    }
    for (int d = -r + step; d <= r - step; d += step) {
      ring.push_back({-r, d});
      ring.push_back({r, d});
    }
    for (const auto& [dx, dy] : ring) {
      const text_spot s{ref.x + dx, ref.y + dy + 0.28 * size, anchor::middle};
      const box wide = text_box(s, chars, size, em_wide);
      if (!is_free(inflate(wide, gap))) continue;
      // The line runs from the marker's centre, under the markers, to a
      // little short of the label's box, and slants: level beside a number
      // it would read as a minus sign. It ends at the box's top or bottom.
      const double ex = std::clamp(ref.x, wide.x0, wide.x1) - ref.x;
      const double ey = std::clamp(ref.y, wide.y0, wide.y1) - ref.y;
      if (ref.y >= wide.y0 && ref.y <= wide.y1) continue;
      if (std::fabs(ey) < 0.27 * std::fabs(ex)) continue;
      const double span = std::sqrt(ex * ex + ey * ey);
      const point to{ref.x + ex * (1 - leader_gap / span),
                     ref.y + ey * (1 - leader_gap / span)};
      // Coming from the label, the line must meet its own marker before
      // any other, and show enough of itself.
      int first = -1;
      const point seen = first_marker(to, ref, first);
      if (len2(seen.x - to.x, seen.y - to.y) < min_leader) continue;
      bool clear = true;
      for (const box& o : obstacles_) {
        if (segment_hits(o, seen, to)) clear = false;
      }
      for (const auto& l : leaders_) {
        if (segments_cross(seen, to, l.first, l.second)) clear = false;
      }
      if (!clear) continue;
      const bool wrong_marker = first < 0 || !member(group, first);
      bool nearer_other = false;
      const box narrow = text_box(s, chars, size, em_narrow);
      const double own = min_distance(narrow, markers_, group);
      for (int i = 0; i < int(markers_.size()); ++i) {
        if (!member(group, i) &&
            distance(narrow, markers_[std::size_t(i)]) <= own) {
          nearer_other = true;
        }
      }
      const double score =
          r + (wrong_marker ? 40.0 : 0.0) + (nearer_other ? 20.0 : 0.0);
      if (score < best_score) {
        best_score = score;
        best = {s, true, ref, to};
        best_seen = seen;
      }
    }
  }
  if (best.leader) best_visible = {best_seen, best.to};
  return best;
}

// Around the spots, grown by the gap: a label placed outside it takes none
// of them.
box label_layout::spots_span(const std::vector<candidate>& cands) {
  box b{std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()};
  for (const candidate& c : cands) {
    const box grown = inflate(c.wide, gap);
    b = {std::min(b.x0, grown.x0), std::min(b.y0, grown.y0),
         std::max(b.x1, grown.x1), std::max(b.y1, grown.y1)};
  }
  return b;
}

// The spots, in the order found, that no box taken covers.
std::vector<const label_layout::candidate*> label_layout::free_spots(
    const std::vector<candidate>& cands, const std::vector<box>& taken) {
  std::vector<const candidate*> f;
  for (const candidate& c : cands) {
    const box grown = inflate(c.wide, gap);
    bool clear = true;
    for (const box& t : taken) {
      if (overlaps(grown, t)) {
        clear = false;
        break;
      }
    }
    if (clear) f.push_back(&c);
  }
  return f;
}

// The spot for label pick among its free spots: the best that leaves every
// other label not yet placed a free spot, else the first that loses the
// fewest.
const label_layout::candidate* label_layout::best_spot(
    const std::vector<std::vector<const candidate*>>& free,
    const std::vector<bool>& placed, std::size_t pick) {
  const std::size_t n = free.size();
  // How many other labels a spot would leave without a free spot, counted
  // until it reaches the fewest lost so far (when there is one), past
  // which the spot cannot win.
  auto lost_by = [&](const candidate* c, const candidate* choice, int fewest) {
    const box grown = inflate(c->wide, gap);
    int lost = 0;
    for (std::size_t h = 0; h < n; ++h) {
      if (placed[h] || h == pick || free[h].empty()) continue;
      bool any = false;
      for (const candidate* o : free[h]) {
        if (!overlaps(grown, o->wide)) {
          any = true;
          break;
        }
      }
      if (!any) ++lost;
      if (choice && lost >= fewest) break;
    }
    return lost;
  };
  // Its free spots are taken best first, the order found breaking ties,
  // and the first that leaves every other label a spot is chosen, else
  // the first that loses the fewest. Mostly the best one is chosen, so it
  // is looked for alone before the rest are ranked.
  const auto later = [](const std::pair<double, const candidate*>& a,
                        const std::pair<double, const candidate*>& b) {
    return a.first > b.first || (a.first == b.first && a.second > b.second);
  };
  const candidate* choice = free[pick].front();
  for (const candidate* c : free[pick]) {
    if (later({choice->score, choice}, {c->score, c})) choice = c;
  }
  int fewest = lost_by(choice, nullptr, 0);
  if (fewest > 0) {
    std::vector<std::pair<double, const candidate*>> rank;
    rank.reserve(free[pick].size());
    for (const candidate* c : free[pick]) rank.push_back({c->score, c});
    std::make_heap(rank.begin(), rank.end(), later);
    // The best is counted already.
    std::pop_heap(rank.begin(), rank.end(), later);
    rank.pop_back();
    while (!rank.empty() && fewest > 0) {
      std::pop_heap(rank.begin(), rank.end(), later);
      const candidate* c = rank.back().second;
      rank.pop_back();
      const int lost = lost_by(c, choice, fewest);
      if (lost < fewest) {
        choice = c;
        fewest = lost;
      }
    }
  }
  return choice;
}

std::vector<label_place> label_layout::place(
    const std::vector<std::vector<int>>& groups, const std::vector<int>& chars,
    double size) {
  const std::size_t n = groups.size();
  std::vector<std::vector<candidate>> cands(n);
  for (std::size_t g = 0; g < n; ++g) {
    cands[g] = near_spots(groups[g], chars[g], size, 2);
  }
  // A label whose spots on the coarse grid are all taken looks again on
  // the fine one, among what is free by then.
  std::vector<bool> fine(n, false);
  std::vector<label_place> out(n);
  std::vector<bool> placed(n, false);
  // The spots were found clear of everything before; what may cover them
  // now is the labels placed since. Each label's free spots, in the order
  // found, are kept from one label placed to the next and thinned by it.
  std::vector<box> taken;
  std::vector<std::vector<const candidate*>> free(n);
  // Around each label's spots, grown by the gap: a label placed outside it
  // takes none of them.
  std::vector<box> span(n);
  auto span_of = [&](std::size_t g) { return spots_span(cands[g]); };
  auto free_of = [&](std::size_t g) { return free_spots(cands[g], taken); };
  for (std::size_t g = 0; g < n; ++g) {
    free[g] = free_of(g);
    span[g] = span_of(g);
  }
  // The label with the fewest free spots first, at the best spot that
  // leaves every other label a spot of its own.
  for (;;) {
    std::size_t pick = n;
    for (std::size_t g = 0; g < n; ++g) {
      if (placed[g]) continue;
      if (free[g].empty() && !fine[g]) {
        cands[g] = near_spots(groups[g], chars[g], size, 1);
        fine[g] = true;
        free[g] = free_of(g);
        span[g] = span_of(g);
      }
      if (free[g].empty()) continue;
      if (pick == n || free[g].size() < free[pick].size()) pick = g;
    }
    if (pick == n) break;
    const candidate* choice = best_spot(free, placed, pick);
    out[pick] = {choice->spot};
    placed[pick] = true;
    obstacles_.push_back(choice->wide);
    taken.push_back(choice->wide);
    const box& t = taken.back();
    for (std::size_t g = 0; g < n; ++g) {
      if (placed[g] || !overlaps(span[g], t)) continue;
      std::erase_if(free[g], [&](const candidate* c) {
        return overlaps(inflate(c->wide, gap), t);
      });
    }
  }
  for (std::size_t g = 0; g < n; ++g) {
    if (placed[g]) continue;
    std::pair<point, point> visible;
    out[g] = leader_spot(groups[g], chars[g], size, visible);
    obstacles_.push_back(text_box(out[g].spot, chars[g], size, em_wide));
    if (out[g].leader) leaders_.push_back(visible);
  }
  return out;
}
