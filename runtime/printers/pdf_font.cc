#include "runtime/printers/pdf_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-subset.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/values/error.h"
#include "runtime/printers/pdf_code_page.h"

// The subset flags came with HarfBuzz 2.9; the build checks the version too
// (cmake/layers.cmake).
#if !HB_VERSION_ATLEAST(2, 9, 0)
#error "the PDF printer needs HarfBuzz 2.9 or later"
#endif

namespace kx {

namespace {

constexpr const char* kFontVariable = "KX_PDF_FONT";
constexpr const char* kDefaultFont = "DejaVu Sans Mono";

// A family name as fontconfig compares it: case and blanks do not count.
std::string folded(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return out;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

// fontconfig's best match for a name, when it is a font of the family asked
// for: fontconfig always answers with some font, another family included.
PdfFontFile match_font(const std::string& name) {
  const std::string missing =
      "Cannot find the PDF font " + name + " (" + kFontVariable + " names a font file or a font fontconfig knows" +
      (name == kDefaultFont ? "; install fonts-dejavu-core)" : ")");
  // A configuration of its own, freed once the font is found: nothing of
  // fontconfig stays loaded for the rest of the run.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())));
  if (!config || !wanted) throw RuntimeError(missing);
  FcChar8* family = nullptr;
  const std::string asked =
      FcPatternGetString(wanted.get(), FC_FAMILY, 0, &family) == FcResultMatch
          ? folded(reinterpret_cast<const char*>(family))
          : "";
  FcPatternAddBool(wanted.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(config.get(), wanted.get(), &result));
  if (!found || result != FcResultMatch) throw RuntimeError(missing);
  bool same_family = asked.empty();
  for (int i = 0; !same_family && FcPatternGetString(found.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    same_family = folded(reinterpret_cast<const char*>(family)) == asked;
  }
  FcChar8* file = nullptr;
  int face = 0;
  if (!same_family || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) {
    throw RuntimeError(missing);
  }
  if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &face) != FcResultMatch) face = 0;
  return {reinterpret_cast<const char*>(file), face};
}

[[noreturn]] void bad_font(const std::string& path, const std::string& why) {
  throw RuntimeError("Cannot use the PDF font " + path + ": " + why);
}

// The FreeType objects behind the cairo font face, freed with it: cairo may
// keep the face in its caches after the last PdfFont is gone.
struct FaceData {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string bytes;  // the font file, which FreeType reads in place
  std::string cut;    // the font cut to the code page, read in its place
  ~FaceData() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

const cairo_user_data_key_t kFaceDataKey{};

void free_face_data(void* data) { delete static_cast<FaceData*>(data); }

// The font cut down by HarfBuzz to the characters of the code page, without
// the hinting programs (a PDF reader scales the outlines; the hints are most
// of a monospaced font's bytes). cairo embeds in each PDF the glyphs it shows
// out of this smaller font, which makes each file about half as large and
// quicker to write. Empty when HarfBuzz cannot cut the font: cairo then takes
// the glyphs out of the whole font.
std::string cut_font(const std::string& bytes, int face_index, const std::array<char32_t, 256>& chars) {
  hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(face_index));
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  std::string cut;
  if (input != nullptr) {
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (const char32_t c : chars) {
      if (c >= 32) hb_set_add(unicodes, c);
    }
    hb_set_add(unicodes, U'?');
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* out = hb_face_reference_blob(subset);
      unsigned length = 0;
      const char* data = hb_blob_get_data(out, &length);
      if (data != nullptr) cut.assign(data, length);
      hb_blob_destroy(out);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return cut;
}

std::unique_ptr<FaceData> load_face(const PdfFontFile& file, const std::array<char32_t, 256>& chars) {
  auto data = std::make_unique<FaceData>();
  std::FILE* in = std::fopen(file.path.c_str(), "rbe");
  if (in == nullptr) bad_font(file.path, std::strerror(errno));
  char block[65536];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) data->bytes.append(block, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) bad_font(file.path, "cannot be read");
  if (FT_Init_FreeType(&data->library) != 0) {
    data->library = nullptr;
    bad_font(file.path, "FreeType cannot start");
  }
  if (FT_New_Memory_Face(data->library, reinterpret_cast<const FT_Byte*>(data->bytes.data()),
                         static_cast<FT_Long>(data->bytes.size()), file.face, &data->face) != 0) {
    data->face = nullptr;
    bad_font(file.path, "not a font file");
  }
  if (!FT_IS_SCALABLE(data->face)) bad_font(file.path, "not a scalable (outline) font");
  data->cut = cut_font(data->bytes, file.face, chars);
  FT_Face cut_face = nullptr;
  if (!data->cut.empty() &&
      FT_New_Memory_Face(data->library, reinterpret_cast<const FT_Byte*>(data->cut.data()),
                         static_cast<FT_Long>(data->cut.size()), 0, &cut_face) == 0) {
    FT_Done_Face(data->face);
    data->face = cut_face;
    std::string().swap(data->bytes);  // the whole font is read no more
  }
  return data;
}

}  // namespace

PdfFontFile find_pdf_font(const std::string& named) {
  const std::string font = !named.empty() ? named : kDefaultFont;
  struct stat st {};
  if (font.find('/') != std::string::npos || ::stat(font.c_str(), &st) == 0) return {font, 0};
  return match_font(font);
}

PdfFont::PdfFont(const PdfFontFile& file, double size, const std::array<char32_t, 256>& chars) {
  std::unique_ptr<FaceData> data = load_face(file, chars);
  // Glyphs and texts are looked up before cairo shares the face.
  const FT_UInt question = FT_Get_Char_Index(data->face, U'?');
  for (size_t b = 0; b < 256; ++b) {
    const char32_t c = chars[b];
    const FT_UInt glyph = c >= 32 ? FT_Get_Char_Index(data->face, c) : 0;
    glyphs_[b] = glyph != 0 ? glyph : question;
    if (glyph != 0) {
      append_utf8(texts_[b], c);
    } else {
      texts_[b] = "?";
    }
  }

  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(data->face, FT_LOAD_NO_HINTING);
  if (cairo_font_face_set_user_data(face, &kFaceDataKey, data.get(), free_face_data) !=
      CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    throw std::bad_alloc();
  }
  data.release();  // the face owns it now
  cairo_matrix_t matrix, identity;
  cairo_matrix_init_scale(&matrix, size, size);
  cairo_matrix_init_identity(&identity);
  // Outlines and advances as the font gives them, unhinted: the PDF is
  // scaled by its reader, and the columns are a fixed grid.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  scaled_ = cairo_scaled_font_create(face, &matrix, &identity, options);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(face);  // the scaled font holds it
  if (cairo_scaled_font_status(scaled_) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_scaled_font_status(scaled_));
    cairo_scaled_font_destroy(scaled_);
    bad_font(file.path, why);
  }
  cairo_glyph_t m{glyphs_['M'], 0, 0};
  cairo_text_extents_t extents{};
  cairo_scaled_font_glyph_extents(scaled_, &m, 1, &extents);
  char_width_ = extents.x_advance > 0 ? extents.x_advance : size * 0.6;
}

PdfFont::~PdfFont() { cairo_scaled_font_destroy(scaled_); }

}  // namespace kx
