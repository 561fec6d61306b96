// Reads .xlsx and .xlsm workbooks (Office Open XML) over libzip: worksheets as a
// stream (TXmlScanner), the small parts with pugixml.

#include "support/XlsFile.h"

#include <QStringDecoder>
#include "support/XmlScanner.h"
#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace {

// The parts read whole (workbook, relations, styles, comments) are small;
// one above 64 MB is refused. Worksheets and shared strings are streamed.
constexpr zip_uint64_t kMaxEntrySize = 64ull << 20;

// Ends the load by throwing EXlsError with the file name and the reason. It doesn't return, so
// code after a failed check can rely on the check. Both texts go into one arg call, which fills
// the places in a single pass, so a "%2" inside a file name is not replaced by the reason. Handles
// open at that moment are released by the destructors of TZipReader and TPartStream.
[[noreturn]] void Fail(const QString& fileName, const QString& why) {
  throw EXlsError(QStringLiteral("Cannot read the workbook \"%1\": %2").arg(fileName, why).toStdString());
}

// Owns the open archive and finds parts in it by name, ignoring case. Small parts come whole from
// Read; large ones are opened with Open and read in blocks. The archive must outlive every entry
// opened from it.
class TZipReader {
public:
  TZipReader(const QByteArray& bytes, const QString& fileName) : fFileName(fileName) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to take over the buffer. It reads from the caller's bytes without
    // a copy, so they must stay alive and unchanged as long as this reader.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!src) Fail(fileName, QStringLiteral("out of memory"));
    fZip = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!fZip) {
      // libzip takes the source over only when the open succeeds, so after a failure it must be
      // freed here. After a success, zip_discard releases it along with the archive.
      zip_source_free(src);
      zip_error_fini(&error);
      Fail(fileName, QStringLiteral("the file is damaged or is not a workbook"));
    }
    zip_error_fini(&error);
  }
  ~TZipReader() {
    // Discard closes the archive without trying to write anything back, which suits one opened
    // read-only.
    if (fZip) zip_discard(fZip);
  }
  bool Has(const QString& name) const {
    return zip_name_locate(fZip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
  }
  // Returns the whole part in one array. When a part is missing, required decides: true stops the
  // load, false gives an empty array, which ReadRels takes to mean no relations. A part that
  // exists but can't be read fully fails in both cases.
  QByteArray Read(const QString& name, bool required = true) const {
    const zip_int64_t index = zip_name_locate(fZip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
      if (required) Fail(fFileName, QStringLiteral("the part \"%1\" is missing").arg(name));
      return {};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // The size the archive states is checked before the buffer is allocated, so an entry claiming
    // more than kMaxEntrySize is refused without claiming the memory.
    if (zip_stat_index(fZip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kMaxEntrySize)
      Fail(fFileName, QStringLiteral("the part \"%1\" is damaged").arg(name));
    zip_file_t* f = zip_fopen_index(fZip, zip_uint64_t(index), 0);
    if (!f) Fail(fFileName, QStringLiteral("the part \"%1\" cannot be read").arg(name));
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t got = 0;
    // One zip_fread may return less than asked for, so the loop goes on until the stated size is
    // reached. Zero or a negative result ends it early, and the comparison below reports the part
    // as truncated. The entry is closed first, because Fail throws.
    while (got < zip_int64_t(st.size)) {
      const zip_int64_t n = zip_fread(f, out.data() + got, st.size - zip_uint64_t(got));
      if (n <= 0) break;
      got += n;
    }
    zip_fclose(f);
    if (got != zip_int64_t(st.size)) Fail(fFileName, QStringLiteral("the part \"%1\" is truncated").arg(name));
    return out;
  }

  // The entry, to be read as it inflates; the caller closes it.
  zip_file_t* Open(const QString& name) const {
    // No size limit applies here, since the part is not held in memory as a whole. ReadSheet and
    // ReadSharedStrings hand the returned handle to a TPartStream, whose destructor closes it.
    const zip_int64_t index = zip_name_locate(fZip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) Fail(fFileName, QStringLiteral("the part \"%1\" is missing").arg(name));
    zip_file_t* f = zip_fopen_index(fZip, zip_uint64_t(index), 0);
    if (!f) Fail(fFileName, QStringLiteral("the part \"%1\" cannot be read").arg(name));
    return f;
  }

private:
  zip_t* fZip = nullptr;
  QString fFileName;
};

void Parse(pugi::xml_document& doc, const QByteArray& bytes, const QString& fileName, const QString& part) {
  // pugixml makes its own copy of the buffer, so the bytes may be a temporary, as they are for the
  // workbook part. Without parse_wconv_attribute, tabs and line breaks inside attribute values
  // stay as they are instead of turning into spaces.
  const auto res = doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                   pugi::parse_default & ~pugi::parse_wconv_attribute, pugi::encoding_utf8);
  if (!res) Fail(fileName, QStringLiteral("the part \"%1\" is not valid XML (%2)").arg(part, QString::fromUtf8(res.description())));
}

// Element lookups ignore namespace prefixes ("x:row" matches "row").
const char* LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// Gives the first direct child of that local name, or an empty node. Empty nodes can be searched
// again and yield empty results, so calls can be nested, as in Child(Child(n, "font"), "color"),
// without a test at each level.
pugi::xml_node Child(pugi::xml_node n, const char* name) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (std::strcmp(LocalName(c.name()), name) == 0) return c;
  return {};
}

template <class F>
void Each(pugi::xml_node n, const char* name, F&& f) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (std::strcmp(LocalName(c.name()), name) == 0) f(c);
}

pugi::xml_attribute Attr(pugi::xml_node n, const char* name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(LocalName(a.name()), name) == 0) return a;
  return {};
}

QString AttrText(pugi::xml_node n, const char* name) { return QString::fromUtf8(Attr(n, name).value()); }

// The default applies only when the attribute is absent. One that is present with any text other
// than "1" or "true" counts as false, even if the default is true.
bool AttrBool(pugi::xml_node n, const char* name, bool def = false) {
  pugi::xml_attribute a = Attr(n, name);
  if (!a) return def;
  const char* v = a.value();
  return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0;
}

// Reads the leading integer and ignores what follows it, so "12.5" gives 12. Text that doesn't
// start with a number, or a number too large for an int, gives the default.
int AttrInt(pugi::xml_node n, const char* name, int def = 0) {
  pugi::xml_attribute a = Attr(n, name);
  if (!a) return def;
  const char* v = a.value();
  int out = def;
  const auto r = std::from_chars(v, v + std::strlen(v), out);
  return r.ec == std::errc() ? out : def;
}

// Requires the number to fill the text after any leading spaces: "1.5" passes, "1.5x" and an empty
// text fail. The parsing doesn't depend on the locale. After a failure out may already have been
// changed, so callers must go by the result; AttrDouble returns its own default then.
bool ParseDouble(const char* v, double& out) {
  while (*v == ' ') ++v;
  const char* end = v + std::strlen(v);
  const auto r = std::from_chars(v, end, out);
  return r.ec == std::errc() && r.ptr == end;
}

double AttrDouble(pugi::xml_node n, const char* name, double def = 0) {
  pugi::xml_attribute a = Attr(n, name);
  double out = def;
  return a && ParseDouble(a.value(), out) ? out : def;
}

