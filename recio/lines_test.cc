#include "recio/lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/reference/fields.h"
#include "tests/reference/seeds.h"

namespace {

// Splits text into the lines a reader takes, with "<end>" for the end;
// feeds the source in pieces of at most `piece` bytes.
std::vector<std::string> take_all(const std::string& text, bool console,
                                  std::size_t piece = 7,
                                  std::size_t most = 10) {
  std::size_t pos = 0;
  line_reader r([&](char* buf, std::size_t size) -> ssize_t {
    std::size_t n = std::min({size, piece, text.size() - pos});
    std::memcpy(buf, text.data() + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  });
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < most; ++i) {
    if (r.next(line, console) != line_reader::got::line) {
      out.push_back("<end>");
      break;
    }
    out.push_back(line);
  }
  return out;
}

using lines = std::vector<std::string>;

TEST(LineReader, TakesLinesAsWritten) {
  struct {
    std::string text;
    lines file;     // as a file
    lines console;  // as the keyboard
  } cases[] = {
      {"", {"<end>"}, {"<end>"}},
      {"a\nb\n", {"a", "b", "<end>"}, {"a", "b", "<end>"}},
      {"a\r\nb", {"a", "b", "<end>"}, {"a", "b", "<end>"}},
      {"\n\n", {"", "", "<end>"}, {"", "", "<end>"}},
      // A CR anywhere but before the LF is an ordinary character.
      {"a\rb\r\r\nc\r", {"a\rb\r", "c\r", "<end>"}, {"a\rb\r", "c\r", "<end>"}},
      // Ctrl-Z ends a file after the characters before it; at the keyboard
      // the line holding it is already the end.
      {"x\nab\x1a"
       "cd\ny\n",
       {"x", "ab", "<end>"},
       {"x", "<end>"}},
      {"x\n\x1a"
       "y\n",
       {"x", "<end>"},
       {"x", "<end>"}},
      {std::string("a\0b\n", 4),
       {std::string("a\0b", 3), "<end>"},
       {std::string("a\0b", 3), "<end>"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(take_all(c.text, false), c.file) << c.text;
    EXPECT_EQ(take_all(c.text, true), c.console) << c.text;
  }
}

TEST(LineReader, KeepsTheFirst1024Characters) {
  std::string longline(5000, 'x');
  longline[1023] = 'y';
  longline[1024] = 'z';
  auto got = take_all(longline + "\r\nnext\n", false, 100);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], longline.substr(0, 1024));
  EXPECT_EQ(got[1], "next");

  // A CR that stands right before the LF is dropped before the cut.
  std::string edge(1024, 'q');
  EXPECT_EQ(take_all(edge + "\r\n", false)[0], edge);
  EXPECT_EQ(take_all(edge + "\r", false)[0], edge);
}

TEST(LineReader, ReportsAFailingSource) {
  line_reader r([](char*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  });
  std::string line;
  EXPECT_EQ(r.next(line, false), line_reader::got::failure);
  EXPECT_EQ(errno, EIO);
}

TEST(LineReader, ReadyOnlyWhenAWholeLineIsBuffered) {
  std::string text = "ab";
  std::size_t pos = 0;
  line_reader r([&](char* buf, std::size_t size) -> ssize_t {
    std::size_t n = std::min(size, text.size() - pos);
    std::memcpy(buf, text.data() + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  });
  EXPECT_FALSE(r.ready());
  r.fill();
  EXPECT_FALSE(r.ready());
  text += "\n";
  r.fill();
  EXPECT_TRUE(r.ready());
}

// The reader against the plain restatement in tests/reference/fields.h on
// the fuzz seeds (after their control byte), as a file and as the keyboard,
// fed 1, 7 and 4096 bytes at a time.
TEST(LineReader, MatchesTheReferenceOnTheSeeds) {
  const auto seeds = ref::fuzz_seeds("lines");
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, seed] : seeds) {
    const std::string data = seed.substr(1);
    for (bool console : {false, true}) {
      for (std::size_t piece : {1, 7, 4096}) {
        SCOPED_TRACE(name + (console ? " as the keyboard, " : " as a file, ") +
                     std::to_string(piece));
        lines want = ref::split_lines(data, console, false).lines;
        want.push_back("<end>");
        EXPECT_EQ(take_all(data, console, piece, want.size()), want);
      }
    }
  }
}

