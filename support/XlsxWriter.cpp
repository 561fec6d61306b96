// Writes the workbook model as .xlsx through libxlsxwriter.

#include "support/XlsFile.h"
#include "support/XmlText.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>

#include "support/Parallel.h"

namespace {

// Turns a TXlsFile into a file on disk in a single pass: the default font, then the sheets in
// order, then the defined names, which need the sheet handles gathered on the way. Big workbooks
// without merged cells run in the library's constant-memory mode, where a row cannot be revisited,
// so rows, cells and comments go out in ascending order. In that mode runs of simple rows can skip
// the library's cell calls: their XML is built in parallel and appended to the sheet's own
// temporary file, while the library's counters are kept in step. Library errors end in EXlsError.
// For macro-enabled output the finished zip is reopened and one content type is replaced.
bool gDirectRows = true;

// Zero means "unset" to the library, so a real black (fRgb 0) has to go through its own
// LXW_COLOR_BLACK constant or it would be lost.
lxw_color_t LxwColor(const TExcelColor& c) {
  if (c.fAutomatic) return LXW_COLOR_UNSET;
  return c.fRgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : c.fRgb;
}

// Good for one save: the format cache, sheet handles and kept strings belong to the one workbook
// that Run opens. It holds the model by reference, so the model must outlive it. Model rows,
// columns and sheet numbers count from 1, the library's from 0, hence the many "- 1" terms.
class TWriter {
public:
  TWriter(const TXlsFile& xls, const QString& path) : fXls(xls), fPath(path) {}

  void Run() {
    // The memory mode is fixed when the workbook is created, so it has to be decided for all
    // sheets before the first one is written.
    lxw_workbook_options options{};
    // Big workbooks stream their rows; merged blocks need the in-memory mode.
    options.constant_memory = UseConstantMemory() ? LXW_TRUE : LXW_FALSE;
    fWb = workbook_new_opt(QFile::encodeName(fPath).constData(), &options);
    if (!fWb) Fail(QStringLiteral("the file cannot be created"));
    // From here on the workbook is open, and workbook_close is also what frees it. An exception
    // therefore closes it first and then travels on; the result of that close is ignored so the
    // first error is the one reported.
    try {
      SetNormalFont();
      for (int s = 0; s < fXls.SheetCount(); ++s) WriteSheet(s);
      // Must follow the sheet loop: repeated title rows are set through the handles WriteSheet
      // stores in fSheets.
      WriteNames();
    } catch (...) {
      workbook_close(fWb);
      throw;
    }
    // The library assembles the package only now, so disk and zip errors surface here rather than
    // in the earlier write calls.
    const lxw_error err = workbook_close(fWb);
    fWb = nullptr;
    if (err != LXW_NO_ERROR) Fail(QString::fromUtf8(lxw_strerror(err)));
  }

private:
  [[noreturn]] void Fail(const QString& why) const {
    throw EXlsError(QStringLiteral("Cannot save \"%1\": %2").arg(fPath, why).toStdString());
  }
  // An out-of-range index is let through on purpose: a cell beyond the library's row or column
  // limit is left out and the save goes on. Other errors stop it.
  void Check(lxw_error err) {
    if (err != LXW_NO_ERROR && err != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) Fail(QString::fromUtf8(lxw_strerror(err)));
  }
  // Names, comments and conditions: without the characters XML 1.0
  // forbids, which the library writes as they are.
  const char* Keep(const QString& s) {
    // The returned pointer stays valid for the writer's lifetime, because a list does not move its
    // entries as it grows. Utf8, by contrast, reuses one buffer.
    fKeep.push_back(XmlSafeText(s).toUtf8());
    return fKeep.back().constData();
  }

  bool UseConstantMemory() const {
    long long cells = 0;
    for (int s = 0; s < fXls.SheetCount(); ++s) {
      const TXlsSheet& sh = fXls.SheetAt(s);
      // One merged block on one sheet puts the whole workbook in memory. The block is first
      // written as blanks and its top-left cell is overwritten later, which a streamed row does
      // not allow.
      if (!sh.fMerged.empty()) return false;
      // Counts the stored cells, empty ones included, so this is an upper bound on what gets
      // written.
      for (const auto& row : sh.fRows) cells += row.fCells.size();
    }
    return cells > TXlsFile::StreamingThreshold();
  }

  void SetNormalFont() {
    // The first format in the library's list is the default one it creates with the workbook.
    // Cells without a format of their own use it, so changing it here changes their font.
    lxw_format* def = fWb->formats->stqh_first;
    const TFlxFormat normal = fXls.GetNormalStyle();
    if (!def) return;
    if (normal.fFont.fName != QLatin1String("Calibri")) {
      format_set_font_name(def, normal.fFont.fName.toUtf8().constData());
      format_set_font_scheme(def, "");
    }
    // Sizes are in twentieths of a point: 220 is 11 points, which the library already has as its
    // default.
    if (normal.fFont.fSize20 != 220) format_set_font_size(def, normal.fFont.fSize20 / 20.0);
  }

