// Draws the maker's logo and writes it as a PNG picture inside a C++ source
// file, at build time:
//
//   draw_logo <logo_png.cpp> [<logo.png>]
//
// The picture is 297 by 105 pixels: a dark red plate with a white "V" on
// the left, the name "VARLO" beside it, a thin rule and "WEBSERVER" below.
// Every shape is drawn here from its geometry (letters from a 5 by 7 grid),
// with four by four samples per pixel for smooth edges; the PNG file is
// written by this program too (zlib stream with fixed Huffman codes), so
// the build needs nothing but the compiler.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 297;
constexpr int kHeight = 105;
constexpr int kSamples = 4;  // per side of a pixel

struct Rgb {
  double r, g, b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kPlateRed{122, 20, 20};
constexpr Rgb kInk{43, 43, 43};
constexpr Rgb kAccentRed{165, 28, 28};
constexpr Rgb kRuleGray{190, 190, 190};

struct Shape {
  std::function<bool(double x, double y)> covers;
  Rgb color;
};

bool InDisc(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// True when (x, y) lies within `half_width` of the segment a-b.
bool NearSegment(double x, double y, double ax, double ay, double bx,
                 double by, double half_width) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  t = std::fmax(0.0, std::fmin(1.0, t));
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return px * px + py * py <= half_width * half_width;
}

// Capital letters on a 5 by 7 grid, one text row per grid row.
using Glyph = std::array<const char*, 7>;

const Glyph* GlyphOf(char c) {
  static const Glyph kV{"10001", "10001", "10001", "10001", "10001", "01010",
                        "00100"};
  static const Glyph kA{"01110", "10001", "10001", "11111", "10001", "10001",
                        "10001"};
  static const Glyph kR{"11110", "10001", "10001", "11110", "10100", "10010",
                        "10001"};
  static const Glyph kL{"10000", "10000", "10000", "10000", "10000", "10000",
                        "11111"};
  static const Glyph kO{"01110", "10001", "10001", "10001", "10001", "10001",
                        "01110"};
  static const Glyph kW{"10001", "10001", "10001", "10101", "10101", "10101",
                        "01010"};
  static const Glyph kE{"11111", "10000", "10000", "11110", "10000", "10000",
                        "11111"};
  static const Glyph kB{"11110", "10001", "10001", "11110", "10001", "10001",
                        "11110"};
  static const Glyph kS{"01111", "10000", "10000", "01110", "00001", "00001",
                        "11110"};
  switch (c) {
    case 'V': return &kV;
    case 'A': return &kA;
    case 'R': return &kR;
    case 'L': return &kL;
    case 'O': return &kO;
    case 'W': return &kW;
    case 'E': return &kE;
    case 'B': return &kB;
    case 'S': return &kS;
    default: return nullptr;
  }
}

// A word whose grid cells are `cell` wide, starting at (left, top), with
// `gap` between letters. Cells are rounded squares, slightly overlapping
// their neighbours so that strokes join.
Shape Word(std::string word, double left, double top, double cell, double gap,
           Rgb color) {
  return {[=](double x, double y) {
            const double advance = 5 * cell + gap;
            const int index = static_cast<int>(std::floor((x - left) / advance));
            if (x < left || index < 0 || index >= static_cast<int>(word.size()))
              return false;
            const Glyph* glyph = GlyphOf(word[index]);
            if (glyph == nullptr) return false;
            const double gx = (x - left - index * advance) / cell;
            const double gy = (y - top) / cell;
            if (gx < 0 || gy < 0 || gx >= 5 || gy >= 7) return false;
            const int col = static_cast<int>(gx), row = static_cast<int>(gy);
            if ((*glyph)[row][col] != '1') return false;
            // Round the outer corners of each cell a little.
            const double fx = gx - col - 0.5, fy = gy - row - 0.5;
            const double r = 0.18;
            const double ex = std::fmax(std::fabs(fx) - (0.5 - r), 0.0);
            const double ey = std::fmax(std::fabs(fy) - (0.5 - r), 0.0);
            const bool joins_x =
                (fx < 0 && col > 0 && (*glyph)[row][col - 1] == '1') ||
                (fx > 0 && col < 4 && (*glyph)[row][col + 1] == '1');
            const bool joins_y =
                (fy < 0 && row > 0 && (*glyph)[row - 1][col] == '1') ||
                (fy > 0 && row < 6 && (*glyph)[row + 1][col] == '1');
            if (joins_x || joins_y) return true;
            return ex * ex + ey * ey <= r * r;
          },
          color};
}

std::vector<Shape> Drawing() {
  const double cx = 52.5, cy = 52.5;
  std::vector<Shape> shapes;
  shapes.push_back({[](double, double) { return true; }, kWhite});
  shapes.push_back(
      {[=](double x, double y) { return InDisc(x, y, cx, cy, 46); }, kPlateRed});
  // The plate's rim.
  shapes.push_back({[=](double x, double y) {
                      return InDisc(x, y, cx, cy, 35) &&
                             !InDisc(x, y, cx, cy, 31);
                    },
                    kWhite});
  // The "V" on the plate.
  shapes.push_back({[=](double x, double y) {
                      return NearSegment(x, y, cx - 14, cy - 14, cx, cy + 15,
                                         4.2) ||
                             NearSegment(x, y, cx + 14, cy - 14, cx, cy + 15,
                                         4.2);
                    },
                    kWhite});
  shapes.push_back(Word("VARLO", 110, 13, 6, 6, kInk));
  shapes.push_back({[](double x, double y) {
                      return x >= 110 && x < 284 && y >= 61 && y < 62.5;
                    },
                    kRuleGray});
  // "WEBSERVER" spans the width of the name above it.
  const double small = 3;
  const double gap = (174 - 9 * 5 * small) / 8;
  shapes.push_back(Word("WEBSERVER", 110, 69, small, gap, kAccentRed));
  return shapes;
}

std::vector<std::uint8_t> Render() {
  const std::vector<Shape> shapes = Drawing();
  std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      Rgb sum{0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          Rgb c = kWhite;
          for (const Shape& s : shapes)
            if (s.covers(x, y)) c = s.color;
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
        }
      }
      const double n = kSamples * kSamples;
      std::uint8_t* out = &rgb[(py * kWidth + px) * 3];
      out[0] = static_cast<std::uint8_t>(std::lround(sum.r / n));
      out[1] = static_cast<std::uint8_t>(std::lround(sum.g / n));
      out[2] = static_cast<std::uint8_t>(std::lround(sum.b / n));
    }
  }
  return rgb;
}

