#include "plot/pngwrite.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> crc_table = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

// CRC-32 of a chunk's type and data; the compressed picture is small, so a
// byte at a time is enough.
uint32_t crc32(const uint8_t* p, std::size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = crc_table[(c ^ p[i]) & 0xFF] ^ c >> 8;
  return ~c;
}

// Adler-32 of the filtered rows, advanced a run of equal bytes at a time:
// after r bytes of value v, a grows by r v and b by r a + v r (r + 1) / 2.
struct adler32 {
  static constexpr uint64_t mod = 65521;
  uint64_t a = 1, b = 0;
  void run(unsigned v, uint64_t r) {
    const uint64_t rm = r % mod;
    const uint64_t tri = r * (r + 1) / 2 % mod;
    b = (b + rm * a + v * tri) % mod;
    a = (a + v * rm) % mod;
  }
  uint32_t value() const { return uint32_t(b << 16 | a); }
};

// Deflate's symbols as one number each: a literal byte (0 to 255) or a
// repeat of the byte before, 256 + length - 3 for lengths 3 to 258.
using token = uint16_t;
constexpr int max_match = 258;

// The run-length form of the filtered rows. Runs of one byte continue
// across rows, so a stretch of blank rows becomes a few long repeats.
struct run_tokens {
  std::vector<token> out;
  adler32 check;
  int last = -1;         // the byte before, none at the start
  uint64_t pending = 0;  // repeats of it not yet in out

  void add(unsigned v, uint64_t r) {
    check.run(v, r);
    if (int(v) == last) {
      pending += r;
      return;
    }
    flush();
    out.push_back(token(v));
    last = int(v);
    pending = r - 1;
  }

  // Repeats of at most 258, none shorter than 3: the last one short enough
  // to leave 0 or at least 3; what is left under 3 goes as literals.
  void flush() {
    while (pending >= 3) {
      uint64_t m = std::min<uint64_t>(pending, max_match);
      if (pending - m > 0 && pending - m < 3) m = pending - 3;
      out.push_back(token(256 + m - 3));
      pending -= m;
    }
    for (; pending; --pending) out.push_back(token(last));
  }
};

// Adds the runs of n bytes to t, comparing 8 bytes at a time inside a run;
// returns how many runs there were.
std::size_t add_runs(run_tokens& t, const uint8_t* p, std::size_t n) {
  std::size_t runs = 0;
  std::size_t i = 0;
  while (i < n) {
    const uint8_t v = p[i];
    const uint64_t pattern = 0x0101010101010101ull * v;
    std::size_t j = i + 1;
    for (;;) {
      if (j + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + j, 8);
        if (w == pattern) {
          j += 8;
          continue;
        }
      }
      while (j < n && p[j] == v) ++j;
      break;
    }
    t.add(v, j - i);
    ++runs;
    i = j;
  }
  return runs;
}

// One byte of a packed row: 8 / depth indices, the leftmost in the top bits.
template <int depth>
uint8_t pack_byte(const uint8_t* src) {
  unsigned b = 0;
  for (int k = 0; k < 8 / depth; ++k) b = b << depth | src[k];
  return uint8_t(b);
}

// Packs one row of width indices into the bytes PNG stores for a bit depth
// below 8; the last byte is padded with zero bits. Whole blocks of a fixed
// size let the compiler pack many bytes at once.
template <int depth>
void pack_row(const uint8_t* __restrict src, int width,
              uint8_t* __restrict row) {
  constexpr int per_byte = 8 / depth;
  constexpr int block = 16;
  const int whole = width / per_byte;
  int i = 0;
  for (; i + block <= whole; i += block) {
    for (int j = 0; j < block; ++j) {
      row[i + j] = pack_byte<depth>(src + (i + j) * per_byte);
    }
  }
  for (; i < whole; ++i) row[i] = pack_byte<depth>(src + i * per_byte);
  if (const int rest = width - whole * per_byte) {
    unsigned b = 0;
    for (int k = 0; k < rest; ++k) b = b << depth | src[whole * per_byte + k];
    row[whole] = uint8_t(b << depth * (per_byte - rest));
  }
}

const uint8_t* packed_row(const uint8_t* src, int width, int depth,
                          uint8_t* row) {
  switch (depth) {
    case 1:
      pack_row<1>(src, width, row);
      return row;
    case 2:
      pack_row<2>(src, width, row);
      return row;
    case 4:
      pack_row<4>(src, width, row);
      return row;
    default:
      return src;
  }
}