// Whether text stands after a Ctrl-Z is decided at the first byte behind it
// that is not a blank, CR, LF or another Ctrl-Z, and never more than
// look_ahead bytes behind it are read, however long the tail: the source
// counts the bytes it hands out.
TEST(LineReader, LooksAheadOfACtrlZOnlyAsFarAsItMust) {
  const std::size_t bound = line_reader::look_ahead;
  const std::string head = " 1\n\x1a";
  struct {
    const char* what;
    std::string tail;  // the tail's first bytes
    char fill;         // every later byte of the tail
    uint64_t length;   // the tail's length in all (past 4 GiB too)
    bool text;
    std::size_t most_read;  // bytes of the tail read at most
  } cases[] = {
      {"nothing behind it", "", ' ', 0, false, 0},
      {"blank lines and more Ctrl-Z", "  \r\n \n\x1a\x1a", ' ', 8, false, 8},
      {"a line behind it", "\r\n 2     6.000", ' ', 15, true, 16384},
      {"a tab", "\r\n\t\r\n", ' ', 5, true, 16384},
      {"4 GiB of NUL", "", '\0', uint64_t(4) << 30, true, 16384},
      {"1 GiB of blanks", "", ' ', uint64_t(1) << 30, false, bound},
      {"text on the last byte looked at", std::string(bound - 1, ' ') + "x",
       ' ', bound, true, bound},
      {"text just past it", std::string(bound, ' ') + "x", ' ', bound + 1,
       false, bound},
  };
  for (const auto& c : cases) {
    const uint64_t total = head.size() + c.length;
    uint64_t pos = 0;
    line_reader r([&](char* buf, std::size_t size) -> ssize_t {
      const std::size_t n = std::size_t(std::min<uint64_t>(size, total - pos));
      for (std::size_t i = 0; i < n; ++i, ++pos) {
        const uint64_t t = pos - std::min<uint64_t>(pos, head.size());
        buf[i] = pos < head.size()   ? head[pos]
                 : t < c.tail.size() ? c.tail[t]
                                     : c.fill;
      }
      return static_cast<ssize_t>(n);
    });
    std::string line;
    ASSERT_EQ(r.next(line, false), line_reader::got::line) << c.what;
    ASSERT_EQ(r.next(line, false), line_reader::got::end) << c.what;
    EXPECT_EQ(r.ctrl_z_line(), 2) << c.what;
    EXPECT_EQ(r.text_after_ctrl_z(), c.text) << c.what;
    EXPECT_LE(pos - head.size(), c.most_read) << c.what;
  }
}

TEST(LineReader, PassesOverALongLineAsItArrives) {
  // The chart's wait: fill() and ready() in turn, one piece at a time. The
  // line, the longest there may be, is far longer than anything the reader
  // may keep.
  const std::size_t length = line_reader::longest_line;
  std::size_t sent = 0;
  int reads = 0;
  line_reader r([&](char* buf, std::size_t size) -> ssize_t {
    ++reads;
    if (sent == length) {
      buf[0] = '\n';
      ++sent;
      return 1;
    }
    std::size_t n = std::min(size, length - sent);
    for (std::size_t i = 0; i < n; ++i) buf[i] = char('a' + (sent + i) % 26);
    sent += n;
    return static_cast<ssize_t>(n);
  });
  while (!r.ready()) r.fill();
  EXPECT_EQ(sent, length + 1);
  // A line already there is not read past.
  const int before = reads;
  r.fill();
  EXPECT_EQ(reads, before);
  std::string line;
  ASSERT_EQ(r.next(line, true), line_reader::got::line);
  ASSERT_EQ(line.size(), record_len);
  for (std::size_t i = 0; i < record_len; ++i) {
    ASSERT_EQ(line[i], char('a' + i % 26)) << i;
  }
}

// A line that has not ended after longest_line characters ends the stream
// there, at the keyboard as its end and in a file after the line's first
// characters; nothing past the limit's chunk is read, so an endless source
// (/dev/zero) or a huge file ends at once.
TEST(LineReader, EndsTheStreamAtALineLongerThanTheLimit) {
  const std::size_t limit = line_reader::longest_line;
  struct {
    const char* name;
    std::size_t length;  // of the second line; 0: endless
    char fill;
    bool cut;
  } cases[] = {
      {"the longest line", limit, 'x', false},
      {"one more", limit + 1, 'x', true},
      {"endless NULs", 0, '\0', true},
      {"endless blanks", 0, ' ', true},
  };
  for (const auto& c : cases) {
    for (bool console : {false, true}) {
      for (bool waiting : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (console ? ", keyboard" : ", file") +
                     (waiting ? ", at the chart's wait" : ""));
        const std::string first = "first\r\n";
        const std::string tail = "\nthird\n";
        std::size_t sent = 0;
        line_reader r([&](char* buf, std::size_t size) -> ssize_t {
          std::size_t n = 0;
          for (; n < size; ++n, ++sent) {
            const std::size_t at = sent;
            if (at < first.size()) {
              buf[n] = first[at];
            } else if (c.length == 0 || at < first.size() + c.length) {
              buf[n] = c.fill;
            } else if (at < first.size() + c.length + tail.size()) {
              buf[n] = tail[at - first.size() - c.length];
            } else {
              break;
            }
          }
          return static_cast<ssize_t>(n);
        });
        std::string line;
        ASSERT_EQ(r.next(line, console), line_reader::got::line);
        EXPECT_EQ(line, "first");
        if (waiting) {
          while (!r.ready()) r.fill();
        }
        if (c.cut && console) {
          EXPECT_EQ(r.next(line, console), line_reader::got::end);
        } else {
          ASSERT_EQ(r.next(line, console), line_reader::got::line);
          EXPECT_EQ(line, std::string(record_len, c.fill));
        }
        EXPECT_EQ(r.cut_line(), c.cut && !console ? 2 : 0);
        if (c.cut) {
          EXPECT_EQ(r.next(line, console), line_reader::got::end);
          EXPECT_LE(sent, first.size() + limit + 1 + 16384);
        } else {
          ASSERT_EQ(r.next(line, console), line_reader::got::line);
          EXPECT_EQ(line, "third");
        }
      }
    }
  }
}

}  // namespace