// --- PNG writing ----------------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n,
                    std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 255] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

class BitWriter {
 public:
  // Appends the low `count` bits of `value`, least significant first.
  void Bits(std::uint32_t value, int count) {
    acc_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(acc_ & 255));
      acc_ >>= 8;
      filled_ -= 8;
    }
  }
  // Appends a Huffman code, which goes most significant bit first.
  void Code(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
    Bits(reversed, length);
  }
  std::vector<std::uint8_t> Finish() {
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ & 255));
    acc_ = 0;
    filled_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
  std::uint64_t acc_ = 0;
  int filled_ = 0;
};

// The fixed literal/length code of deflate.
void Symbol(BitWriter& w, int symbol) {
  if (symbol <= 143) w.Code(0x30 + symbol, 8);
  else if (symbol <= 255) w.Code(0x190 + symbol - 144, 9);
  else if (symbol <= 279) w.Code(symbol - 256, 7);
  else w.Code(0xC0 + symbol - 280, 8);
}

constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,
                                          11, 13, 15, 17,  19,  23,  27,  31,
                                          35, 43, 51, 59,  67,  83,  99,  115,
                                          131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                           1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                           4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,   97,   129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                             4, 4, 5, 5, 6, 6, 7,  7,  8,  8,
                                             9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Match(BitWriter& w, int length, int distance) {
  int i = 28;
  while (kLengthBase[i] > length) --i;
  Symbol(w, 257 + i);
  w.Bits(length - kLengthBase[i], kLengthExtra[i]);
  int j = 29;
  while (kDistanceBase[j] > distance) --j;
  w.Code(j, 5);
  w.Bits(distance - kDistanceBase[j], kDistanceExtra[j]);
}

