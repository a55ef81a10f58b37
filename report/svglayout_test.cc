#include "report/svglayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double size = 11;
const box page{1, 1, 899, 639};

TEST(SvgLayout, Geometry) {
  const box b{10, 10, 20, 20};
  EXPECT_TRUE(overlaps(b, {19, 19, 30, 30}));
  EXPECT_FALSE(overlaps(b, {20, 10, 30, 20}));  // an edge in common
  EXPECT_DOUBLE_EQ(distance(b, {15, 15}), 0);
  EXPECT_DOUBLE_EQ(distance(b, {23, 24}), 5);
  EXPECT_TRUE(segment_hits(b, {0, 0}, {30, 30}));
  EXPECT_TRUE(segment_hits(b, {15, 0}, {15, 10}));  // ends on the edge
  EXPECT_FALSE(segment_hits(b, {0, 0}, {9, 30}));
  EXPECT_FALSE(segment_hits(b, {0, 25}, {25, 21}));
  const box t = text_box({100, 50, anchor::end}, 3, 10, 0.62);
  EXPECT_DOUBLE_EQ(t.x0, 100 - 18.6);
  EXPECT_DOUBLE_EQ(t.x1, 100);
  EXPECT_DOUBLE_EQ(t.y0, 50 - 7.8);
  EXPECT_DOUBLE_EQ(t.y1, 50 + 2.2);
}

// Markers share a label only when every two of them lie within 4 units;
// in a chain the earlier ones in the table go together.
TEST(SvgLayout, CoincidentGroups) {
  using groups = std::vector<std::vector<int>>;
  EXPECT_EQ(coincident_groups({{0, 0}, {3, 0}, {6, 0}}), (groups{{0, 1}, {2}}));
  EXPECT_EQ(coincident_groups({{5, 5}, {50, 5}, {5, 5}, {52.5, 7.5}}),
            (groups{{0, 2}, {1, 3}}));  // 2.5 * sqrt 2 < 4
  EXPECT_EQ(coincident_groups({{0, 0}, {4.01, 0}}), (groups{{0}, {1}}));
  EXPECT_EQ(coincident_groups({}), groups{});
}

struct placed {
  std::vector<label_place> at;
  std::vector<box> boxes;
};

placed place_all(const std::vector<point>& markers,
                 const std::vector<box>& obstacles = {}) {
  label_layout layout(page, markers);
  for (const box& o : obstacles) layout.add_obstacle(o);
  std::vector<std::vector<int>> groups;
  std::vector<int> chars;
  for (int i = 0; i < int(markers.size()); ++i) {
    groups.push_back({i});
    chars.push_back(1);
  }
  placed p{layout.place(groups, chars, size), {}};
  for (const label_place& l : p.at) {
    p.boxes.push_back(text_box(l.spot, 1, size, em_narrow));
  }
  return p;
}

// Every label: clear of every marker, every other label and the obstacles;
// without a leader within reach of its own marker and nearer to it than to
// any other.
void expect_sound(const char* what, const std::vector<point>& m,
                  const placed& p, const std::vector<box>& obstacles = {}) {
  for (std::size_t i = 0; i < m.size(); ++i) {
    const box b = p.boxes[i];
    for (std::size_t j = 0; j < m.size(); ++j) {
      EXPECT_FALSE(overlaps(b, marker_box(m[j])))
          << what << " " << i << " " << j;
      if (j != i) {
        EXPECT_FALSE(overlaps(b, p.boxes[j])) << what << " " << i << " " << j;
      }
      if (j != i && !p.at[i].leader) {
        EXPECT_LT(distance(b, m[i]), distance(b, m[j])) << what << " " << i;
      }
    }
    for (const box& o : obstacles) EXPECT_FALSE(overlaps(b, o)) << what << i;
    EXPECT_TRUE(b.x0 >= page.x0 && b.x1 <= page.x1 && b.y0 >= page.y0 &&
                b.y1 <= page.y1)
        << what << " " << i;
    if (!p.at[i].leader) {
      EXPECT_LE(distance(b, m[i]), label_reach) << what << " " << i;
    }
  }
}

TEST(SvgLayout, LabelsNextToTheirMarkers) {
  struct {
    const char* what;
    std::vector<point> markers;
  } cases[] = {
      {"alone", {{400, 300}}},
      {"in a row 10 apart",
       {{400, 300},
        {410, 300},
        {420, 300},
        {430, 300},
        {440, 300},
        {450, 300},
        {460, 300},
        {470, 300},
        {480, 300}}},
      {"in a column 15 apart",
       {{400, 300}, {400, 315}, {400, 330}, {400, 345}, {400, 360}}},
      {"in the page's corner", {{10, 10}, {889, 629}}},
      {"a diagonal 8 apart", {{400, 300}, {408, 308}, {416, 316}, {424, 324}}},
  };
  for (const auto& c : cases) {
    const placed p = place_all(c.markers);
    expect_sound(c.what, c.markers, p);
    for (const label_place& l : p.at) EXPECT_FALSE(l.leader) << c.what;
  }
  // A lone marker's label reads to its right.
  const placed one = place_all({{400, 300}});
  EXPECT_EQ(one.at[0].spot.a, anchor::start);
  EXPECT_GT(one.boxes[0].x0, 408);
}

TEST(SvgLayout, ObstaclesAreKeptClear) {
  const std::vector<point> m{{400, 300}};
  const std::vector<box> walls{{405, 280, 430, 320}, {370, 270, 430, 291}};
  const placed p = place_all(m, walls);
  expect_sound("walls", m, p, walls);
  EXPECT_FALSE(p.at[0].leader);
  EXPECT_LT(p.boxes[0].x1, 400);  // left or below, the free sides
}

// Four markers in a row 10 apart above a wall: the label placed first
// would, at its best spot, take the last free spot of another; it goes to
// its next best instead, and every label keeps a spot beside its marker.
TEST(SvgLayout, BestSpotGivenUpWhereItLeavesAnotherNone) {
  const std::vector<point> m{{380, 299}, {390, 300}, {400, 300}, {410, 299}};
  const std::vector<box> wall{{380, 310, 420, 320}};
  const placed p = place_all(m, wall);
  expect_sound("row above a wall", m, p, wall);
  for (const label_place& l : p.at) EXPECT_FALSE(l.leader);
}

// A marker ringed by others has no spot nearer to it than to them: its
// label goes out with a slanted leader line from its centre, which meets its
// own marker before any other.
TEST(SvgLayout, LeaderWhereNoSpotIsFree) {
  std::vector<point> m{{400, 300}};
  for (int dx : {-13, 0, 13})
    for (int dy : {-13, 0, 13})
      if (dx || dy) m.push_back({400.0 + dx, 300.0 + dy});
  const placed p = place_all(m);
  expect_sound("ring", m, p);
  ASSERT_TRUE(p.at[0].leader);
  const label_place& l = p.at[0];
  EXPECT_EQ(l.from.x, 400);
  EXPECT_EQ(l.from.y, 300);
  EXPECT_GT(distance(p.boxes[0], m[0]), label_reach);
  EXPECT_LE(distance(p.boxes[0], l.to), 4);
  const double dx = std::fabs(l.to.x - l.from.x),
               dy = std::fabs(l.to.y - l.from.y);
  EXPECT_GE(dy, 0.27 * dx);  // not level, so not a minus sign
  for (std::size_t i = 1; i < m.size(); ++i) {
    EXPECT_FALSE(p.at[i].leader) << i;
    EXPECT_FALSE(segment_hits(p.boxes[i], l.from, l.to)) << i;
  }
}

}  // namespace
