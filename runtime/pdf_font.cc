/*
 * Builds a small TrueType file from a large one by copying only the glyphs that a set of
 * characters needs. subset_truetype parses the input once into a Font, numbers the glyphs anew,
 * then writes glyf, loca, hmtx and cmap in that new numbering. The numbering must be complete
 * before any table is written, because composite glyphs refer to their components by number. Reads
 * from the input go through Reader, which throws on an offset outside its bytes, so a damaged font
 * ends in a RuntimeError naming the file.
 */
#include "runtime/pdf_font.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "runtime/error.h"
#include "runtime/posix_file.h"

namespace kx {

namespace {

constexpr const char* kFontVariable = "KX_PDF_FONT";
// Tried in this order; the first entry is also the path named in the error when none exists.
constexpr const char* kFontPlaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/local/share/fonts/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
};

// The tables a PDF reader and the PDF library need; every other one is left
// out, and the hinting programs (cvt, fpgm, prep) are written empty.
constexpr const char* kKeptTables[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head",
                                       "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"};

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// glyph_of.
[[noreturn]] void bad_font(const std::string& path, const std::string& why) {
  throw RuntimeError("Cannot use the PDF font " + path + ": " + why);
}

// Big-endian reads and writes, bounds checked by the caller's table sizes.
struct Reader {
  std::string_view bytes;
  // A reference, like the view above it: a Reader must not outlive the font or string it reads.
  const std::string& path;
  uint32_t u16(size_t at) const {
    need(at, 2);
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
  }
  uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
  void need(size_t at, size_t n) const {
    // Compares by subtraction after the first test, so a huge n cannot wrap at + n around to a
    // small number.
    if (at > bytes.size() || n > bytes.size() - at) bad_font(path, "damaged font file");
  }
};

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
// Overwrites two bytes in place without a bounds check; callers establish the size first.
void set16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>((v >> 8) & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}

// Sums the table as big-endian 32-bit words modulo 2^32, with a short last word filled up by
// zeros. The bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 = 0x06020304. Padding a table with
// zeros to a multiple of four therefore leaves its sum unchanged.
uint32_t checksum(std::string_view table) {
  uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      word = word << 8 | (i + k < table.size() ? static_cast<uint8_t>(table[i + k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

// Owns the font's bytes and finds its tables by tag. The table views point into bytes_, so they
// hold only while this object stays in place with its bytes unchanged.
class Font {
 public:
  Font(std::string path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {
    const Reader r{bytes_, path_};
    const uint32_t version = r.u32(0);
    if (version != 0x00010000 && version != 0x74727565) bad_font(path_, "not a TrueType font");
    const uint32_t count = r.u16(4);
    for (uint32_t i = 0; i < count; ++i) {
      // The table directory starts after a 12-byte header and has 16 bytes per table: tag,
      // checksum, offset, length.
      const size_t rec = 12 + 16 * i;
      r.need(rec, 16);
      const uint32_t offset = r.u32(rec + 8), length = r.u32(rec + 12);
      r.need(offset, length);
      tables_[bytes_.substr(rec, 4)] = std::string_view(bytes_).substr(offset, length);
    }
    // Looks up each kept tag once so that a font lacking one is refused here, and later lookups of
    // these tags succeed. This includes the hinting tables, although they are written empty.
    for (const char* tag : kKeptTables) table(tag);
  }

  std::string_view table(const std::string& tag) const {
    auto it = tables_.find(tag);
    if (it == tables_.end()) bad_font(path_, "no " + tag + " table");
    return it->second;
  }
  Reader reader(const std::string& tag) const { return Reader{table(tag), path_}; }
  const std::string& path() const { return path_; }

  uint32_t glyph_count() const { return reader("maxp").u16(4); }
  // Tells whether loca holds 32-bit byte offsets or 16-bit offsets stored halved.
  bool long_loca() const { return reader("head").u16(50) != 0; }

  // The bytes of glyph gid in glyf (empty for a blank glyph).
  std::string_view glyph(uint32_t gid) const {
    const Reader loca = reader("loca");
    uint32_t start, end;
    if (long_loca()) {
      start = loca.u32(4 * gid);
      end = loca.u32(4 * gid + 4);
    } else {
      // Short entries count in units of two bytes: entries 100 and 130 mean bytes 200 to 260 of
      // glyf. The end of a glyph is the start of the next, so loca has one entry more than there
      // are glyphs.
      start = loca.u16(2 * gid) * 2;
      end = loca.u16(2 * gid + 2) * 2;
    }
    const std::string_view glyf = table("glyf");
    if (end < start || end > glyf.size()) bad_font(path_, "damaged glyph table");
    return glyf.substr(start, end - start);
  }

  // The glyph of a character through the Windows Unicode cmap (format 4); 0 when none.
  uint32_t glyph_of(char32_t c) const {
    // Format 4 maps 16-bit codes only.
    if (c > 0xFFFF) return 0;
    const Reader cmap = reader("cmap");
    const uint32_t n = cmap.u16(2);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t platform = cmap.u16(4 + 8 * i), encoding = cmap.u16(6 + 8 * i);
      const uint32_t at = cmap.u32(8 + 8 * i);
      if (platform != 3 || encoding != 1 || cmap.u16(at) != 4) continue;
      // The table stores twice the number of segments. Four parallel arrays of 16-bit values
      // follow, with two bytes of padding after the end codes.
      const uint32_t segs = cmap.u16(at + 6) / 2;
      const size_t ends = at + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                   ranges = deltas + 2 * segs;
      for (uint32_t s = 0; s < segs; ++s) {
        // Segments are sorted by end code, so the first one ending at or after c is the only one
        // that can hold it; if it starts after c, the character is missing.
        if (cmap.u16(ends + 2 * s) < c) continue;
        const uint32_t first = cmap.u16(starts + 2 * s);
        if (first > c) return 0;
        const uint32_t delta = cmap.u16(deltas + 2 * s), range = cmap.u16(ranges + 2 * s);
        // The delta is added modulo 65536, which lets it lower a code to a smaller glyph number.
        if (range == 0) return (c + delta) & 0xFFFF;
        // A nonzero range is a byte distance counted from the position of the range entry itself
        // to the glyph number of the segment's first character.
        const uint32_t g = cmap.u16(ranges + 2 * s + range + 2 * (c - first));
        // A stored 0 means no glyph and must stay 0, so the delta is not applied to it.
        return g == 0 ? 0 : (g + delta) & 0xFFFF;
      }
      return 0;
    }
    bad_font(path_, "no Unicode character map");
  }

 private:
  std::string path_;
  std::string bytes_;
  // Keyed by the four-byte tag, trailing blank included, as in "cvt ".
  std::map<std::string, std::string_view> tables_;
};

// The components of a composite glyph: the offsets of their glyph numbers.
std::vector<size_t> component_offsets(const Font& font, std::string_view glyph) {
  std::vector<size_t> offsets;
  const Reader r{glyph, font.path()};
  // A negative contour count marks a composite glyph; simple and blank glyphs have no components.
  if (glyph.size() < 10 || static_cast<int16_t>(r.u16(0)) >= 0) return offsets;
  constexpr uint32_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040,
                     kTwoByTwo = 0x0080;
  size_t at = 10;
  for (;;) {
    const uint32_t flags = r.u16(at);
    offsets.push_back(at + 2);
    r.need(at + 2, 2);
    // Steps over flags, glyph number and the two placement arguments, then over a scale if there
    // is one. With flags 0x0021 at offset 10, the glyph number is at 12 and the next component
    // starts at 18. A missing end mark runs into the bounds check of u16.
    at += 4 + ((flags & kWords) ? 4 : 2);
    if (flags & kScale) at += 2;
    if (flags & kXYScale) at += 4;
    if (flags & kTwoByTwo) at += 8;
    if (!(flags & kMore)) break;
  }
  return offsets;
}

// A glyph without its hinting instructions: PDF readers draw outlines without
// them, and the font's hinting programs (fpgm, prep, cvt) can then be left out.
std::string without_instructions(const Font& font, std::string_view glyph) {
  const Reader r{glyph, font.path()};
  if (glyph.size() < 10) return std::string(glyph);
  const int16_t contours = static_cast<int16_t>(r.u16(0));
  if (contours >= 0) {
    // The instruction length follows the 10-byte header and one end point per contour. With 2
    // contours it is at 14; if it says 50, the outline data at 66 moves up to 16, behind a length
    // of zero.
    const size_t length_at = 10 + 2 * static_cast<size_t>(contours);
    const uint32_t length = r.u16(length_at);
    r.need(length_at + 2, length);
    std::string g(glyph.substr(0, length_at));
    put16(g, 0);
    g += glyph.substr(length_at + 2 + length);
    return g;
  }
  constexpr uint32_t kInstructions = 0x0100;
  const std::vector<size_t> parts = component_offsets(font, glyph);
  size_t flags_at = 0, end = 10;
  for (size_t at : parts) {
    flags_at = at - 2;
    const uint32_t flags = r.u16(flags_at);
    // After the loop this is the end of the last component, so any instructions behind it are cut
    // off.
    end = at + 2 + ((flags & 0x0001) ? 4 : 2) + ((flags & 0x0008) ? 2 : 0) +
          ((flags & 0x0040) ? 4 : 0) + ((flags & 0x0080) ? 8 : 0);
  }
  // component_offsets checks the last component only as far as its glyph number; this also covers
  // its arguments and scale.
  r.need(0, end);
  std::string g(glyph.substr(0, end));
  // With the flag cleared, a reader does not look for the instructions that were cut. The
  // component offsets stay valid, since nothing before them moved.
  for (size_t at : parts) set16(g, at - 2, r.u16(at - 2) & ~kInstructions);
  return g;
}

// A format 4 cmap of the characters, each to its new glyph number.
std::string make_cmap(const std::vector<std::pair<char32_t, uint32_t>>& map) {
  struct Segment {
    uint32_t start, end, delta;
  };
  std::vector<Segment> segs;
  for (const auto& [c, gid] : map) {
    // Consecutive characters with consecutive glyphs share a delta and so one segment: 0x41 to
    // glyph 1 and 0x42 to glyph 2 both give 0xFFC0. This needs the map in ascending order without
    // duplicates.
    const uint32_t delta = (gid - c) & 0xFFFF;
    if (!segs.empty() && segs.back().end + 1 == c && segs.back().delta == delta) {
      segs.back().end = c;
    } else {
      segs.push_back({c, c, delta});
    }
  }
  // Format 4 must end with a segment for 0xFFFF; delta 1 wraps it to glyph 0.
  segs.push_back({0xFFFF, 0xFFFF, 1});
  const uint32_t n = static_cast<uint32_t>(segs.size());
  uint32_t search = 1, selector = 0;
  // Finds the largest power of two not above n and its exponent, for the binary search fields.
  // Three segments give 2 and 1, written as 4, 1 and a remainder of 2.
  while (search * 2 <= n) {
    search *= 2;
    ++selector;
  }
  std::string sub;
  put16(sub, 4);
  put16(sub, 16 + 8 * n);
  put16(sub, 0);
  put16(sub, 2 * n);
  put16(sub, 2 * search);
  put16(sub, selector);
  put16(sub, 2 * n - 2 * search);
  for (const Segment& s : segs) put16(sub, s.end);
  put16(sub, 0);
  for (const Segment& s : segs) put16(sub, s.start);
  for (const Segment& s : segs) put16(sub, s.delta);
  // Zero range offsets make a reader use the deltas alone, so no glyph number array is needed.
  for (size_t i = 0; i < segs.size(); ++i) put16(sub, 0);
  std::string cmap;
  put16(cmap, 0);
  put16(cmap, 1);
  put16(cmap, 3);
  put16(cmap, 1);
  // The subtable starts after the 4-byte header and this single 8-byte record.
  put32(cmap, 12);
  return cmap + sub;
}

// The naming records a reader needs (family, style, unique name, full name,
// version, PostScript name); the long license and description texts stay out.
std::string make_name(const Font& font) {
  const Reader r = font.reader("name");
  const uint32_t count = r.u16(2), storage = r.u16(4);
  std::string records, strings;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 6 + 12 * i;
    const uint32_t id = r.u16(rec + 6), length = r.u16(rec + 8), offset = r.u16(rec + 10);
    if (id > 6) continue;
    r.need(storage + offset, length);
    // Keeps the first 8 bytes of the record (platform, encoding, language, name id); length and
    // offset are written anew because the strings move.
    records += std::string(r.bytes.substr(rec, 8));
    put16(records, length);
    put16(records, static_cast<uint32_t>(strings.size()));
    strings += std::string(r.bytes.substr(storage + offset, length));
    ++kept;
  }
  std::string name;
  put16(name, 0);
  put16(name, kept);
  put16(name, 6 + 12 * kept);
  return name + records + strings;
}

std::string read_font_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw_system_error("Cannot read the PDF font", path, errno);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) throw_system_error("Cannot read the PDF font", path, errno);
  return bytes.str();
}

}  // namespace

std::string find_pdf_font() {
  const char* named = std::getenv(kFontVariable);
  // A font named in the environment must exist: there is no fallback to the usual places. An empty
  // value counts as unset.
  if (named != nullptr && named[0] != '\0') {
    if (!posix_file_exists(named)) {
      throw RuntimeError(std::string("Cannot find the PDF font ") + named + " (named by " +
                         kFontVariable + ")");
    }
    return named;
  }
  for (const char* place : kFontPlaces) {
    if (posix_file_exists(place)) return place;
  }
  throw RuntimeError(std::string("Cannot find the PDF font ") + kFontPlaces[0] +
                     " (install fonts-dejavu-core, or name a monospaced TrueType font in " +
                     kFontVariable + ")");
}

std::string subset_truetype(const std::string& path, const std::vector<char32_t>& characters) {
  const Font font(path, read_font_file(path));
  const uint32_t glyphs = font.glyph_count();

  // New glyph numbers: .notdef first, then the characters' glyphs in the
  // order of the characters, then the components they are built from.
  std::vector<uint32_t> old_of = {0};
  std::map<uint32_t, uint32_t> new_of = {{0, 0}};
  // Returns the new number of an old glyph, giving it the next free one on first sight. old_of and
  // new_of stay inverse to each other, and a glyph shared by several characters is stored once.
  auto take = [&](uint32_t gid) {
    if (gid >= glyphs) bad_font(path, "damaged glyph number");
    auto [it, added] = new_of.emplace(gid, static_cast<uint32_t>(old_of.size()));
    if (added) old_of.push_back(gid);
    return it->second;
  };
  std::vector<char32_t> sorted = characters;
  // make_cmap needs ascending, unique characters.
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::pair<char32_t, uint32_t>> cmap;
  for (char32_t c : sorted) {
    const uint32_t gid = font.glyph_of(c);
    if (gid != 0) cmap.emplace_back(c, take(gid));
  }
  // Goes by index because take may append to old_of and move its storage. Components of components
  // are reached too, and since a known glyph is not added again, the loop ends.
  for (size_t i = 0; i < old_of.size(); ++i) {  // grows while components are found
    const std::string_view g = font.glyph(old_of[i]);
    const Reader r{g, path};
    for (size_t at : component_offsets(font, g)) take(r.u16(at));
  }

  const uint32_t count = static_cast<uint32_t>(old_of.size());
  std::string glyf, loca;
  for (uint32_t gid : old_of) {
    put32(loca, static_cast<uint32_t>(glyf.size()));
    std::string g = without_instructions(font, font.glyph(gid));
    for (size_t at : component_offsets(font, g)) {
      // The lookup succeeds because the loop above has numbered every component. Same-size
      // overwriting keeps the remaining offsets valid.
      set16(g, at, new_of.at(Reader{g, path}.u16(at)));
    }
    glyf += g;
    while (glyf.size() % 4 != 0) glyf += '\0';
  }
  // The extra last entry marks where the final glyph ends.
  put32(loca, static_cast<uint32_t>(glyf.size()));

  const Reader hhea_in = font.reader("hhea"), hmtx_in = font.reader("hmtx");
  const uint32_t metrics = hhea_in.u16(34);
  std::string hmtx;
  for (uint32_t gid : old_of) {
    // Glyphs from number metrics on have no advance of their own and use the last one; only their
    // side bearings follow, two bytes each. With 3 metrics, glyph 5 takes its advance from byte 8
    // and its bearing from byte 16. The subset writes a full pair for each glyph, hence the count
    // set in hhea below.
    const uint32_t m = std::min(gid, metrics - 1);
    put16(hmtx, hmtx_in.u16(4 * m));
    put16(hmtx, gid < metrics ? hmtx_in.u16(4 * m + 2) : hmtx_in.u16(4 * metrics + 2 * (gid - metrics)));
  }

  std::string head(font.table("head")), hhea(font.table("hhea")), maxp(font.table("maxp"));
  std::string post(font.table("post").substr(0, 32));
  // Guards the unchecked set16 calls that follow.
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || post.size() < 32) {
    bad_font(path, "damaged font header");
  }
  set16(head, 8, 0);  // checksum adjustment, set below
  set16(head, 10, 0);
  set16(head, 50, 1);  // long glyph offsets
  set16(hhea, 34, count);
  set16(maxp, 4, count);
  set16(post, 0, 3);  // version 3: no glyph names
  set16(post, 2, 0);