// A zlib stream of one deflate block with the fixed codes; matches are found
// greedily through chains of earlier positions with the same three bytes.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& data) {
  constexpr int kWindow = 32768, kMaxMatch = 258, kChain = 256;
  constexpr int kHashSize = 1 << 15;
  std::vector<int> head(kHashSize, -1), prev(data.size(), -1);
  auto hash = [&](std::size_t i) {
    return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (kHashSize - 1);
  };
  auto insert = [&](std::size_t i) {
    if (i + 2 >= data.size()) return;
    const int h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<int>(i);
  };
  BitWriter w;
  w.Bits(1, 1);  // the last block
  w.Bits(1, 2);  // fixed codes
  std::size_t i = 0;
  while (i < data.size()) {
    int best = 0, best_distance = 0;
    if (i + 2 < data.size()) {
      int candidate = head[hash(i)];
      for (int steps = 0; candidate >= 0 && steps < kChain; ++steps) {
        const int distance = static_cast<int>(i) - candidate;
        if (distance > kWindow) break;
        int length = 0;
        while (length < kMaxMatch && i + length < data.size() &&
               data[candidate + length] == data[i + length])
          ++length;
        if (length > best) {
          best = length;
          best_distance = distance;
        }
        candidate = prev[candidate];
      }
    }
    if (best >= 3) {
      Match(w, best, best_distance);
      for (int k = 0; k < best; ++k) insert(i + k);
      i += best;
    } else {
      Symbol(w, data[i]);
      insert(i);
      ++i;
    }
  }
  Symbol(w, 256);
  std::vector<std::uint8_t> out{0x78, 0x01};
  const std::vector<std::uint8_t> block = w.Finish();
  out.insert(out.end(), block.begin(), block.end());
  const std::uint32_t adler = Adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((adler >> shift) & 255);
  return out;
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The scanlines, each with the filter that leaves the smallest sum of
// differences (the usual choice that lets deflate find runs).
std::vector<std::uint8_t> Filtered(const std::vector<std::uint8_t>& rgb) {
  const int stride = kWidth * 3;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* row = &rgb[y * stride];
    const std::uint8_t* up = y > 0 ? &rgb[(y - 1) * stride] : nullptr;
    std::vector<std::uint8_t> best;
    long best_sum = -1;
    for (int filter = 0; filter < 5; ++filter) {
      std::vector<std::uint8_t> line{static_cast<std::uint8_t>(filter)};
      long sum = 0;
      for (int x = 0; x < stride; ++x) {
        const int a = x >= 3 ? row[x - 3] : 0;
        const int b = up ? up[x] : 0;
        const int c = (up && x >= 3) ? up[x - 3] : 0;
        int predicted = 0;
        switch (filter) {
          case 1: predicted = a; break;
          case 2: predicted = b; break;
          case 3: predicted = (a + b) / 2; break;
          case 4: predicted = Paeth(a, b, c); break;
        }
        const std::uint8_t v = static_cast<std::uint8_t>(row[x] - predicted);
        line.push_back(v);
        sum += v < 128 ? v : 256 - v;
      }
      if (best_sum < 0 || sum < best_sum) {
        best_sum = sum;
        best = std::move(line);
      }
    }
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
  const std::uint32_t n = static_cast<std::uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back((n >> shift) & 255);
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  const std::uint32_t crc = Crc32(body.data(), body.size());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back((crc >> shift) & 255);
}

std::vector<std::uint8_t> Png(const std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {static_cast<std::uint32_t>(kWidth),
                          static_cast<std::uint32_t>(kHeight)})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back((v >> shift) & 255);
  // 8 bits per sample, truecolour, deflate, adaptive filters, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Zlib(Filtered(rgb)));
  Chunk(png, "IEND", {});
  return png;
}

bool WriteSource(const std::string& path, const std::vector<std::uint8_t>& png) {
  std::string text =
      "// Generated by src/files/logo/draw_logo.cpp; do not edit.\n"
      "#include \"files/logo.h\"\n\nnamespace varlo::files {\nnamespace {\n\n"
      "const unsigned char kLogo[] = {";
  for (std::size_t i = 0; i < png.size(); ++i) {
    if (i % 16 == 0) text += "\n   ";
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02x,", png[i]);
    text += hex;
  }
  text +=
      "\n};\n\n}  // namespace\n\nstd::string_view LogoPng() {\n"
      "  return {reinterpret_cast<const char*>(kLogo), sizeof kLogo};\n}\n\n"
      "}  // namespace varlo::files\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: draw_logo <logo_png.cpp> [<logo.png>]\n");
    return 2;
  }
  const std::vector<std::uint8_t> png = Png(Render());
  if (!WriteSource(argv[1], png)) {
    std::fprintf(stderr, "draw_logo: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()),
              static_cast<std::streamsize>(png.size()));
    if (!out) {
      std::fprintf(stderr, "draw_logo: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