  // Maps a model format index to a library format, built on first request and cached. Null means
  // "the default format" and comes back both for a negative index and for a format equal to the
  // Normal style, so callers can pass the result on without a check.
  lxw_format* Format(int index) {
    if (index < 0) return nullptr;
    // The flag, not the pointer, tells whether the entry was made, since null is a valid cached
    // answer.
    if (std::size_t(index) < fFormats.size() && fFormats[std::size_t(index)].first)
      return fFormats[std::size_t(index)].second;
    const TFlxFormat& f = fXls.GetFormat(index);
    TFlxFormat plain = fXls.GetNormalStyle();
    lxw_format* x = nullptr;
    if (!(f == plain)) {
      x = workbook_add_format(fWb);
      format_set_font_name(x, f.fFont.fName.toUtf8().constData());
      if (f.fFont.fName != QLatin1String("Calibri")) format_set_font_scheme(x, "");
      format_set_font_size(x, f.fFont.fSize20 / 20.0);
      if (!f.fFont.fColor.fAutomatic) format_set_font_color(x, LxwColor(f.fFont.fColor));
      const TFlxFontStyleSet st = f.fFont.fStyle;
      if (st.Contains(TFlxFontStyle::Bold)) format_set_bold(x);
      if (st.Contains(TFlxFontStyle::Italic)) format_set_italic(x);
      if (st.Contains(TFlxFontStyle::StrikeOut)) format_set_font_strikeout(x);
      if (st.Contains(TFlxFontStyle::Superscript)) format_set_font_script(x, LXW_FONT_SUPERSCRIPT);
      if (st.Contains(TFlxFontStyle::Subscript)) format_set_font_script(x, LXW_FONT_SUBSCRIPT);
      if (st.Contains(TFlxFontStyle::Outline)) format_set_font_outline(x);
      if (st.Contains(TFlxFontStyle::Shadow)) format_set_font_shadow(x);
      if (st.Contains(TFlxFontStyle::Condense)) format_set_font_condense(x);
      if (st.Contains(TFlxFontStyle::Extend)) format_set_font_extend(x);
      if (!f.fFormat.isEmpty() && f.fFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0)
        format_set_num_format(x, f.fFormat.toUtf8().constData());
      // The enum value is passed as it is, so THFlxAlignment must keep the numbering of the
      // LXW_ALIGN constants. The fill pattern and border style casts below depend on the same kind
      // of match.
      if (f.fHAlignment != THFlxAlignment::general) format_set_align(x, std::uint8_t(f.fHAlignment));
      // Indexed by TVFlxAlignment, so the entries must stay in that enum's order.
      static const std::uint8_t valign[] = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                            LXW_ALIGN_VERTICAL_BOTTOM, LXW_ALIGN_VERTICAL_JUSTIFY,
                                            LXW_ALIGN_VERTICAL_DISTRIBUTED};
      if (f.fVAlignment != TVFlxAlignment::bottom) format_set_align(x, valign[std::uint8_t(f.fVAlignment)]);
      if (f.fWrapText) format_set_text_wrap(x);
      if (f.fShrinkToFit) format_set_shrink(x);
      if (f.fIndent) format_set_indent(x, f.fIndent);
      // The model counts 1 to 90 as upward turns and 91 to 180 as downward ones, where the library
      // wants negative degrees: 135 becomes 90 - 135 = -45. The value 255 is stacked text, which
      // the library knows as 270.
      if (f.fRotation == 255) format_set_rotation(x, 270);
      else if (f.fRotation > 90 && f.fRotation <= 180) format_set_rotation(x, std::int16_t(90 - f.fRotation));
      else if (f.fRotation > 0 && f.fRotation <= 90) format_set_rotation(x, f.fRotation);
      if (!f.fLocked) format_set_unlocked(x);
      if (f.fHidden) format_set_hidden(x);
      if (f.fFill.fPattern != TFlxPatternStyle::None) {
        format_set_pattern(x, std::uint8_t(f.fFill.fPattern));
        // An automatic foreground is given as black, because LxwColor would turn it into "unset".
        const lxw_color_t fg = f.fFill.fFgColor.fAutomatic ? lxw_color_t(LXW_COLOR_BLACK) : LxwColor(f.fFill.fFgColor);
        format_set_fg_color(x, fg);
        // A solid fill shows just its foreground. Given both colours for a solid pattern, the
        // library swaps them, so the background is held back here.
        if (!f.fFill.fBgColor.fAutomatic && f.fFill.fPattern != TFlxPatternStyle::Solid)
          format_set_bg_color(x, LxwColor(f.fFill.fBgColor));
      }
      auto side = [&](const TFlxOneBorder& b, void (*setStyle)(lxw_format*, std::uint8_t),
                      void (*setColor)(lxw_format*, lxw_color_t)) {
        if (b.fStyle == TFlxBorderStyle::None) return;
        setStyle(x, std::uint8_t(b.fStyle));
        if (!b.fColor.fAutomatic) setColor(x, LxwColor(b.fColor));
      };
      side(f.fBorders.fLeft, format_set_left, format_set_left_color);
      side(f.fBorders.fRight, format_set_right, format_set_right_color);
      side(f.fBorders.fTop, format_set_top, format_set_top_color);
      side(f.fBorders.fBottom, format_set_bottom, format_set_bottom_color);
    }
    // Entries skipped by the resize keep a false flag and are built when they are asked for. A
    // null result is stored too, which saves comparing with the Normal style again.
    if (fFormats.size() <= std::size_t(index)) fFormats.resize(std::size_t(index) + 1);
    fFormats[std::size_t(index)] = {true, x};
    return x;
  }