// "AB12" to (12, 28); false when malformed.
bool ParseRef(const char* s, int& row, int& col) {
  // Letters are digits of base 26 running from 1 to 26: in "AB12", A gives 1 and B gives 1 * 26 +
  // 2 = 28. The limits are tested after every character, so neither number can grow far enough to
  // overflow, however long the text.
  int c = 0, r = 0;
  const char* p = s;
  if (*p == '$') ++p;
  while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
    c = c * 26 + ((*p & 0xDF) - 'A' + 1);
    if (c > TXlsFile::MaxCols) return false;
    ++p;
  }
  if (*p == '$') ++p;
  while (*p >= '0' && *p <= '9') {
    r = r * 10 + (*p - '0');
    if (r > TXlsFile::MaxRows) return false;
    ++p;
  }
  // Rejects trailing characters and references without a column or a row, such as "A", "12" or
  // "A0". The outputs are set after this test, so a malformed reference leaves the caller's values
  // alone. ReadSheet relies on that for the selected cell.
  if (*p != 0 || c == 0 || r == 0) return false;
  row = r;
  col = c;
  return true;
}

// The same of a reference as written, which need not end in a zero byte.
bool ParseRef(QByteArrayView text, int& row, int& col) {
  char copy[16];
  if (text.size() >= qsizetype(sizeof copy)) return false;  // no reference is so long
  std::memcpy(copy, text.data(), std::size_t(text.size()));
  copy[text.size()] = 0;
  return ParseRef(copy, row, col);
}

// Accepts a single cell or two corners. "B3" becomes a range of one cell, and "C5:A2" is put in
// order as rows 2 to 5, columns 1 to 3, so users of the range can count on the first corner being
// the smaller. On false, out may be partly filled.
bool ParseRange(const QString& text, TXlsCellRange& out) {
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.isEmpty() || parts.size() > 2) return false;
  if (!ParseRef(parts[0].toLatin1().constData(), out.fRow1, out.fCol1)) return false;
  if (parts.size() == 1) {
    out.fRow2 = out.fRow1;
    out.fCol2 = out.fCol1;
    return true;
  }
  if (!ParseRef(parts[1].toLatin1().constData(), out.fRow2, out.fCol2)) return false;
  if (out.fRow1 > out.fRow2) std::swap(out.fRow1, out.fRow2);
  if (out.fCol1 > out.fCol2) std::swap(out.fCol1, out.fCol2);
  return true;
}