  // The map's byte order puts the tags in ascending order, as the table directory requires.
  const std::map<std::string, std::string> out = {
      {"OS/2", std::string(font.table("OS/2"))}, {"cmap", make_cmap(cmap)},
      {"cvt ", ""}, {"fpgm", ""},
      {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca},
      {"maxp", maxp}, {"name", make_name(font)}, {"post", post},
      {"prep", ""}};

  const uint32_t n = static_cast<uint32_t>(out.size());
  uint32_t search = 1, selector = 0;
  while (search * 2 <= n) {
    search *= 2;
    ++selector;
  }
  std::string file;
  put32(file, 0x00010000);
  put16(file, n);
  // For the 13 tables the search fields are 128, 3 and 80, and the first table starts at byte 220.
  put16(file, 16 * search);
  put16(file, selector);
  put16(file, 16 * n - 16 * search);
  uint32_t offset = 12 + 16 * n;
  std::string body;
  size_t head_at = 0;
  for (const auto& [tag, table] : out) {
    file += tag;
    put32(file, checksum(table));
    put32(file, offset);
    // The directory holds the length without padding, while the next offset counts it, so each
    // table starts on a multiple of four.
    put32(file, static_cast<uint32_t>(table.size()));
    if (tag == "head") head_at = offset;
    body += table;
    while (body.size() % 4 != 0) body += '\0';
    offset = 12 + 16 * n + static_cast<uint32_t>(body.size());
  }
  file += body;
  // TrueType wants the whole file to sum to this constant, so the sum is taken while the
  // adjustment in head is still zero. The directory keeps head's checksum from that state too.
  const uint32_t adjust = 0xB1B0AFBAu - checksum(file);
  set16(file, head_at + 8, adjust >> 16);
  set16(file, head_at + 10, adjust & 0xFFFF);
  return file;
}

}  // namespace kx