  static double LxwWidth(int width256) {
    // libxlsxwriter adds the cell padding to the width it is given.
    const double stored = width256 / 256.0;
    if (stored <= 0) return 0;
    // Reverses the library's sum, which adds 5 pixels of padding at 7 pixels a character. A stored
    // width of 10 gives 10 - 5/7 = 9.286, and the library makes (65 + 5) / 7 = 10 of it. Below one
    // character it scales by 12/7 instead, so a stored 1.0 goes in as 0.583. The two branches meet
    // at 12/7, which is a width of exactly 1.
    return stored < 12.0 / 7 ? stored * 7 / 12 : stored - 5.0 / 7;
  }

  void WriteSheet(int index0) {
    const TXlsSheet& sh = fXls.SheetAt(index0);
    lxw_worksheet* ws = workbook_add_worksheet(fWb, Keep(sh.fName));
    if (!ws) Fail(QStringLiteral("the sheet name \"%1\" is not valid").arg(sh.fName));
    // Pushed in sheet order, so fSheets[n - 1] is model sheet n; WriteNames relies on that.
    fSheets.push_back(ws);
    const bool date1904 = fXls.OptionsDates1904();

    // Columns come before the rows, because a cell without its own format takes the column's at
    // the time it is written, in the library as well as in StyleIndex.
    for (const auto& [col, c] : sh.fColumns) {
      lxw_row_col_options opt{};
      opt.hidden = c.fHidden;
      const double w = c.fWidth >= 0 ? LxwWidth(c.fWidth) : LXW_DEF_COL_WIDTH;
      Check(worksheet_set_column_opt(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), w, Format(c.fFormat), &opt));
    }
    for (const auto& m : sh.fMerged) {
      // The top-left cell may lie outside the stored rows or cells; the block then gets no format.
      // The merge call writes blanks, and the cell loop below puts the real value over the first
      // one, so this order matters.
      const TXlsCell* first = nullptr;
      if (m.fRow1 <= int(sh.fRows.size()) && m.fCol1 <= int(sh.fRows[m.fRow1 - 1].fCells.size()))
        first = &sh.fRows[m.fRow1 - 1].fCells[m.fCol1 - 1];
      Check(worksheet_merge_range(ws, lxw_row_t(m.fRow1 - 1), lxw_col_t(m.fCol1 - 1), lxw_row_t(m.fRow2 - 1),
                                  lxw_col_t(m.fCol2 - 1), "", Format(first ? first->fFormat : -1)));
    }
    // Row by row, each row's options before its cells and its comments after
    // them (the streaming mode needs this order). A streamed sheet without
    // comments writes its plain rows itself.
    const bool direct = gDirectRows && ws->optimize && ws->file && ws->file == ws->optimize_tmpfile &&
                        sh.fComments.empty() && !date1904;
    // Comments are sorted by row and then column, so one iterator moving forward beside the row
    // loop is enough.
    auto nextComment = sh.fComments.begin();
    for (int r = 1; r <= int(sh.fRows.size()); ++r) {
      // Neighbouring plain rows are collected into one run to give the parallel formatter a large
      // batch. With rows 5 to 9 plain, end becomes 10, r is set to 9, and the loop's ++r goes on
      // at 10.
      if (direct && PlainRow(sh.fRows[r - 1])) {
        int end = r + 1;
        while (end <= int(sh.fRows.size()) && PlainRow(sh.fRows[end - 1])) ++end;
        WritePlainRows(ws, sh, r, end);
        r = end - 1;
        continue;
      }
      // Catches up on comments of earlier rows before row r begins, as a streamed row cannot be
      // reopened.
      for (; nextComment != sh.fComments.end() && nextComment->first.first < r; ++nextComment)
        WriteComment(ws, *nextComment);
      const TXlsRow& row = sh.fRows[r - 1];
      if (row.fHeight >= 0 || row.fFormat >= 0 || row.fHidden) {
        lxw_row_col_options opt{};
        opt.hidden = row.fHidden;
        // Heights are twentieths of a point, so 300 gives 15. A negative height means none was
        // set, and the default is passed because the call always takes one.
        const double h = row.fHeight >= 0 ? row.fHeight / 20.0 : LXW_DEF_ROW_HEIGHT;
        Check(worksheet_set_row_opt(ws, lxw_row_t(r - 1), h, Format(row.fFormat), &opt));
      }
      const auto& cells = row.fCells;
      for (int c = 1; c <= int(cells.size()); ++c) {
        const TXlsCell& cell = cells[c - 1];
        // An empty cell that has a format still has to be written, or its fill and borders would
        // vanish.
        if (cell.fValue.IsEmpty() && cell.fFormat < 0) continue;
        WriteCell(ws, r - 1, c - 1, cell, date1904);
      }
      // The library holds a streamed row until the next one starts: the
      // plain rows that may follow go straight to its file.
      if (direct) lxw_worksheet_write_single_row(ws);
    }
    // Comments on the last stored row, or below it, are still waiting when the loop ends.
    for (; nextComment != sh.fComments.end(); ++nextComment) WriteComment(ws, *nextComment);
    for (const TXlsImage& image : sh.fImages) {
      // The picture's own size: the library scales by the resolution the PNG
      // states, so the scale undoes it.
      lxw_image_options opt{};
      opt.x_scale = opt.y_scale = 1;
      opt.description = const_cast<char*>("");
      const QImage picture = QImage::fromData(image.fData, "PNG");
      if (picture.isNull()) Fail(QStringLiteral("a picture is not a PNG"));
      const double dpmX = picture.dotsPerMeterX(), dpmY = picture.dotsPerMeterY();
      // Dots per metre times 0.0254 is dots per inch. A PNG of 300 dpi gets 300 / 96 = 3.125,
      // which cancels the library's own factor of 96 / 300, so 600 pixels stay 600. Without a
      // stated resolution the scale remains 1.
      if (dpmX > 0) opt.x_scale = dpmX * 0.0254 / 96.0;
      if (dpmY > 0) opt.y_scale = dpmY * 0.0254 / 96.0;
      Check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(image.fRow - 1), lxw_col_t(image.fCol - 1),
                                              reinterpret_cast<const unsigned char*>(image.fData.constData()),
                                              std::size_t(image.fData.size()), &opt));
    }
    for (const auto& cf : sh.fConditionalFormats) {
      for (const auto& rule : cf.fRules) {
        lxw_conditional_format x{};
        x.type = LXW_CONDITIONAL_TYPE_CELL;
        // Looked up by TConditionType, so the order must follow that enum. Its first entry stands
        // for no condition, and such rules are skipped below.
        static const std::uint8_t crit[] = {
            LXW_CONDITIONAL_CRITERIA_NONE, LXW_CONDITIONAL_CRITERIA_BETWEEN,
            LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN, LXW_CONDITIONAL_CRITERIA_EQUAL_TO,
            LXW_CONDITIONAL_CRITERIA_NOT_EQUAL_TO, LXW_CONDITIONAL_CRITERIA_GREATER_THAN,
            LXW_CONDITIONAL_CRITERIA_LESS_THAN, LXW_CONDITIONAL_CRITERIA_GREATER_THAN_OR_EQUAL_TO,
            LXW_CONDITIONAL_CRITERIA_LESS_THAN_OR_EQUAL_TO};
        x.criteria = crit[std::uint8_t(rule.fType)];
        if (x.criteria == LXW_CONDITIONAL_CRITERIA_NONE) continue;
        auto formula = [&](const QString& f) {
          // Formulas go over without the leading equals sign: "=A1" becomes "A1".
          return const_cast<char*>(Keep(f.startsWith(QLatin1Char('=')) ? f.mid(1) : f));
        };
        if (rule.fType == TConditionType::Between || rule.fType == TConditionType::NotBetween) {
          x.min_value_string = formula(rule.fFormula1);
          x.max_value_string = formula(rule.fFormula2);
        } else {
          x.value_string = formula(rule.fFormula1);
        }
        // Made per rule and kept out of the fFormats cache, because it belongs to the condition
        // and not to a model format index. It carries just a font colour, black when the rule's
        // colour is automatic.
        lxw_format* fmt = workbook_add_format(fWb);
        format_set_font_color(fmt, LxwColor(rule.fFontColor.fAutomatic ? TExcelColor::FromRgb(0) : rule.fFontColor));
        x.format = fmt;
        x.stop_if_true = rule.fStopIfTrue;
        Check(worksheet_conditional_format_range(ws, lxw_row_t(cf.fRange.fRow1 - 1), lxw_col_t(cf.fRange.fCol1 - 1),
                                                 lxw_row_t(cf.fRange.fRow2 - 1), lxw_col_t(cf.fRange.fCol2 - 1), &x));
      }
    }
    if (sh.fFreezeRows > 0 || sh.fFreezeCols > 0)
      worksheet_freeze_panes(ws, lxw_row_t(sh.fFreezeRows), lxw_col_t(sh.fFreezeCols));
    if (sh.fSelRow != 1 || sh.fSelCol != 1)
      worksheet_set_selection(ws, lxw_row_t(sh.fSelRow - 1), lxw_col_t(sh.fSelCol - 1), lxw_row_t(sh.fSelRow - 1),
                              lxw_col_t(sh.fSelCol - 1));
    const TXlsPageSetup& ps = sh.fPageSetup;
    if (ps.fOrientation == TPrintOrientation::Landscape) worksheet_set_landscape(ws);
    else if (ps.fOrientation == TPrintOrientation::Portrait) worksheet_set_portrait(ws);
    // The library takes the paper code as one byte; a value outside 1 to 255 would be cut to a
    // different code, so it is left at the default.
    if (ps.fPaperSize > 0 && ps.fPaperSize < 256) worksheet_set_paper(ws, std::uint8_t(ps.fPaperSize));
    if (ps.fFitToPages) worksheet_fit_to_pages(ws, std::uint16_t(ps.fFitWidth), std::uint16_t(ps.fFitHeight));
    if (ps.fPrintGridLines) worksheet_gridlines(ws, LXW_SHOW_ALL_GRIDLINES);
    if (ps.fCenterHorizontally) worksheet_center_horizontally(ws);
    if (ps.fCenterVertically) worksheet_center_vertically(ws);
    // Setting a scale switches off fit-to-pages in the library, so with both present a scale other
    // than 100, coming second, wins.
    if (ps.fScale != 100 && ps.fScale >= 10 && ps.fScale <= 400) worksheet_set_print_scale(ws, std::uint16_t(ps.fScale));
    if (ps.fXResolution > 0 || ps.fYResolution > 0) {
      // The resolution is written straight into the worksheet struct, clamped to 16 bits. The
      // changed flag has to be raised by hand, or the library may leave the page setup element
      // out.
      ws->horizontal_dpi = std::uint16_t(std::clamp(ps.fXResolution, 0, 65535));
      ws->vertical_dpi = std::uint16_t(std::clamp(ps.fYResolution, 0, 65535));
      ws->page_setup_changed = LXW_TRUE;
    }
    // The active sheet stays visible even if the model hides it, as a workbook must open on a
    // visible sheet. Hidden states of other kinds all become plain hidden.
    if (sh.fVisible != TXlsSheetVisible::Visible && index0 + 1 != fXls.ActiveSheet()) worksheet_hide(ws);
    if (index0 + 1 == fXls.ActiveSheet()) worksheet_activate(ws);
  }

  bool IsDateFormat(int index) {
    auto it = fDateFormats.find(index);
    if (it != fDateFormats.end()) return it->second;
    bool hasDate = false, hasTime = false;
    // Formats a sample value just for the two flags and drops the text. The answer is cached per
    // format index, since WriteCell may ask for it at each number of a 1904 workbook.
    FormatNumberText(TCellValue(1.0), fXls.GetFormat(index).fFormat, false, &hasDate, &hasTime);
    return fDateFormats[index] = hasDate || hasTime;
  }

  void WriteComment(lxw_worksheet* ws, const std::pair<const std::pair<int, int>, TXlsComment>& item) {
    const auto& [pos, comment] = item;
    lxw_comment_options opt{};
    if (!comment.fAuthor.isEmpty()) opt.author = const_cast<char*>(Keep(comment.fAuthor));
    // Zero or negative sizes keep the library's default box; large ones are capped at 2000 before
    // the cast to 16 bits.
    if (comment.fWidth > 0) opt.width = std::uint16_t(std::min(comment.fWidth, 2000));
    if (comment.fHeight > 0) opt.height = std::uint16_t(std::min(comment.fHeight, 2000));
    Check(worksheet_write_comment_opt(ws, lxw_row_t(pos.first - 1), lxw_col_t(pos.second - 1),
                                      Keep(comment.fText.fText), &opt));
  }

  // A row the library would write with nothing but its number: no options,
  // and cells of finite numbers, text without control characters, and
  // blanks.
  static bool PlainRow(const TXlsRow& row) {
    // Row options need the library's own row element, so such a row takes the ordinary path.
    if (row.fHeight >= 0 || row.fFormat >= 0 || row.fHidden) return false;
    for (const TXlsCell& cell : row.fCells) {
      const TCellValue& v = cell.fValue;
      switch (v.fKind) {
        case TCellValueKind::Empty: break;
        case TCellValueKind::Number:
          if (!std::isfinite(v.fNumber)) return false;
          break;
        case TCellValueKind::Text:
          // Long text must be cut and control characters escaped. Utf8 and the library do that on
          // the ordinary path, but PlainRowXml does not, so these rows are refused here.
          if (v.fText.size() > 32767) return false;
          for (const QChar ch : v.fText)
            if (ch.unicode() < 0x20 || ch.unicode() >= 0xFFFE) return false;
          break;
        // Dates, booleans, errors and formulas need the conversions in WriteCell.
        default: return false;
      }
    }
    return true;
  }

  // The style index the library gives a cell: its own format, else its
  // column's; 0 for none. Indexes are handed out on first use, so the cells
  // ask in the library's order, row by row.
  std::int32_t StyleIndex(lxw_worksheet* ws, int col0, int format) {
    lxw_format* f = Format(format);
    // Format also returns null for the Normal style, so such a cell takes the column's format,
    // just as the library would decide.
    if (!f && col0 < int(ws->col_formats_max)) f = ws->col_formats[col0];
    return f ? lxw_format_get_xf_index(f) : 0;
  }

  // Rows first to end - 1, all plain, as the library writes a streamed row,
  // formatted in parallel and appended to its file in order.
  void WritePlainRows(lxw_worksheet* ws, const TXlsSheet& sh, int first, int end) {
    // Style indexes in the library's order of first use; the bounds grow as
    // the library's would.
    std::vector<std::int32_t> styles;
    // Offset in styles of each row's first cell, so a worker can find its row without counting
    // through the earlier ones.
    std::vector<std::size_t> rowStart;
    for (int r = first; r < end; ++r) {
      rowStart.push_back(styles.size());
      const auto& cells = sh.fRows[r - 1].fCells;
      for (int c = 1; c <= int(cells.size()); ++c) {
        const TXlsCell& cell = cells[c - 1];
        const bool blank =
            cell.fValue.IsEmpty() || (cell.fValue.fKind == TCellValueKind::Text && cell.fValue.fText.isEmpty());
        // This pass stays on one thread: Format fills the cache and the library hands out style
        // indexes as it goes. The workers afterwards only read the result.
        if (blank && !Format(cell.fFormat)) {
          styles.push_back(-1);  // the library leaves a blank without format out
          continue;
        }
        styles.push_back(StyleIndex(ws, c - 1, cell.fFormat));
        // The direct path bypasses the library's own bookkeeping, so the used range it writes as
        // the sheet's dimension is widened here.
        ws->dim_rowmin = std::min(ws->dim_rowmin, lxw_row_t(r - 1));
        ws->dim_rowmax = std::max(ws->dim_rowmax, lxw_row_t(r - 1));
        ws->dim_colmin = std::min(ws->dim_colmin, lxw_col_t(c - 1));
        ws->dim_colmax = std::max(ws->dim_colmax, lxw_col_t(c - 1));
      }
    }
    rowStart.push_back(styles.size());
    // Tells the library which row was last written, counted from 0: for rows 5 to 9, end is 10 and
    // the value is 8. The next ordinary row then counts as a later one.
    if (ws->optimize_row) ws->optimize_row->row_num = lxw_row_t(end - 2);
    constexpr int kChunk = 2048, kWindow = 64;
    std::vector<std::string> out(kWindow);
    for (int from = first; from < end; from += kChunk * kWindow) {
      // Rounds up, so a short tail gets its own chunk: 5000 rows give (5000 + 2047) / 2048 = 3
      // chunks, the last with 904 rows. A window holds at most 64 * 2048 = 131072 rows, which
      // bounds the text kept in memory.
      const int chunks = std::min(kWindow, (end - from + kChunk - 1) / kChunk);
      // Each task writes to its own string and reads shared data that no longer changes, so no
      // lock is needed.
      par::parallel_for(0, chunks, [&](int k) {
        std::string& text = out[std::size_t(k)];
        text.clear();
        const int r1 = from + k * kChunk, r2 = std::min(end, r1 + kChunk);
        for (int r = r1; r < r2; ++r)
          PlainRowXml(sh.fRows[r - 1], r, styles.data() + rowStart[std::size_t(r - first)], text);
      });
      // Back on the calling thread, the chunks are appended by index, which keeps the rows
      // ascending whichever task finished first.
      for (int k = 0; k < chunks; ++k) {
        const std::string& text = out[std::size_t(k)];
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), ws->file) != text.size())
          Fail(QStringLiteral("the sheet data cannot be written"));
      }
    }
  }

  // One plain row in the library's streamed form; styles: the cells' style
  // indexes, -1 for a cell left out.
  static void PlainRowXml(const TXlsRow& row, int r, const std::int32_t* styles, std::string& text) {
    const std::string number = std::to_string(r);
    bool open = false;
    const auto& cells = row.fCells;
    char buf[64];
    for (int c = 1; c <= int(cells.size()); ++c) {
      const std::int32_t style = styles[c - 1];
      if (style < 0) continue;
      // The row element is opened at the first cell that is really written, so a row of left-out
      // blanks adds nothing to the file.
      if (!open) {
        text += "<row r=\"";
        text += number;
        text += "\">";
        open = true;
      }
      text += "<c r=\"";
      AppendColumnLetters(text, c);
      text += number;
      text += '"';
      if (style > 0) {
        text += " s=\"";
        text += std::to_string(style);
        text += '"';
      }
      const TCellValue& v = cells[c - 1].fValue;
      if (v.fKind == TCellValueKind::Number) {
        const int n = std::snprintf(buf, sizeof buf, "%.16G", v.fNumber);
        text += "><v>";
        text.append(buf, std::size_t(std::max(0, n)));
        text += "</v></c>";
      } else if (v.fKind == TCellValueKind::Text && !v.fText.isEmpty()) {
        const QByteArray utf8 = v.fText.toUtf8();
        const char* data = utf8.constData();
        char* escaped = nullptr;
        // Escaping allocates a new string, so it is done just when a character needs it. The copy
        // is released with free below, which accepts the null of the unescaped case.
        if (utf8.contains('&') || utf8.contains('<') || utf8.contains('>')) data = escaped = lxw_escape_data(data);
        const std::size_t size = std::strlen(data);
        // XML readers may drop spaces at the ends of a text unless the element asks to preserve
        // them.
        text += size > 0 && (data[0] == ' ' || data[size - 1] == ' ')
                    ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                    : " t=\"inlineStr\"><is><t>";
        text.append(data, size);
        text += "</t></is></c>";
        std::free(escaped);
      } else {
        // A blank that reached this point has a style; the attribute is already written and the
        // cell needs no content.
        text += "/>";
      }
    }
    if (open) text += "</row>";
  }

  static void AppendColumnLetters(std::string& text, int col) {
    char letters[4];
    int n = 0;
    // Column letters have no zero digit, hence the "- 1" in both steps. Column 28 gives 27 % 26 =
    // 1, "B", then 27 / 26 = 1, "A", and read backwards that is "AB". Four letters reach column
    // 475254, well past the sheet's last, XFD.
    for (; col > 0; col = (col - 1) / 26) letters[n++] = char('A' + (col - 1) % 26);
    while (n > 0) text += letters[--n];
  }

  // A cell's text as UTF-8, cut at the sheet's 32,767 characters, in a
  // buffer reused from cell to cell.
  const char* Utf8(const QString& text) {
    const qsizetype n = std::min<qsizetype>(text.size(), 32767);
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
    while (i < n && u[i] < 0x80) ++i;
    // Stopped before the end, so some character is not ASCII and a real conversion is needed. Pure
    // ASCII falls through to the byte copy below, which avoids a new allocation for most cells.
    // The pointer returned either way is good until the next call.
    if (i < n) {
      const QStringView part = QStringView(text).left(n);
      // The library escapes control characters; U+FFFE and U+FFFF have no
      // form in XML and are dropped.
      if (part.contains(QChar(0xFFFE)) || part.contains(QChar(0xFFFF)))
        fUtf8 = part.toString().remove(QChar(0xFFFE)).remove(QChar(0xFFFF)).toUtf8();
      else
        fUtf8 = part.toUtf8();
      return fUtf8.constData();
    }
    fUtf8.resize(n);
    char* out = fUtf8.data();
    for (qsizetype k = 0; k < n; ++k) out[k] = char(u[k]);
    return fUtf8.constData();
  }

  void WriteCell(lxw_worksheet* ws, int r, int c, const TXlsCell& cell, bool date1904) {
    lxw_format* fmt = Format(cell.fFormat);
    const TCellValue& v = cell.fValue;
    const lxw_row_t row = lxw_row_t(r);
    const lxw_col_t col = lxw_col_t(c);
    switch (v.fKind) {
      case TCellValueKind::Empty: Check(worksheet_write_blank(ws, row, col, fmt)); break;
      case TCellValueKind::Number: {
        // The file is written in the 1900 date system: dates of a 1904 workbook move with it.
        double x = v.fNumber;
        // A workbook has no text for NaN or infinity: such a cell stays blank.
        if (!std::isfinite(x)) {
          Check(worksheet_write_blank(ws, row, col, fmt));
          break;
        }
        // Day 0 of the 1904 system is day 1462 of the 1900 one. Only numbers shown as dates move;
        // plain amounts keep their value. A cell without a format is judged by format 0.
        if (date1904 && IsDateFormat(cell.fFormat >= 0 ? cell.fFormat : 0)) x += 1462;
        Check(worksheet_write_number(ws, row, col, x, fmt));
        break;
      }
      case TCellValueKind::DateTime:
        // OleToSerial already yields the serial, so the 1462 days are not added here.
        Check(worksheet_write_number(ws, row, col, OleToSerial(v.fNumber, false), fmt));
        break;
      case TCellValueKind::Text:
        if (v.fText.isEmpty()) Check(worksheet_write_blank(ws, row, col, fmt));
        else Check(worksheet_write_string(ws, row, col, Utf8(v.fText), fmt));
        break;
      case TCellValueKind::Boolean: Check(worksheet_write_boolean(ws, row, col, v.fBoolean, fmt)); break;
      // Stored as a text cell holding the error's text, not as an error value.
      case TCellValueKind::Error: Check(worksheet_write_string(ws, row, col, v.fText.toUtf8().constData(), fmt)); break;
      case TCellValueKind::Formula: {
        // The stored result follows its kind: text as a string, a date as its serial, a boolean as
        // 1 or 0, and otherwise the number.
        const QByteArray f = XmlSafeText(v.fFormula).toUtf8();
        // A formula without a computed result stores none (an empty text),
        // never a 0 that readers would show as its value.
        if (v.fResultKind == TCellValueKind::Empty)
          Check(worksheet_write_formula_str(ws, row, col, f.constData(), fmt, ""));
        else if (v.fResultKind == TCellValueKind::Text)
          Check(worksheet_write_formula_str(ws, row, col, f.constData(), fmt, XmlSafeText(v.fText).toUtf8().constData()));
        else if (v.fResultKind == TCellValueKind::DateTime)
          Check(worksheet_write_formula_num(ws, row, col, f.constData(), fmt, OleToSerial(v.fNumber, false)));
        else
          Check(worksheet_write_formula_num(ws, row, col, f.constData(), fmt,
                                            v.fResultKind == TCellValueKind::Boolean ? double(v.fBoolean) : v.fNumber));
        break;
      }
    }
  }

  void WriteNames() {
    // Accepts whole rows with an optional sheet part: "=Data!$1:$3" captures 1 and 3, which become
    // rows 0 to 2 for the library.
    static const QRegularExpression rows(QStringLiteral("^=(?:.*!)?\\$?(\\d+):\\$?(\\d+)$"));
    for (const auto& n : fXls.NamedRanges()) {
      if (n.fLocalSheet > 0 && n.fLocalSheet <= int(fSheets.size()) &&
          n.fName.compare(QLatin1String("Print_Titles"), Qt::CaseInsensitive) == 0) {
        const auto m = rows.match(n.fRefersTo.trimmed());
        if (m.hasMatch())
          Check(worksheet_repeat_rows(fSheets[n.fLocalSheet - 1], lxw_row_t(m.captured(1).toInt() - 1),
                                      lxw_row_t(m.captured(2).toInt() - 1)));
        continue;
      }
      if (n.fName.compare(QLatin1String("Print_Area"), Qt::CaseInsensitive) == 0) continue;
      QString name = n.fName;
      // A sheet prefix is how the library is told that a name is local to one sheet. Apostrophes
      // inside the quoted sheet name are doubled, so Year's becomes 'Year''s'!Rate for a name
      // Rate.
      if (n.fLocalSheet > 0 && n.fLocalSheet <= fXls.SheetCount())
        name = QLatin1Char('\'') + fXls.GetSheetName(n.fLocalSheet).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QStringLiteral("'!") + name;
      Check(workbook_define_name(fWb, Keep(name), Keep(n.fRefersTo)));
    }
  }

  const TXlsFile& fXls;
  QString fPath;
  lxw_workbook* fWb = nullptr;
  // Owned by the workbook, so the pointers are dead once workbook_close has run.
  std::vector<lxw_worksheet*> fSheets;
  std::vector<std::pair<bool, lxw_format*>> fFormats;  // by format index: made yet, and the format
  QByteArray fUtf8;
  std::unordered_map<int, bool> fDateFormats;
  std::list<QByteArray> fKeep;
};

}  // namespace