// Values are in the 0xRRGGBB form that FromRgb takes, so index 10 is pure red. ReadColor tests the
// index against the 64 entries before it looks here.
const std::uint32_t kIndexedColors[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// The default Office theme: lt1, dk1, lt2, dk2, accents 1-6, hyperlink, followed.
const std::uint32_t kThemeColors[12] = {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
                                        0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};

// A negative tint moves each channel toward 0, a positive one toward 255. At -0.25 a channel of
// 196 becomes 147; at 0.4 a channel of 68 becomes 68 + 187 * 0.4 = 142.8, rounded to 143. The
// clamp keeps a tint outside -1 to 1 from spilling into the neighbouring channel.
std::uint32_t ApplyTint(std::uint32_t rgb, double tint) {
  if (tint == 0) return rgb;
  auto ch = [&](int shift) {
    double c = (rgb >> shift) & 0xFF;
    c = tint < 0 ? c * (1 + tint) : c + (255 - c) * tint;
    return std::uint32_t(std::clamp(std::lrint(c), 0L, 255L)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

// Where an element carries several kinds of colour, the first found in this order wins: auto, rgb,
// indexed, theme. A missing element, an index outside its table and an element with none of them
// all give the automatic colour.
TExcelColor ReadColor(pugi::xml_node n) {
  if (!n) return TExcelColor::Automatic();
  if (AttrBool(n, "auto")) return TExcelColor::Automatic();
  const double tint = AttrDouble(n, "tint");
  if (pugi::xml_attribute a = Attr(n, "rgb")) {
    const char* v = a.value();
    std::uint32_t x = 0;
    const size_t len = std::strlen(v);
    std::from_chars(v, v + len, x, 16);
    // The mask drops the alpha byte of an eight-digit value: "FF4472C4" becomes 0x4472C4. The tint
    // is applied to the remaining three channels.
    return TExcelColor::FromRgb(ApplyTint(x & 0xFFFFFF, tint));
  }
  if (pugi::xml_attribute a = Attr(n, "indexed")) {
    const int i = a.as_int();
    if (i >= 0 && i < 64) return TExcelColor::FromRgb(kIndexedColors[i]);
    return TExcelColor::Automatic();
  }
  if (pugi::xml_attribute a = Attr(n, "theme")) {
    const int i = a.as_int();
    // Theme indices 0-3 are dk1, lt1, dk2, lt2 in cell colours.
    static const int order[4] = {1, 0, 3, 2};
    const int k = i < 4 ? order[std::max(0, i)] : i;
    if (k >= 0 && k < 12) return TExcelColor::FromRgb(ApplyTint(kThemeColors[k], tint));
  }
  return TExcelColor::Automatic();
}

// The position of a name in the table is cast straight to the enum, so the table must keep the
// order of TFlxBorderStyle: "medium" is at 2 and gives Medium. An unknown name counts as no
// border.
TFlxBorderStyle BorderStyle(const char* s) {
  static const char* names[] = {"none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
                                "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot",
                                "mediumDashDotDot", "slantDashDot"};
  for (int i = 0; i < 14; ++i)
    if (std::strcmp(s, names[i]) == 0) return TFlxBorderStyle(i);
  return TFlxBorderStyle::None;
}

// As with the borders, names stand in the order of TFlxPatternStyle and the loop bound must match
// their number. Adding a pattern means changing the enum, the table and the bound together.
TFlxPatternStyle PatternStyle(const char* s) {
  static const char* names[] = {"none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal",
                                "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis",
                                "lightHorizontal", "lightVertical", "lightDown", "lightUp", "lightGrid",
                                "lightTrellis", "gray125", "gray0625"};
  for (int i = 0; i < 19; ++i)
    if (std::strcmp(s, names[i]) == 0) return TFlxPatternStyle(i);
  return TFlxPatternStyle::None;
}

// Starts from the defaults of TFlxFont and overwrites what the element states, so a font without a
// name stays Calibri and one without a size stays at 220. Sizes are turned into twentieths of a
// point: 10.5 becomes 210.
TFlxFont ReadFont(pugi::xml_node f) {
  TFlxFont font;
  if (pugi::xml_node n = Child(f, "name")) font.fName = AttrText(n, "val");
  if (pugi::xml_node n = Child(f, "sz")) font.fSize20 = int(std::lrint(AttrDouble(n, "val", 11) * 20));
  font.fColor = ReadColor(Child(f, "color"));
  auto flag = [&](const char* name, TFlxFontStyle s) {
    // The bare element switches the style on, which is why the default is true: <b/> is bold,
    // while <b val="0"/> is not.
    if (pugi::xml_node n = Child(f, name))
      if (AttrBool(n, "val", true)) font.fStyle.Include(s);
  };
  flag("b", TFlxFontStyle::Bold);
  flag("i", TFlxFontStyle::Italic);
  flag("strike", TFlxFontStyle::StrikeOut);
  flag("outline", TFlxFontStyle::Outline);
  flag("shadow", TFlxFontStyle::Shadow);
  flag("condense", TFlxFontStyle::Condense);
  flag("extend", TFlxFontStyle::Extend);
  if (pugi::xml_node n = Child(f, "vertAlign")) {
    if (AttrText(n, "val") == QLatin1String("superscript")) font.fStyle.Include(TFlxFontStyle::Superscript);
    if (AttrText(n, "val") == QLatin1String("subscript")) font.fStyle.Include(TFlxFontStyle::Subscript);
  }
  return font;
}

TFlxOneBorder ReadBorderSide(pugi::xml_node n) {
  TFlxOneBorder b;
  if (!n) return b;
  if (pugi::xml_attribute a = Attr(n, "style")) b.fStyle = BorderStyle(a.value());
  b.fColor = ReadColor(Child(n, "color"));
  return b;
}

// Joins the text directly under the element with the text of each run and drops the run fonts.
// Only direct children are searched, so text nested in other elements is left out. ReadComments
// uses it for the comment bodies.
QString RichText(pugi::xml_node si) {
  QString out;
  if (pugi::xml_node t = Child(si, "t")) out += QString::fromUtf8(t.text().get());
  Each(si, "r", [&](pugi::xml_node r) {
    if (pugi::xml_node t = Child(r, "t")) out += QString::fromUtf8(t.text().get());
  });
  return out;
}

// What the styles part contributes. Both lists are indexed by position in the file: a cell's s
// attribute points into fXfs, a conditional rule's dxfId into fDxfFontColors.
struct TStyles {
  std::vector<TFlxFormat> fXfs;
  std::vector<TExcelColor> fDxfFontColors;
};

// The cell formats refer to fonts, fills and borders by position, so those lists are built first
// and then copied into complete TFlxFormat values. No bytes means no formats, and ReadXlsx then
// has an empty format map.
TStyles ReadStyles(const QByteArray& bytes, const QString& fileName) {
  TStyles st;
  if (bytes.isEmpty()) return st;
  pugi::xml_document doc;
  Parse(doc, bytes, fileName, QStringLiteral("styles"));
  pugi::xml_node root = doc.document_element();
  std::map<int, QString> numFmts;
  Each(Child(root, "numFmts"), "numFmt", [&](pugi::xml_node n) {
    numFmts[AttrInt(n, "numFmtId")] = AttrText(n, "formatCode");
  });
  std::vector<TFlxFont> fonts;
  Each(Child(root, "fonts"), "font", [&](pugi::xml_node n) { fonts.push_back(ReadFont(n)); });
  std::vector<TFlxFill> fills;
  Each(Child(root, "fills"), "fill", [&](pugi::xml_node n) {
    TFlxFill fill;
    if (pugi::xml_node p = Child(n, "patternFill")) {
      pugi::xml_attribute type = Attr(p, "patternType");
      // A patternFill without a type counts as solid when it has a foreground colour and as no
      // fill otherwise.
      fill.fPattern = type ? PatternStyle(type.value()) : (Child(p, "fgColor") ? TFlxPatternStyle::Solid : TFlxPatternStyle::None);
      fill.fFgColor = ReadColor(Child(p, "fgColor"));
      fill.fBgColor = ReadColor(Child(p, "bgColor"));
    }
    // Pushed even when there was no patternFill, for example for a gradient. Skipping it would
    // shift the fills behind it and give cells the wrong one.
    fills.push_back(fill);
  });
  std::vector<TFlxBorders> borders;
  Each(Child(root, "borders"), "border", [&](pugi::xml_node n) {
    TFlxBorders b;
    b.fLeft = ReadBorderSide(Child(n, "left"));
    // Some files name the sides start and end instead of left and right. The second name is tried
    // only when the first element is absent; an empty left element stays as it is.
    if (!Child(n, "left")) b.fLeft = ReadBorderSide(Child(n, "start"));
    b.fRight = ReadBorderSide(Child(n, "right"));
    if (!Child(n, "right")) b.fRight = ReadBorderSide(Child(n, "end"));
    b.fTop = ReadBorderSide(Child(n, "top"));
    b.fBottom = ReadBorderSide(Child(n, "bottom"));
    b.fDiagonal = ReadBorderSide(Child(n, "diagonal"));
    borders.push_back(b);
  });
  Each(Child(root, "cellXfs"), "xf", [&](pugi::xml_node n) {
    TFlxFormat f;
    const int font = AttrInt(n, "fontId"), fill = AttrInt(n, "fillId"), border = AttrInt(n, "borderId");
    // An id outside its list leaves the default font, fill or border in place, so a bad reference
    // costs the look of a cell and not the whole load.
    if (font >= 0 && font < int(fonts.size())) f.fFont = fonts[font];
    if (fill >= 0 && fill < int(fills.size())) f.fFill = fills[fill];
    if (border >= 0 && border < int(borders.size())) f.fBorders = borders[border];
    const int numFmt = AttrInt(n, "numFmtId");
    auto it = numFmts.find(numFmt);
    // Formats defined in the file come before the built-in one of the same id. General, in any
    // letter case, is then stored as the empty text, which is how TFlxFormat marks it.
    f.fFormat = it != numFmts.end() ? it->second : BuiltinNumberFormat(numFmt);
    if (f.fFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) f.fFormat.clear();
    if (pugi::xml_node a = Child(n, "alignment")) {
      static const char* h[] = {"general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
      static const char* v[] = {"top", "center", "bottom", "justify", "distributed"};
      const char* hv = Attr(a, "horizontal").value();
      // An absent or unknown name matches nothing and leaves the default: general horizontally,
      // bottom vertically. Both tables follow the order of their enums, as the index is cast.
      for (int i = 0; i < 8; ++i)
        if (std::strcmp(hv, h[i]) == 0) f.fHAlignment = THFlxAlignment(i);
      if (pugi::xml_attribute va = Attr(a, "vertical"))
        for (int i = 0; i < 5; ++i)
          if (std::strcmp(va.value(), v[i]) == 0) f.fVAlignment = TVFlxAlignment(i);
      f.fWrapText = AttrBool(a, "wrapText");
      f.fShrinkToFit = AttrBool(a, "shrinkToFit");
      f.fRotation = std::uint8_t(std::clamp(AttrInt(a, "textRotation"), 0, 255));
      f.fIndent = std::uint8_t(std::clamp(AttrInt(a, "indent"), 0, 255));
    }
    if (pugi::xml_node p = Child(n, "protection")) {
      f.fLocked = AttrBool(p, "locked", true);
      f.fHidden = AttrBool(p, "hidden", false);
    }
    st.fXfs.push_back(f);
  });
  Each(Child(root, "dxfs"), "dxf", [&](pugi::xml_node n) {
    // A dxf without a font colour still adds an entry, the automatic colour, so that the dxfId of
    // later ones keeps pointing at the right place.
    st.fDxfFontColors.push_back(ReadColor(Child(Child(n, "font"), "color")));
  });
  return st;
}

// Turns a relation's target into a name as the archive lists it. From "xl/worksheets",
// "../comments1.xml" drops the last folder and gives "xl/comments1.xml". A target with a leading
// slash counts from the root and just loses the slash. A ".." above the root is ignored.
QString ResolveTarget(const QString& baseDir, QString target) {
  if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
  QStringList parts = baseDir.isEmpty() ? QStringList() : baseDir.split(QLatin1Char('/'));
  for (const QString& p : target.split(QLatin1Char('/'))) {
    if (p == QLatin1String("..")) { if (!parts.isEmpty()) parts.removeLast(); }
    else if (p != QLatin1String(".") && !p.isEmpty()) parts << p;
  }
  return parts.join(QLatin1Char('/'));
}

struct TRel { QString fType, fTarget; };

// Finds the relations of a part in the "_rels" folder next to it: "xl/workbook.xml" leads to
// "xl/_rels/workbook.xml.rels". Targets are resolved against the folder of the part itself, not
// against "_rels". A part without relations gives an empty map, and a repeated id keeps the last
// entry.
std::map<QString, TRel> ReadRels(const TZipReader& zip, const QString& partPath, const QString& fileName) {
  std::map<QString, TRel> out;
  const int slash = int(partPath.lastIndexOf(QLatin1Char('/')));
  const QString dir = slash < 0 ? QString() : partPath.left(slash);
  const QString relPath = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") +
                          partPath.mid(slash + 1) + QStringLiteral(".rels");
  const QByteArray bytes = zip.Read(relPath, false);
  if (bytes.isEmpty()) return out;
  pugi::xml_document doc;
  Parse(doc, bytes, fileName, relPath);
  Each(doc.document_element(), "Relationship", [&](pugi::xml_node n) {
    // External targets are links outside the archive. Left in, they would be resolved and opened
    // as if they were parts.
    if (AttrText(n, "TargetMode") == QLatin1String("External")) return;
    out[AttrText(n, "Id")] = {AttrText(n, "Type"), ResolveTarget(dir, AttrText(n, "Target"))};
  });
  return out;
}

TConditionType ConditionOf(const QString& op) {
  if (op == QLatin1String("between")) return TConditionType::Between;
  if (op == QLatin1String("notBetween")) return TConditionType::NotBetween;
  if (op == QLatin1String("equal")) return TConditionType::Equal;
  if (op == QLatin1String("notEqual")) return TConditionType::NotEqual;
  if (op == QLatin1String("greaterThan")) return TConditionType::GreaterThan;
  if (op == QLatin1String("lessThan")) return TConditionType::LessThan;
  if (op == QLatin1String("greaterThanOrEqual")) return TConditionType::GreaterOrEqual;
  if (op == QLatin1String("lessThanOrEqual")) return TConditionType::LessOrEqual;
  return TConditionType::NoComparison;
}

// A part parsed as it inflates (the worksheets, the shared strings): the
// scanner is fed a block at a time, so memory follows what is read, not the
// size of the part.
class TPartStream {
public:
  // Takes over the open entry and closes it in the destructor, also when a Fail passes through.
  // The two names are kept as references for the messages, so the caller's strings must outlive
  // the stream.
  TPartStream(zip_file_t* file, const QString& fileName, const QString& part)
      : fFile(file), fFileName(fileName), fPart(part) {}
  ~TPartStream() { zip_fclose(fFile); }
  TPartStream(const TPartStream&) = delete;
  TPartStream& operator=(const TPartStream&) = delete;

  // The next token; EndDocument once the part has ended.
  TXmlScanner::TToken Next() {
    // NeedData is handled here and doesn't reach the callers: the loop feeds another block and
    // asks again. Errors don't reach them either, since Invalid throws, with input that stopped
    // too early told apart from bad XML.
    for (;;) {
      const TXmlScanner::TToken t = fXml.Next();
      if (t == TXmlScanner::NeedData) {
        Feed();
        continue;
      }
      if (t == TXmlScanner::Invalid) {
        if (fXml.Premature()) Fail(fFileName, QStringLiteral("the part \"%1\" is truncated").arg(fPart));
        Fail(fFileName, QStringLiteral("the part \"%1\" is not valid XML (%2)").arg(fPart, fXml.ErrorString()));
      }
      return t;
    }
  }
  const TXmlScanner& Xml() const { return fXml; }

private:
  // The next block of the part, in the one buffer kept from read to read
  // (the scanner copies what it is given).
  QByteArrayView ReadBlock() {
    // Sized on the first call and reused after that. The returned view points into this buffer, so
    // it holds only until the next call. An empty view means the end of the part.
    if (fBlock.size() != kBlock) fBlock.resize(kBlock);
    const zip_int64_t n = zip_fread(fFile, fBlock.data(), kBlock);
    if (n < 0) Fail(fFileName, QStringLiteral("the part \"%1\" is damaged").arg(fPart));
    return QByteArrayView(fBlock.constData(), qsizetype(n));
  }

  void Feed() {
    const QByteArrayView block = ReadBlock();
    if (block.isEmpty()) {
      fXml.Finish();
    } else if (fFirst) {
      fFirst = false;
      // The encoding is judged once, from the first block. If ToUtf8 converted anything, it has
      // already read the part to its end, so the scanner gets all the text here and the next read
      // comes back empty.
      if (const std::optional<QByteArray> converted = ToUtf8(block)) {
        fXml.AddData(*converted);
        return;
      }
    }
    fXml.AddData(block);
  }

  // Nothing when the part is in UTF-8 (the first block stands as it is);
  // a part in another encoding is read whole and converted.
  std::optional<QByteArray> ToUtf8(QByteArrayView first) {
    if (first.startsWith("\xEF\xBB\xBF")) return std::nullopt;  // the scanner passes over the mark
    std::optional<QStringConverter::Encoding> encoding;
    QByteArray named;
    // UTF-16 shows itself by its byte order mark or, without one, by the zero byte beside the
    // opening '<'. This must come before the "<?xml" test, which can match only where each
    // character takes one byte.
    if (first.startsWith("\xFF\xFE") || (first.size() > 1 && first[0] == '<' && first[1] == 0)) {
      encoding = QStringConverter::Utf16LE;
    } else if (first.startsWith("\xFE\xFF") || (first.size() > 1 && first[0] == 0 && first[1] == '<')) {
      encoding = QStringConverter::Utf16BE;
    } else if (first.startsWith("<?xml")) {
      // Looks for the quoted name after encoding= in the declaration. With no closing "?>" in the
      // block, no name, or a name that means UTF-8, the part is taken as UTF-8 and stays streamed.
      const qsizetype close = first.indexOf("?>");
      const QByteArray declaration = first.first(close < 0 ? 0 : close).toByteArray();
      const qsizetype at = declaration.indexOf("encoding");
      if (at >= 0) {
        const qsizetype q = declaration.indexOf('=', at);
        qsizetype open = q < 0 ? -1 : q + 1;
        while (open >= 0 && open < declaration.size() && declaration[open] == ' ') ++open;
        if (open >= 0 && open < declaration.size() && (declaration[open] == '"' || declaration[open] == '\'')) {
          const qsizetype end = declaration.indexOf(declaration[open], open + 1);
          if (end > open) named = declaration.mid(open + 1, end - open - 1).toLower();
        }
      }
      if (named.isEmpty() || named == "utf-8" || named == "utf8") return std::nullopt;
    } else {
      return std::nullopt;
    }
    QStringDecoder decoder = encoding ? QStringDecoder(*encoding) : QStringDecoder(named.constData());
    if (!decoder.isValid())
      Fail(fFileName, QStringLiteral("the part \"%1\" is in the encoding \"%2\", which is not read")
                          .arg(fPart, QString::fromLatin1(named)));
    // The first block must be decoded before ReadBlock is called again, as that call overwrites
    // the buffer it points into. One decoder serves all the blocks because it carries a character
    // split across a block boundary over to the next call.
    QString text = decoder.decode(first);
    for (QByteArrayView more = ReadBlock(); !more.isEmpty(); more = ReadBlock()) text += decoder.decode(more);
    if (decoder.hasError()) Fail(fFileName, QStringLiteral("the part \"%1\" is not valid text").arg(fPart));
    // The declaration names the old encoding; the scanner passes over it.
    return text.toUtf8();
  }

  static constexpr qsizetype kBlock = 1 << 20;

  TXmlScanner fXml;
  QByteArray fBlock;
  zip_file_t* fFile;
  const QString& fFileName;
  const QString& fPart;
  bool fFirst = true;
};

// The worksheet elements the reader looks at; tOther for the rest.
enum TSheetTag : std::uint8_t {
  tOther, tC, tV, tF, tRow, tIs, tR, tT, tCols, tCol, tSheetData, tMergeCells, tMergeCell, tSheetViews,
  tSheetView, tPane, tSelection, tPageSetup, tSheetPr, tPageSetUpPr, tPrintOptions, tConditionalFormatting,
  tCfRule, tFormula
};

// Turns an element name without its prefix into a tag, so the readers compare small numbers at
// each element instead of texts. Names not listed become tOther; they still go on the stack of
// open elements, which keeps the depths right.
TSheetTag TagOf(QByteArrayView local) {
  // The one-letter names of every cell first.
  if (local.size() == 1) {
    switch (local[0]) {
      case 'c': return tC;
      case 'v': return tV;
      case 'f': return tF;
      case 'r': return tR;
      case 't': return tT;
      default: return tOther;
    }
  }
  static const std::pair<QByteArrayView, TSheetTag> kTags[] = {
      {QByteArrayView("row"), tRow}, {QByteArrayView("is"), tIs},
      {QByteArrayView("cols"), tCols}, {QByteArrayView("col"), tCol}, {QByteArrayView("sheetData"), tSheetData},
      {QByteArrayView("mergeCells"), tMergeCells}, {QByteArrayView("mergeCell"), tMergeCell},
      {QByteArrayView("sheetViews"), tSheetViews}, {QByteArrayView("sheetView"), tSheetView},
      {QByteArrayView("pane"), tPane}, {QByteArrayView("selection"), tSelection},
      {QByteArrayView("pageSetup"), tPageSetup}, {QByteArrayView("sheetPr"), tSheetPr},
      {QByteArrayView("pageSetUpPr"), tPageSetUpPr}, {QByteArrayView("printOptions"), tPrintOptions},
      {QByteArrayView("conditionalFormatting"), tConditionalFormatting}, {QByteArrayView("cfRule"), tCfRule},
      {QByteArrayView("formula"), tFormula}};
  for (const auto& [name, tag] : kTags)
    if (local.size() == name.size() && std::memcmp(local.data(), name.data(), std::size_t(name.size())) == 0)
      return tag;
  return tOther;
}

// A short ASCII text (a number, a reference) as a terminated byte string.
struct TAsciiText {
  // Copies at most 63 characters and ends them with a zero byte. Anything outside ASCII becomes
  // '?', which no number or reference contains, so the parsers reject it. fLong records that the
  // text didn't fit, and a caller must check it where a cut number would pass for a whole one.
  explicit TAsciiText(QByteArrayView text) {
    const qsizetype n = std::min<qsizetype>(text.size(), qsizetype(sizeof fText) - 1);
    for (qsizetype i = 0; i < n; ++i) fText[i] = static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : '?';
    fText[n] = 0;
    fLong = text.size() >= qsizetype(sizeof fText);
  }
  explicit TAsciiText(QStringView text) {
    const qsizetype n = std::min<qsizetype>(text.size(), qsizetype(sizeof fText) - 1);
    for (qsizetype i = 0; i < n; ++i) fText[i] = text[i].unicode() < 0x80 ? char(text[i].unicode()) : '?';
    fText[n] = 0;
    fLong = text.size() >= qsizetype(sizeof fText);
  }
  char fText[64];
  bool fLong;
};

QByteArrayView LocalOf(QByteArrayView qualified) {
  const char* const colon =
      qualified.isEmpty() ? nullptr
                          : static_cast<const char*>(std::memchr(qualified.data(), ':', std::size_t(qualified.size())));
  return colon ? qualified.sliced(colon - qualified.data() + 1) : qualified;
}

using TAttrs = std::vector<TXmlScanner::TAttribute>;

// Attribute lookups ignore namespace prefixes, as the element lookups do.
const TXmlScanner::TAttribute* FindAttr(const TAttrs& attrs, QLatin1String name) {
  const QByteArrayView wanted(name.data(), name.size());
  for (const TXmlScanner::TAttribute& a : attrs)
    if (LocalOf(a.fName) == wanted) return &a;
  return nullptr;
}

// A short value (a number, a reference) as a terminated byte string.
TAsciiText AsciiOf(const TXmlScanner::TAttribute& a) {
  // A plain value is used as written; others go through Bytes first. The result holds its own
  // copy, so it doesn't matter that the temporary bytes are gone after this line.
  return a.Plain() ? TAsciiText(a.fRaw) : TAsciiText(QByteArrayView(a.Bytes()));
}

QString SAttrText(const TAttrs& attrs, QLatin1String name) {
  const TXmlScanner::TAttribute* a = FindAttr(attrs, name);
  return a ? a->Value() : QString();
}

bool SAttrBool(const TAttrs& attrs, QLatin1String name, bool def = false) {
  const TXmlScanner::TAttribute* a = FindAttr(attrs, name);
  if (!a) return def;
  const QByteArray v = a->Bytes();
  return v == "1" || v == "true";
}

int SAttrInt(const TXmlScanner::TAttribute* a, int def) {
  if (!a) return def;
  const TAsciiText v = AsciiOf(*a);
  int out = def;
  const auto r = std::from_chars(v.fText, v.fText + std::strlen(v.fText), out);
  // A text too long for the buffer gives the default, since its leading part would be a different
  // value.
  return r.ec == std::errc() && !v.fLong ? out : def;
}

// Up to nine digits as written, else what the fallback reads.
template <class Fallback> int SmallIntOr(QByteArrayView raw, Fallback fallback) {
  // Nine digits are at most 999,999,999, which fits an int, so the loop needs no overflow test.
  // Signs, entities, spaces and longer texts go to the fallback. This spares the usual short style
  // numbers the slower route.
  if (raw.isEmpty() || raw.size() > 9) return fallback();
  int v = 0;
  for (const char c : raw) {
    if (c < '0' || c > '9') return fallback();
    v = v * 10 + (c - '0');
  }
  return v;
}

int SAttrInt(const TAttrs& attrs, QLatin1String name, int def = 0) {
  return SAttrInt(FindAttr(attrs, name), def);
}

double SAttrDouble(const TAttrs& attrs, QLatin1String name, double def = 0) {
  const TXmlScanner::TAttribute* a = FindAttr(attrs, name);
  double out = def;
  return a && ParseDouble(AsciiOf(*a).fText, out) ? out : def;
}

// Fills the active sheet in one pass over the worksheet part, so the caller must have appended and
// activated it. Start tags set up the row, the cell or the rule and choose where text is
// collected; end tags store the result. strings and xfMap must be complete by now, because cells
// are resolved as they close.
void ReadSheet(TXlsFile& xls, zip_file_t* file, const QString& fileName, const QString& part,
               const std::vector<QString>& strings, const std::vector<int>& xfMap, const TStyles& styles) {
  TPartStream in(file, fileName, part);
  TXlsSheet& sheet = xls.Sheet();
  TCellRoom room;
  // Translates a style number of the file into a format index of the workbook; a number outside
  // the map gives -1.
  auto xf = [&](int s) { return s >= 0 && s < int(xfMap.size()) ? xfMap[s] : -1; };

  // The open elements (local names), the row and cell being read, the text
  // being collected.
  std::vector<TSheetTag> open;
  // The current element is already on the stack when this is asked, so its parent is the second
  // from the top.
  auto parentIs = [&](TSheetTag tag) { return open.size() >= 2 && open[open.size() - 2] == tag; };
  int nextRow = 1, nextCol = 1, r = 0;
  TXlsRow* row = nullptr;
  std::size_t lastWidth = 0, widthBefore = 0;
  struct TCell {
    int fCol = 0;
    bool fHasStyle = false;
    int fStyle = 0;
    // The type attribute: a number unless it says otherwise.
    enum TType : std::uint8_t { Number, Shared, Inline, Str, Bool, Error, Date } fType = Number;
    QString fValue, fFormula, fInline;
    bool fHasValue = false;
  } cell;
  // Points at the text that character data is appended to, or is null where text doesn't matter,
  // such as the white space between elements. Text may arrive in several pieces, so it is
  // appended, not assigned.
  QString* capture = nullptr;
  bool sawView = false, sawPane = false, sawSelection = false;
  QStringList cfRanges;
  std::vector<TConditionalCellIsRule> cfRules;
  TConditionalCellIsRule rule;
  bool inRule = false;
  int formulas = 0;
  QString formula;

  auto finishCell = [&]() {
    TCellValue value;
    using TType = TCell::TType;
    const TType type = cell.fType;
    if (type == TType::Shared) {
      const TAsciiText vt(cell.fValue);
      // Text that isn't a number leaves the -1 in place, so it fails the same test as an index
      // beyond the list.
      int idx = -1;
      std::from_chars(vt.fText, vt.fText + std::strlen(vt.fText), idx);
      if (idx < 0 || idx >= int(strings.size()))
        Fail(fileName, QStringLiteral("cell %1 of the sheet \"%2\" names a missing shared string")
                           .arg(XlsCellName(r, cell.fCol), sheet.fName));
      value = TCellValue(strings[idx]);
    } else if (type == TType::Inline) {
      value = TCellValue(cell.fInline);
    } else if (type == TType::Str) {
      value = TCellValue(cell.fValue);
    } else if (type == TType::Bool) {
      value = TCellValue(cell.fValue == QLatin1String("1") || cell.fValue == QLatin1String("true"));
    } else if (type == TType::Error) {
      value = TCellValue::Error(cell.fValue);
    } else if (type == TType::Date) {
      QDateTime dt = QDateTime::fromString(cell.fValue, Qt::ISODateWithMs);
      // A date on its own is taken as midnight. The value is then rebuilt from its date and clock
      // time, which drops any time zone, so the cell shows the time as written. A text that is no
      // date leaves the value empty.
      if (!dt.isValid()) dt = QDateTime(QDate::fromString(cell.fValue, Qt::ISODate), QTime(0, 0));
      if (dt.isValid()) value = TCellValue(QDateTime(dt.date(), dt.time()));
    } else if (cell.fHasValue && !cell.fValue.isEmpty()) {
      // An empty value (a formula whose result is not stored) is an empty cell.
      const TAsciiText vt(cell.fValue);
      // A number of 64 characters or more doesn't fit the short buffer and is parsed from a full
      // copy, so its last digits or its exponent are not cut off.
      const QByteArray longText = vt.fLong ? cell.fValue.toLatin1() : QByteArray();
      double d = 0;
      if (!ParseDouble(vt.fLong ? longText.constData() : vt.fText, d))
        Fail(fileName, QStringLiteral("cell %1 of the sheet \"%2\" holds \"%3\", not a number")
                           .arg(XlsCellName(r, cell.fCol), sheet.fName, cell.fValue));
      value = TCellValue(d);
    }
    // The value read so far becomes the cached result of the formula, so this step has to come
    // after the type has been worked out.
    if (!cell.fFormula.isEmpty()) value = TCellValue::Formula(cell.fFormula, value);
    const int s = xf(cell.fStyle);
    // A cell without a value is kept only for a format other than the first. Storing the rest
    // would widen the row for cells that show nothing.
    if (value.IsEmpty() && s <= 0) return;
    // Asked before the resize below, so that a few cells far to the right are refused before the
    // row takes up their memory. The cells of a row are stored from column 1 on: a single cell in
    // column 500 needs 500 places.
    if (!room.Add(int(row->fCells.size()), cell.fCol))
      Fail(fileName, QStringLiteral("the part \"%1\" spreads %2 cells over room for %3; so sparse a sheet is not read")
                         .arg(part)
                         .arg(room.Stored())
                         .arg(room.Slots()));
    if (int(row->fCells.size()) < cell.fCol) row->fCells.resize(cell.fCol);
    row->fCells[cell.fCol - 1].fValue = std::move(value);
    // Without a style attribute the cell keeps the default fFormat, which is different from naming
    // style 0.
    if (cell.fHasStyle) row->fCells[cell.fCol - 1].fFormat = s;
  };

  for (TXmlScanner::TToken t = in.Next(); t != TXmlScanner::EndDocument; t = in.Next()) {
    if (t == TXmlScanner::Characters) {
      if (capture) in.Xml().AppendText(*capture);
      continue;
    }
    if (t == TXmlScanner::EndElement) {
      // Popped before the tests, so in this branch open holds just the ancestors. That is why a
      // top-level element is seen at size 1 here and at size 2 when it starts.
      const TSheetTag name = open.back();
      open.pop_back();
      capture = nullptr;
      if (name == tC && row) {
        finishCell();
      } else if (name == tRow) {
        if (row) {
          widthBefore = lastWidth;
          lastWidth = row->fCells.size();
        }
        row = nullptr;
      } else if (name == tFormula && inRule) {
        (formulas++ == 0 ? rule.fFormula1 : rule.fFormula2) = formula;
      } else if (name == tCfRule && inRule) {
        inRule = false;
        cfRules.push_back(rule);
      } else if (name == tConditionalFormatting && open.size() == 1) {
        // The element's rules apply to each of its ranges.
        for (const QString& ref : cfRanges) {
          TConditionalFormat one;
          // A reference that can't be read is passed over while the other ranges of the element
          // still get the rules. Each range receives its own copy of them.
          if (!ParseRange(ref, one.fRange) || cfRules.empty()) continue;
          one.fRules = cfRules;
          sheet.fConditionalFormats.push_back(one);
        }
      }
      continue;
    }
    if (t != TXmlScanner::StartElement) continue;
    open.push_back(TagOf(LocalOf(in.Xml().Name())));
    const TSheetTag name = open.back();
    const TAttrs& attrs = in.Xml().Attributes();
    if (name == tCol && parentIs(tCols)) {
      // A missing max means the one column min. If min is the larger, the loop below doesn't run.
      const int lo = std::max(1, SAttrInt(attrs, QLatin1String("min"), 1));
      const int hi = std::min(TXlsFile::MaxCols, SAttrInt(attrs, QLatin1String("max"), lo));
      if (hi - lo > 256) continue;  // a whole-sheet column style is kept for the first columns only
      for (int c = lo; c <= hi; ++c) {
        TXlsColumn& col = sheet.fColumns[c];
        if (FindAttr(attrs, QLatin1String("width")))
          col.fWidth = int(std::lrint(SAttrDouble(attrs, QLatin1String("width")) * 256));
        if (FindAttr(attrs, QLatin1String("style"))) col.fFormat = xf(SAttrInt(attrs, QLatin1String("style")));
        col.fHidden = SAttrBool(attrs, QLatin1String("hidden"));
      }
    } else if (name == tRow && parentIs(tSheetData)) {
      // A row without a number follows the one before it: after row 7 comes row 8. The same holds
      // for cells through nextCol, which starts again at 1 in every row.
      r = SAttrInt(attrs, QLatin1String("r"), nextRow);
      if (r < 1 || r > TXlsFile::MaxRows)
        Fail(fileName, QStringLiteral("row %1 of the sheet \"%2\" is out of range").arg(r).arg(sheet.fName));
      nextRow = r + 1;
      nextCol = 1;
      if (int(sheet.fRows.size()) < r) sheet.fRows.resize(r);
      // Taken after the resize, which may move the rows. A pointer kept from an earlier row could
      // be dangling by now.
      row = &sheet.fRows[r - 1];
      // Rows of a table are alike: after two rows of one width, room for
      // as many cells (a wide row alone gives the next no room).
      if (lastWidth == widthBefore) row->fCells.reserve(lastWidth);
      if (SAttrBool(attrs, QLatin1String("customHeight")) && FindAttr(attrs, QLatin1String("ht")))
        row->fHeight = int(std::lrint(SAttrDouble(attrs, QLatin1String("ht")) * 20));
      if (SAttrBool(attrs, QLatin1String("customFormat"))) row->fFormat = xf(SAttrInt(attrs, QLatin1String("s")));
      row->fHidden = SAttrBool(attrs, QLatin1String("hidden"));
    } else if (name == tC && parentIs(tRow) && row) {
      // Reset in place: the texts keep their buffers from cell to cell
      // (resize, unlike clear, keeps the allocation).
      cell.fHasStyle = cell.fHasValue = false;
      // Left-over text must go, because the captures append: without this, a cell would carry the
      // value or the formula of the one before.
      for (QString* text : {&cell.fValue, &cell.fFormula, &cell.fInline})
        if (!text->isEmpty()) text->resize(0);  // an empty one would be given a buffer
      cell.fType = TCell::Number;
      cell.fStyle = 0;
      const TXmlScanner::TAttribute* ref = nullptr;
      const TXmlScanner::TAttribute* style = nullptr;
      const TXmlScanner::TAttribute* type = nullptr;
      // One pass over the attributes; as in FindAttr, the first of a name counts.
      for (const TXmlScanner::TAttribute& a : attrs) {
        const QByteArrayView n = LocalOf(a.fName);
        if (n.size() != 1) continue;
        const char ch = n[0];
        if (ch == 'r' && !ref) ref = &a;
        else if (ch == 's' && !style) style = &a;
        else if (ch == 't' && !type) type = &a;
      }
      int rr = r, cc = nextCol;
      if (ref) {
        // The row in the reference must be the one being read, because the cell is stored through
        // the row pointer. "B5" inside row 4 stops the load instead of landing in the wrong row.
        if (!(ref->Plain() ? ParseRef(ref->fRaw, rr, cc) : ParseRef(AsciiOf(*ref).fText, rr, cc)) || rr != r)
          Fail(fileName, QStringLiteral("bad cell reference \"%1\" in row %2 of the sheet \"%3\"")
                             .arg(ref->Value()).arg(r).arg(sheet.fName));
      }
      nextCol = cc + 1;
      cell.fCol = cc;
      if (type) {
        // Holds the converted text that v may point into, so it must live as long as v.
        const QByteArray bytes = type->Plain() ? QByteArray() : type->Bytes();
        const QByteArrayView v = type->Plain() ? type->fRaw : QByteArrayView(bytes);
        cell.fType = v == "s"         ? TCell::Shared
                   : v == "inlineStr" ? TCell::Inline
                   : v == "str"       ? TCell::Str
                   : v == "b"         ? TCell::Bool
                   : v == "e"         ? TCell::Error
                   : v == "d"         ? TCell::Date
                                      : TCell::Number;
      }
      cell.fHasStyle = style != nullptr;
      cell.fStyle = style ? SmallIntOr(style->fRaw, [&] { return SAttrInt(style, 0); }) : 0;
    } else if (name == tV && parentIs(tC)) {
      cell.fHasValue = true;
      capture = &cell.fValue;
    } else if (name == tF && parentIs(tC)) {
      capture = &cell.fFormula;
    } else if (name == tT && (parentIs(tIs) || (parentIs(tR) && open.size() >= 3 &&
                                                                    open[open.size() - 3] == tIs))) {
      capture = &cell.fInline;
    } else if (name == tMergeCell && parentIs(tMergeCells)) {
      TXlsCellRange range;
      if (ParseRange(SAttrText(attrs, QLatin1String("ref")), range)) sheet.fMerged.push_back(range);
    } else if (name == tSheetView && parentIs(tSheetViews)) {
      // For the first view both flags become false, so its pane and selection are read. For a
      // later view sawView is already true, which sets both and makes the reader ignore that view.
      sawPane = sawSelection = sawView;
      sawView = true;
    } else if (name == tPane && parentIs(tSheetView) && !sawPane) {
      sawPane = true;
      const QString state = SAttrText(attrs, QLatin1String("state"));
      // Only for frozen panes do the split values count rows and columns; in other states they are
      // positions, so they are not read as such.
      if (state == QLatin1String("frozen") || state == QLatin1String("frozenSplit")) {
        sheet.fFreezeRows = std::max(0, int(SAttrDouble(attrs, QLatin1String("ySplit"))));
        sheet.fFreezeCols = std::max(0, int(SAttrDouble(attrs, QLatin1String("xSplit"))));
      }
    } else if (name == tSelection && parentIs(tSheetView) && !sawSelection) {
      sawSelection = true;
      int sr = 1, sc = 1;
      if (ParseRef(SAttrText(attrs, QLatin1String("activeCell")).toLatin1().constData(), sr, sc)) {
        sheet.fSelRow = sr;
        sheet.fSelCol = sc;
      }
    } else if (name == tPageSetup && open.size() == 2) {
      TXlsPageSetup& ps = sheet.fPageSetup;
      const QString o = SAttrText(attrs, QLatin1String("orientation"));
      ps.fOrientation = o == QLatin1String("portrait") ? TPrintOrientation::Portrait
                      : o == QLatin1String("landscape") ? TPrintOrientation::Landscape : TPrintOrientation::Default;
      ps.fPaperSize = SAttrInt(attrs, QLatin1String("paperSize"), 0);
      ps.fFitWidth = SAttrInt(attrs, QLatin1String("fitToWidth"), 1);
      ps.fFitHeight = SAttrInt(attrs, QLatin1String("fitToHeight"), 1);
      ps.fXResolution = SAttrInt(attrs, QLatin1String("horizontalDpi"), 0);
      ps.fYResolution = SAttrInt(attrs, QLatin1String("verticalDpi"), 0);
      ps.fScale = SAttrInt(attrs, QLatin1String("scale"), 100);
    } else if (name == tPageSetUpPr && parentIs(tSheetPr)) {
      sheet.fPageSetup.fFitToPages = SAttrBool(attrs, QLatin1String("fitToPage"));
    } else if (name == tPrintOptions && open.size() == 2) {
      sheet.fPageSetup.fPrintGridLines = SAttrBool(attrs, QLatin1String("gridLines"));
      sheet.fPageSetup.fCenterHorizontally = SAttrBool(attrs, QLatin1String("horizontalCentered"));
      sheet.fPageSetup.fCenterVertically = SAttrBool(attrs, QLatin1String("verticalCentered"));
    } else if (name == tConditionalFormatting && open.size() == 2) {
      // Starts a new collection of rules, which the end of the element gives to its ranges. An
      // element of the same local name deeper in an extension doesn't come here, and the end
      // branch passes it over by the same depth test.
      cfRules.clear();
      cfRanges = SAttrText(attrs, QLatin1String("sqref")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else if (name == tCfRule && parentIs(tConditionalFormatting)) {
      // Other rule types are skipped, and inRule stays false so that their formulas and their end
      // tag are ignored too.
      inRule = SAttrText(attrs, QLatin1String("type")) == QLatin1String("cellIs");
      if (!inRule) continue;
      rule = TConditionalCellIsRule();
      rule.fType = ConditionOf(SAttrText(attrs, QLatin1String("operator")));
      rule.fPriority = SAttrInt(attrs, QLatin1String("priority"), 1);
      rule.fStopIfTrue = SAttrBool(attrs, QLatin1String("stopIfTrue"));
      const int dxf = SAttrInt(attrs, QLatin1String("dxfId"), -1);
      if (dxf >= 0 && dxf < int(styles.fDxfFontColors.size())) rule.fFontColor = styles.fDxfFontColors[dxf];
      formulas = 0;
    } else if (name == tFormula && parentIs(tCfRule) && inRule) {
      // The end tag copies this text to the rule, the first formula to fFormula1 and a later one
      // to fFormula2. Between needs both: with formulas 1 and 10 they are its lower and upper
      // bound.
      formula.clear();
      capture = &formula;
    }
  }
}

// The texts of the shared strings, rich ones joined: the text directly in each
// item and in each of its runs, not its phonetic hints.
std::vector<QString> ReadSharedStrings(zip_file_t* file, const QString& fileName, const QString& part) {
  TPartStream in(file, fileName, part);
  std::vector<QString> strings;
  std::vector<TSheetTag> open;
  bool capture = false;
  for (TXmlScanner::TToken t = in.Next(); t != TXmlScanner::EndDocument; t = in.Next()) {
    if (t == TXmlScanner::Characters) {
      if (capture) in.Xml().AppendText(strings.back());
    } else if (t == TXmlScanner::EndElement) {
      open.pop_back();
      capture = false;
    } else if (t == TXmlScanner::StartElement) {
      const QByteArrayView local = LocalOf(in.Xml().Name());
      const bool item = open.size() == 1 && local == "si";
      open.push_back(item ? tIs : TagOf(local));  // an item stands as tIs
      // An entry is added for every item, even one without text, because cells name their string
      // by its position in this list.
      if (item) strings.emplace_back();
      const std::size_t depth = open.size();
      // Captures at depth 3 for a text directly in the item and at depth 4 for a text inside a
      // run. A phonetic text is also at depth 4, but its parent is not a run, so it stays out.
      capture = depth >= 3 && open.back() == tT && open[1] == tIs && (depth == 3 || (depth == 4 && open[2] == tR));
    }
  }
  return strings;
}

// Stores the comments in the active sheet, keyed by row and column; a second one for the same cell
// replaces the first. One with an unreadable reference is skipped, and an author id outside the
// list leaves the author unset.
void ReadComments(TXlsFile& xls, const QByteArray& bytes, const QString& fileName, const QString& part) {
  pugi::xml_document doc;
  Parse(doc, bytes, fileName, part);
  pugi::xml_node root = doc.document_element();
  std::vector<QString> authors;
  Each(Child(root, "authors"), "author", [&](pugi::xml_node a) { authors.push_back(QString::fromUtf8(a.text().get())); });
  Each(Child(root, "commentList"), "comment", [&](pugi::xml_node c) {
    int r = 0, col = 0;
    if (!ParseRef(Attr(c, "ref").value(), r, col)) return;
    TXlsComment comment;
    comment.fText = RichText(Child(c, "text"));
    const int a = AttrInt(c, "authorId", -1);
    if (a >= 0 && a < int(authors.size())) comment.fAuthor = authors[a];
    xls.Sheet().fComments[{r, col}] = comment;
  });
}

}  // namespace

// Follows the relations from the package to the workbook and on to its parts. Shared strings and
// styles are loaded before the sheets, since cells refer to both by number. The bytes must stay
// valid throughout the call, as the archive reads from them directly.
void ReadXlsx(TXlsFile& xls, const QByteArray& bytes, const QString& fileName) {
  TZipReader zip(bytes, fileName);
  QString workbookPath = QStringLiteral("xl/workbook.xml");
  for (const auto& [id, rel] : ReadRels(zip, QString(), fileName))
    if (rel.fType.endsWith(QLatin1String("/officeDocument"))) workbookPath = rel.fTarget;
  // ReadRels("") looks for "_rels/.rels".
  if (!zip.Has(workbookPath)) Fail(fileName, QStringLiteral("it holds no workbook part"));

  pugi::xml_document wb;
  Parse(wb, zip.Read(workbookPath), fileName, workbookPath);
  pugi::xml_node root = wb.document_element();
  const auto rels = ReadRels(zip, workbookPath, fileName);

  // Cleared only once the workbook part and its relations have been read, so a file that isn't a
  // workbook leaves the old contents alone. A failure after this point leaves the workbook partly
  // loaded.
  xls.ClearForLoad();
  xls.SetOptionsDates1904(AttrBool(Child(root, "workbookPr"), "date1904"));

  std::vector<QString> strings;
  TStyles styles;
  for (const auto& [id, rel] : rels) {
    if (rel.fType.endsWith(QLatin1String("/sharedStrings"))) {
      strings = ReadSharedStrings(zip.Open(rel.fTarget), fileName, rel.fTarget);
    } else if (rel.fType.endsWith(QLatin1String("/styles"))) {
      styles = ReadStyles(zip.Read(rel.fTarget), fileName);
    }
  }
  std::vector<int> xfMap;
  // Gives each format of the file its index in the workbook. The first one becomes the Normal
  // style and keeps index 0; the others get the index that AddFormat returns, which need not equal
  // their position. An entry must be pushed for every format, as the map is read by position.
  for (size_t i = 0; i < styles.fXfs.size(); ++i) {
    if (i == 0) {
      xls.SetNormalStyle(styles.fXfs[0]);
      xfMap.push_back(0);
    } else {
      xfMap.push_back(xls.AddFormat(styles.fXfs[i]));
    }
  }

  int sheetIndex = 0;
  Each(Child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
    const QString name = AttrText(s, "name");
    // The attribute is written with a prefix, as in r:id, and the lookup ignores prefixes. sheetId
    // is a different name and doesn't match.
    auto it = rels.find(AttrText(s, "id"));
    if (it == rels.end() || !it->second.fType.endsWith(QLatin1String("/worksheet"))) return;  // chart sheets
    xls.AppendSheet(name);
    // ReadSheet and ReadComments write to the active sheet, so the new one must be active before
    // either is called. The index counts worksheets from 0, and sheets skipped above don't use one
    // up.
    xls.SetActiveIndex(sheetIndex++);
    const QString state = AttrText(s, "state");
    xls.Sheet().fVisible = state == QLatin1String("hidden") ? TXlsSheetVisible::Hidden
                         : state == QLatin1String("veryHidden") ? TXlsSheetVisible::VeryHidden
                         : TXlsSheetVisible::Visible;
    const QString part = it->second.fTarget;
    ReadSheet(xls, zip.Open(part), fileName, part, strings, xfMap, styles);
    for (const auto& [sid, srel] : ReadRels(zip, part, fileName))
      if (srel.fType.endsWith(QLatin1String("/comments")) && zip.Has(srel.fTarget))
        ReadComments(xls, zip.Read(srel.fTarget), fileName, srel.fTarget);
  });
  // Beyond reporting an empty workbook, this guarantees at least one sheet for the clamp at the
  // end, whose upper bound would otherwise be -1, below its lower one.
  if (sheetIndex == 0) Fail(fileName, QStringLiteral("it holds no worksheet"));

  Each(Child(root, "definedNames"), "definedName", [&](pugi::xml_node n) {
    TXlsDefinedName name;
    name.fName = AttrText(n, "name");
    // Built-in names lose their prefix of six characters: "_xlnm.Print_Area" becomes "Print_Area".
    if (name.fName.startsWith(QLatin1String("_xlnm."))) name.fName = name.fName.mid(6);
    if (Attr(n, "localSheetId")) name.fLocalSheet = AttrInt(n, "localSheetId") + 1;
    name.fRefersTo = QLatin1Char('=') + QString::fromUtf8(n.text().get());
    if (name.fLocalSheet > sheetIndex) name.fLocalSheet = 0;
    xls.NamesRef().push_back(name);
  });
  const int active = AttrInt(Child(Child(root, "bookViews"), "workbookView"), "activeTab", 0);
  xls.SetActiveIndex(std::clamp(active, 0, sheetIndex - 1));
}
