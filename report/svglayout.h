// Where FIT.SVG puts its element labels: each next to its own marker, clear
// of every marker, every other label and every text already on the page,
// and nearer to its own marker than to any other; a label that has no such
// place goes farther out with a leader line back to its marker.
//
// Plain geometry in page units (pixels, y growing downward). A text's box is
// taken from 0.78 em above its baseline to 0.22 em below it, and em_wide per
// character across, a little wider than the characters that the chart's
// font draws, so that a label found clear is clear on the page.
#pragma once

#include <utility>
#include <vector>

struct box {
  double x0, y0, x1, y1;  // x0 <= x1, y0 <= y1
};

struct point {
  double x, y;
};

// True when the boxes share more than an edge.
bool overlaps(const box& a, const box& b);

// The box grown by d on every side.
box inflate(const box& b, double d);

// The distance from (x, y) to the nearest point of the box, 0 inside it.
double distance(const box& b, point p);

// True when the segment from p to q meets the box.
bool segment_hits(const box& b, point p, point q);

enum class anchor { start, middle, end };

// Where a text stands: x by its anchor, y its baseline.
struct text_spot {
  double x, y;
  anchor a;
};

inline constexpr double em_narrow = 0.62;  // characters as a reader takes them
inline constexpr double em_wide = 0.65;    // ... and as they are kept apart

// The box of a text of the given characters and font size at a spot.
box text_box(const text_spot& s, int chars, double size, double em = em_wide);

// A marker covers 16 x 16 units around its centre.
inline constexpr double marker_half = 8;
box marker_box(point c);

// A label without a leader lies within this of its marker's centre.
inline constexpr double label_reach = 14;

// Markers whose centres lie within coincide_within of each other share one
// label. Groups of element indices (0-based) in table order: each group's
// members are all that close to each other, taken in table order.
inline constexpr double coincide_within = 4;
std::vector<std::vector<int>> coincident_groups(const std::vector<point>& c);

struct label_place {
  text_spot spot;
  bool leader = false;
  point from{}, to{};  // the leader line, from the marker's centre to the label
};

class label_layout {
 public:
  // The page and the centres of every marker.
  label_layout(box page, std::vector<point> markers);

  // Something that labels must keep clear of: a text, a legend, an arrow.
  void add_obstacle(const box& b);

  // True when the box lies inside the page, clear of every marker,
  // obstacle, label and leader line placed so far.
  bool is_free(const box& b) const;

  // The labels of the groups (indices into the markers; chars the length of
  // each label) at the given font size, in the order of the groups. Every
  // label placed becomes an obstacle for what follows.
  std::vector<label_place> place(const std::vector<std::vector<int>>& groups,
                                 const std::vector<int>& chars, double size);

 private:
  struct candidate {
    text_spot spot;
    box wide;
    double score;
  };
  std::vector<candidate> near_spots(const std::vector<int>& group, int chars,
                                    double size, int step) const;
  static box spots_span(const std::vector<candidate>& cands);
  static std::vector<const candidate*> free_spots(
      const std::vector<candidate>& cands, const std::vector<box>& taken);
  static const candidate* best_spot(
      const std::vector<std::vector<const candidate*>>& free,
      const std::vector<bool>& placed, std::size_t pick);
  bool clear_of_labels(const box& b) const;
  point first_marker(point p, point q, int& which) const;
  label_place leader_spot(const std::vector<int>& group, int chars, double size,
                          std::pair<point, point>& visible) const;

  box page_;
  std::vector<point> markers_;
  std::vector<box> obstacles_;  // texts and shapes, labels placed included
  std::vector<std::pair<point, point>> leaders_;
};