// The filtered rows as tokens. A row the same as the one above is filtered
// "Up", which makes every byte zero, without being packed or read again; a
// row of zero bytes after a row of zero bytes stays unfiltered, so that the
// run of zeros goes on. Other rows are left unfiltered: their runs are
// already long.
run_tokens filtered_runs(const uint8_t* pixels, int width, int height,
                         int depth, const uint8_t* drawn_rows) {
  constexpr unsigned none = 0, up = 2;
  const std::size_t w = std::size_t(width);
  const std::size_t stride = (w * std::size_t(depth) + 7) / 8;
  std::vector<uint8_t> row(stride);
  // Rows not drawn on are read from here instead: two of them in a row are
  // the same without a look.
  const std::vector<uint8_t> blank(drawn_rows ? w : 0, 0);
  auto drawn = [&](int y) { return !drawn_rows || drawn_rows[y]; };
  run_tokens t;
  bool zero_row = false;  // the row above was written as zeros only
  const uint8_t* above = nullptr;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = drawn(y) ? pixels + std::size_t(y) * w : blank.data();
    const bool same =
        y > 0 && (src == above || std::memcmp(src, above, w) == 0);
    above = src;
    if (same) {
      if (zero_row) {
        t.add(none, stride + 1);
      } else {
        t.add(up, 1);
        t.add(0, stride);
      }
      continue;
    }
    const uint8_t* p = packed_row(src, width, depth, row.data());
    t.add(none, 1);
    zero_row = add_runs(t, p, stride) == 1 && p[0] == 0;
  }
  t.flush();
  return t;
}

// Deflate's length symbols: the first length of each and its extra bits.
constexpr int length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The length symbol (0 to 28, for 257 to 285) of each length 3 to 258.
constexpr std::array<uint8_t, 256> length_symbol = [] {
  std::array<uint8_t, 256> t{};
  int s = 0;
  for (int len = 3; len <= max_match; ++len) {
    while (s < 28 && length_base[s + 1] <= len) ++s;
    t[std::size_t(len - 3)] = uint8_t(s);
  }
  return t;
}();

// Huffman code lengths of at most limit bits for the counts (0 for an
// unused symbol); at least two symbols are used. Counts are halved, the
// used ones kept above zero, until the longest code fits.
std::vector<uint8_t> code_lengths(std::vector<uint32_t> count, int limit) {
  const std::size_t n = count.size();
  std::vector<uint8_t> len(n, 0);
  for (;;) {
    std::vector<int> sym;
    for (std::size_t i = 0; i < n; ++i) {
      if (count[i]) sym.push_back(int(i));
    }
    std::stable_sort(sym.begin(), sym.end(),
                     [&](int a, int b) { return count[a] < count[b]; });
    // Leaves in rising order, then the joined nodes, made in rising order
    // too: two queues give the two lightest at each step.
    const std::size_t m = sym.size();
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<std::size_t> parent(2 * m - 1, 0);
    for (std::size_t k = 0; k < m; ++k) weight[k] = count[sym[k]];
    std::size_t leaf = 0, inner = m;
    for (std::size_t next = m; next < 2 * m - 1; ++next) {
      std::size_t pick[2];
      for (std::size_t& p : pick) {
        p = leaf < m && (inner >= next || weight[leaf] <= weight[inner])
                ? leaf++
                : inner++;
      }
      weight[next] = weight[pick[0]] + weight[pick[1]];
      parent[pick[0]] = parent[pick[1]] = next;
    }
    std::vector<int> depth(2 * m - 1, 0);
    int longest = 0;
    for (std::size_t k = 2 * m - 1; k-- > 0;) {
      if (k != 2 * m - 2) depth[k] = depth[parent[k]] + 1;
      if (k < m) longest = std::max(longest, depth[k]);
    }
    if (longest <= limit) {
      for (std::size_t k = 0; k < m; ++k)
        len[std::size_t(sym[k])] = uint8_t(depth[k]);
      return len;
    }
    for (uint32_t& c : count) c = c ? (c + 1) / 2 : 0;
  }
}