// Read anew for each sheet, so a change counts from the next sheet on. It matters just for
// streamed sheets that have no comments and use the 1900 date system.
void SetDirectSheetRows(bool value) { gDirectRows = value; }

// The workbook is complete on disk before the macro step begins. If that step fails, the exception
// is thrown but the ordinary file stays at the path.
void WriteXlsx(const TXlsFile& xls, const QString& path, bool macroEnabled) {
  TWriter(xls, path).Run();
  if (!macroEnabled) return;
  // A macro-enabled workbook differs in the content type of its workbook part.
  auto fail = [&] {
    throw EXlsError(QStringLiteral("Cannot save \"%1\": the workbook part cannot be marked macro-enabled").arg(path).toStdString());
  };
  int error = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
  if (!zip) fail();
  const char* name = "[Content_Types].xml";
  zip_stat_t st;
  zip_file_t* f = zip_stat(zip, name, 0, &st) == 0 ? zip_fopen(zip, name, 0) : nullptr;
  if (!f) { zip_discard(zip); fail(); }
  QByteArray types(qsizetype(st.size), Qt::Uninitialized);
  // The whole part has to arrive in this one read; a shorter count is treated as failure, as the
  // rest of the buffer is uninitialised.
  const zip_int64_t got = zip_fread(f, types.data(), st.size);
  zip_fclose(f);
  if (got != zip_int64_t(st.size)) { zip_discard(zip); fail(); }
  types.replace("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
  // The last argument 0 leaves the buffer with the caller. libzip reads it during zip_close, so
  // types must stay alive and unchanged until then.
  zip_source_t* src = zip_source_buffer(zip, types.constData(), zip_uint64_t(types.size()), 0);
  if (!src || zip_file_add(zip, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    // A successful zip_file_add takes over the source; after a failed one it still belongs to this
    // function and must be freed.
    if (src) zip_source_free(src);
    zip_discard(zip);
    fail();
  }
  // The new archive is written at this point. A failed zip_close leaves the handle open, so it has
  // to be discarded.
  if (zip_close(zip) != 0) { zip_discard(zip); fail(); }
}