// The canonical codes for the lengths, bit-reversed, as deflate writes
// them from the lowest bit.
std::vector<uint16_t> canonical_codes(const std::vector<uint8_t>& len) {
  int per_length[16] = {};
  for (uint8_t l : len) ++per_length[l];
  per_length[0] = 0;
  int next[16] = {};
  for (int bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint16_t> codes(len.size(), 0);
  for (std::size_t i = 0; i < len.size(); ++i) {
    if (!len[i]) continue;
    unsigned c = unsigned(next[len[i]]++), r = 0;
    for (int k = 0; k < len[i]; ++k, c >>= 1) r = r << 1 | (c & 1);
    codes[i] = uint16_t(r);
  }
  return codes;
}

// Bits into bytes, lowest bit first.
struct bit_writer {
  std::vector<uint8_t>& out;
  uint64_t acc = 0;
  int n = 0;
  void put(uint32_t v, int k) {
    acc |= uint64_t(v) << n;
    n += k;
    while (n >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  void finish() {
    if (n > 0) out.push_back(uint8_t(acc));
    acc = 0;
    n = 0;
  }
};

// One code length symbol (0 to 18) with its extra bits.
struct length_code {
  uint8_t symbol, extra, value;
};

// The code lengths of both trees in deflate's own run-length form: 16
// repeats the length before 3 to 6 times, 17 and 18 give 3 to 10 and 11
// to 138 zeros.
std::vector<length_code> length_codes(const std::vector<uint8_t>& lens) {
  std::vector<length_code> out;
  for (std::size_t i = 0; i < lens.size();) {
    const uint8_t l = lens[i];
    std::size_t run = 1;
    while (i + run < lens.size() && lens[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      for (; run >= 11;) {
        const std::size_t k = std::min<std::size_t>(run, 138);
        out.push_back({18, 7, uint8_t(k - 11)});
        run -= k;
      }
      if (run >= 3) {
        out.push_back({17, 3, uint8_t(run - 3)});
        run = 0;
      }
    } else {
      out.push_back({l, 0, 0});
      --run;
      for (; run >= 3;) {
        const std::size_t k = std::min<std::size_t>(run, 6);
        out.push_back({16, 2, uint8_t(k - 3)});
        run -= k;
      }
    }
    for (; run; --run) out.push_back({l, 0, 0});
  }
  return out;
}

// The tokens as one deflate block with Huffman codes made for them; every
// repeat is at distance 1.
void deflate_block(const std::vector<token>& tokens,
                   std::vector<uint8_t>& out) {
  std::vector<uint32_t> lit_count(286, 0);
  for (token t : tokens) {
    ++lit_count[t < 256 ? t : 257 + length_symbol[t - 256]];
  }
  lit_count[256] = 1;
  const std::vector<uint8_t> lit_len = code_lengths(lit_count, 15);
  const std::vector<uint16_t> lit_code = canonical_codes(lit_len);
  // Two distance codes of one bit, a complete code every decoder takes;
  // only the first (distance 1) is used.
  const std::vector<uint8_t> dist_len = {1, 1};
  std::size_t hlit = 286;
  while (hlit > 257 && lit_len[hlit - 1] == 0) --hlit;

  std::vector<uint8_t> lens(lit_len.begin(), lit_len.begin() + long(hlit));
  lens.insert(lens.end(), dist_len.begin(), dist_len.end());
  const std::vector<length_code> lcodes = length_codes(lens);
  std::vector<uint32_t> cl_count(19, 0);
  for (const length_code& c : lcodes) ++cl_count[c.symbol];
  // The code for the code lengths must be complete: give it two symbols.
  if (std::count_if(cl_count.begin(), cl_count.end(),
                    [](uint32_t c) { return c != 0; }) < 2) {
    ++cl_count[cl_count[0] ? 1 : 0];
  }
  const std::vector<uint8_t> cl_len = code_lengths(cl_count, 7);
  const std::vector<uint16_t> cl_code = canonical_codes(cl_len);
  static constexpr uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
  int hclen = 19;
  while (hclen > 4 && cl_len[order[hclen - 1]] == 0) --hclen;

  bit_writer bw{out};
  bw.put(1, 1);  // the last block
  bw.put(2, 2);  // with its own codes
  bw.put(uint32_t(hlit - 257), 5);
  bw.put(uint32_t(dist_len.size() - 1), 5);
  bw.put(uint32_t(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i) bw.put(cl_len[order[i]], 3);
  for (const length_code& c : lcodes) {
    bw.put(cl_code[c.symbol], cl_len[c.symbol]);
    if (c.extra) bw.put(c.value, c.extra);
  }
  const uint32_t dist_bits = dist_len[0];
  for (token t : tokens) {
    if (t < 256) {
      bw.put(lit_code[t], lit_len[t]);
      continue;
    }
    const int len = t - 256 + 3;
    const int s = length_symbol[std::size_t(len - 3)];
    bw.put(lit_code[257 + std::size_t(s)], lit_len[257 + std::size_t(s)]);
    if (length_extra[s])
      bw.put(uint32_t(len - length_base[s]), length_extra[s]);
    bw.put(0, int(dist_bits));
  }
  bw.put(lit_code[256], lit_len[256]);
  bw.finish();
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data,
               std::size_t n) {
  put_u32(out, uint32_t(n));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  put_u32(out, crc32(out.data() + start, n + 4));
}

}  // namespace

std::vector<uint8_t> png_file_bytes(const uint8_t* pixels, int width,
                                    int height, const uint8_t (*palette)[3],
                                    int colours, int depth,
                                    const uint8_t* drawn_rows) {
  const run_tokens runs =
      filtered_runs(pixels, width, height, depth, drawn_rows);
  std::vector<uint8_t> z = {0x78, 0x01};  // deflate, 32 KiB window
  deflate_block(runs.out, z);
  put_u32(z, runs.check.value());

  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13];
  for (int k = 0; k < 4; ++k) {
    header[k] = uint8_t(uint32_t(width) >> (24 - 8 * k));
    header[4 + k] = uint8_t(uint32_t(height) >> (24 - 8 * k));
  }
  header[8] = uint8_t(depth);
  header[9] = 3;  // indexed colour
  header[10] = header[11] = header[12] = 0;
  put_chunk(file, "IHDR", header, sizeof header);
  put_chunk(file, "PLTE", &palette[0][0], std::size_t(colours) * 3);
  // Chunks of at most 1 MiB, far below the format's limit.
  constexpr std::size_t piece = std::size_t(1) << 20;
  for (std::size_t at = 0; at < z.size(); at += piece) {
    put_chunk(file, "IDAT", z.data() + at, std::min(piece, z.size() - at));
  }
  put_chunk(file, "IEND", nullptr, 0);
  return file;
}
