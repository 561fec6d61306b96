// The cached results of formulas: the engine computes what it can, so that
// a saved workbook reads right in a reader that takes the stored values.
//
// Understood: numbers, cell references and ranges of the formula's own sheet
// (with or without "$"), + - * / with parentheses and signs, and SUM,
// AVERAGE, MIN, MAX and COUNT over ranges, references and expressions. A
// range or reference given to a function counts its numbers only (text,
// booleans and empty cells are left out), as a spreadsheet does. Anything
// else (another sheet, text, an error, a circular reference, a division by
// zero) leaves the formula without a computed result.

#include "support/XlsFile.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace {

constexpr int kMaxDepth = 64;

// Results of the formula cells met so far, by sheet, row and column; a cell
// being computed is marked, so a circular reference fails instead of
// recursing.
struct TMemo {
  enum TState : std::uint8_t { Computing, Done };
  struct TEntry {
    TState fState = Computing;
    std::optional<double> fValue;
  };
  std::unordered_map<std::uint64_t, TEntry> fCells;
  static std::uint64_t Key(int sheet0, int row, int col) {
    return (std::uint64_t(sheet0) << 40) | (std::uint64_t(row) << 16) | std::uint64_t(col);
  }
};

class TEvaluator {
public:
  TEvaluator(const TXlsFile& xls, int sheet0, int depth, TMemo& memo)
      : fXls(xls), fSheet(xls.SheetAt(sheet0)), fSheet0(sheet0), fDepth(depth), fMemo(memo) {}

  std::optional<double> Run(QStringView formula) {
    fText = formula;
    fAt = 0;
    if (fAt < fText.size() && fText[fAt] == QLatin1Char('=')) ++fAt;
    const std::optional<double> v = Expression();
    Blanks();
    if (!v || fAt != fText.size() || !std::isfinite(*v)) return std::nullopt;
    return v;
  }

private:
  struct TAggregate {
    double fSum = 0, fMin = 0, fMax = 0;
    long long fCount = 0;
    void Add(double v) {
      fMin = fCount == 0 ? v : std::min(fMin, v);
      fMax = fCount == 0 ? v : std::max(fMax, v);
      fSum += v;
      ++fCount;
    }
  };

  void Blanks() {
    while (fAt < fText.size() && fText[fAt].isSpace()) ++fAt;
  }
  bool Take(char c) {
    Blanks();
    if (fAt < fText.size() && fText[fAt] == QLatin1Char(c)) {
      ++fAt;
      return true;
    }
    return false;
  }

  std::optional<double> Expression() {
    std::optional<double> v = Term();
    while (v) {
      if (Take('+')) {
        const auto r = Term();
        v = r ? std::optional<double>(*v + *r) : std::nullopt;
      } else if (Take('-')) {
        const auto r = Term();
        v = r ? std::optional<double>(*v - *r) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> Term() {
    std::optional<double> v = Factor();
    while (v) {
      if (Take('*')) {
        const auto r = Factor();
        v = r ? std::optional<double>(*v * *r) : std::nullopt;
      } else if (Take('/')) {
        const auto r = Factor();
        v = r && *r != 0 ? std::optional<double>(*v / *r) : std::nullopt;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> Factor() {
    if (Take('-')) {
      const auto v = Factor();
      return v ? std::optional<double>(-*v) : std::nullopt;
    }
    if (Take('+')) return Factor();
    if (Take('(')) {
      const auto v = Expression();
      return v && Take(')') ? v : std::nullopt;
    }
    Blanks();
    if (fAt >= fText.size()) return std::nullopt;
    if (fText[fAt].isDigit() || fText[fAt] == QLatin1Char('.')) return Number();
    const qsizetype start = fAt;
    int row = 0, col = 0;
    if (Reference(row, col)) {
      Blanks();
      if (fAt < fText.size() && fText[fAt] == QLatin1Char(':')) return std::nullopt;  // a range outside a function
      return CellNumber(row, col);
    }
    fAt = start;
    return Function();
  }

  std::optional<double> Number() {
    const qsizetype start = fAt;
    while (fAt < fText.size() && (fText[fAt].isDigit() || fText[fAt] == QLatin1Char('.'))) ++fAt;
    if (fAt < fText.size() && (fText[fAt] == QLatin1Char('e') || fText[fAt] == QLatin1Char('E'))) {
      qsizetype k = fAt + 1;
      if (k < fText.size() && (fText[k] == QLatin1Char('+') || fText[k] == QLatin1Char('-'))) ++k;
      if (k < fText.size() && fText[k].isDigit()) {
        fAt = k;
        while (fAt < fText.size() && fText[fAt].isDigit()) ++fAt;
      }
    }
    bool ok = false;
    const double v = fText.mid(start, fAt - start).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
  }

  // A1 form with optional "$" marks; false (position unchanged past the
  // blanks) when the text there is not a reference.
  bool Reference(int& row, int& col) {
    Blanks();
    qsizetype k = fAt;
    if (k < fText.size() && fText[k] == QLatin1Char('$')) ++k;
    long long c = 0;
    int letters = 0;
    while (k < fText.size() && letters < 4) {
      const char16_t ch = QChar::toUpper(fText[k].unicode());
      if (ch < u'A' || ch > u'Z') break;
      c = c * 26 + (ch - u'A' + 1);
      ++letters;
      ++k;
    }
    if (letters == 0 || letters > 3) return false;
    if (k < fText.size() && fText[k] == QLatin1Char('$')) ++k;
    long long r = 0;
    int digits = 0;
    while (k < fText.size() && fText[k].isDigit() && digits < 8) {
      r = r * 10 + fText[k].digitValue();
      ++digits;
      ++k;
    }
    if (digits == 0 || r < 1 || r > TXlsFile::MaxRows || c > TXlsFile::MaxCols) return false;
    // A name such as "A1B" or a function "LOG10(" is not a reference.
    if (k < fText.size() && (fText[k].isLetterOrNumber() || fText[k] == QLatin1Char('_') ||
                             fText[k] == QLatin1Char('(') || fText[k] == QLatin1Char('!')))
      return false;
    fAt = k;
    row = int(r);
    col = int(c);
    return true;
  }

  // The value of a cell, a formula cell computed.
  std::optional<TCellValue> CellValue(const TXlsCell& cell, int row, int col) const {
    const TCellValue& v = cell.fValue;
    if (v.fKind != TCellValueKind::Formula) return v;
    const std::uint64_t key = TMemo::Key(fSheet0, row, col);
    auto [it, added] = fMemo.fCells.try_emplace(key);
    if (!added) {
      if (it->second.fState == TMemo::Computing) return std::nullopt;
      return it->second.fValue ? std::optional<TCellValue>(TCellValue(*it->second.fValue)) : std::nullopt;
    }
    if (fDepth >= kMaxDepth) {
      fMemo.fCells.erase(it);
      return std::nullopt;
    }
    const std::optional<double> inner = TEvaluator(fXls, fSheet0, fDepth + 1, fMemo).Run(v.fFormula);
    TMemo::TEntry& entry = fMemo.fCells[key];
    entry.fState = TMemo::Done;
    entry.fValue = inner;
    return inner ? std::optional<TCellValue>(TCellValue(*inner)) : std::nullopt;
  }

  const TXlsCell* Find(int row, int col) const {
    if (row > int(fSheet.fRows.size())) return nullptr;
    const auto& cells = fSheet.fRows[std::size_t(row - 1)].fCells;
    return col <= int(cells.size()) ? &cells[std::size_t(col - 1)] : nullptr;
  }

  // A reference in arithmetic: empty is 0, a boolean 1 or 0, text fails.
  std::optional<double> CellNumber(int row, int col) const {
    const TXlsCell* cell = Find(row, col);
    if (!cell) return 0.0;
    const std::optional<TCellValue> v = CellValue(*cell, row, col);
    if (!v) return std::nullopt;
    switch (v->fKind) {
      case TCellValueKind::Empty: return 0.0;
      case TCellValueKind::Number: return v->fNumber;
      case TCellValueKind::DateTime: return OleToSerial(v->fNumber, fXls.OptionsDates1904());
      case TCellValueKind::Boolean: return v->fBoolean ? 1.0 : 0.0;
      default: return std::nullopt;
    }
  }

  // The numbers of a block into the aggregate; false on an error value.
  bool AddBlock(int row1, int col1, int row2, int col2, TAggregate& into) const {
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    const int lastRow = std::min(row2, int(fSheet.fRows.size()));
    for (int r = row1; r <= lastRow; ++r) {
      const auto& cells = fSheet.fRows[std::size_t(r - 1)].fCells;
      const int lastCol = std::min(col2, int(cells.size()));
      for (int c = col1; c <= lastCol; ++c) {
        const TCellValueKind kind = cells[std::size_t(c - 1)].fValue.fKind;
        if (kind == TCellValueKind::Empty || kind == TCellValueKind::Text || kind == TCellValueKind::Boolean) continue;
        const std::optional<TCellValue> v = CellValue(cells[std::size_t(c - 1)], r, c);
        if (!v || v->fKind == TCellValueKind::Error) return false;
        if (v->fKind == TCellValueKind::Number) into.Add(v->fNumber);
        else if (v->fKind == TCellValueKind::DateTime) into.Add(OleToSerial(v->fNumber, fXls.OptionsDates1904()));
      }
    }
    return true;
  }

  std::optional<double> Function() {
    Blanks();
    const qsizetype start = fAt;
    while (fAt < fText.size() && fText[fAt].isLetter()) ++fAt;
    const QString name = fText.mid(start, fAt - start).toString().toUpper();
    enum { Sum, Average, Min, Max, Count } kind;
    if (name == QLatin1String("SUM")) kind = Sum;
    else if (name == QLatin1String("AVERAGE")) kind = Average;
    else if (name == QLatin1String("MIN")) kind = Min;
    else if (name == QLatin1String("MAX")) kind = Max;
    else if (name == QLatin1String("COUNT")) kind = Count;
    else return std::nullopt;
    if (!Take('(')) return std::nullopt;
    TAggregate all;
    if (!Take(')')) {
      do {
        const qsizetype argument = fAt;
        int r1 = 0, c1 = 0;
        if (Reference(r1, c1)) {
          int r2 = r1, c2 = c1;
          if (Take(':') && !Reference(r2, c2)) return std::nullopt;
          Blanks();
          if (fAt < fText.size() && fText[fAt] != QLatin1Char(',') && fText[fAt] != QLatin1Char(')')) {
            fAt = argument;  // a reference inside an expression
          } else {
            if (!AddBlock(r1, c1, r2, c2, all)) return std::nullopt;
            continue;
          }
        }
        const std::optional<double> v = Expression();
        if (!v) return std::nullopt;
        all.Add(*v);
      } while (Take(','));
      if (!Take(')')) return std::nullopt;
    }
    switch (kind) {
      case Sum: return all.fSum;
      case Average: return all.fCount > 0 ? std::optional<double>(all.fSum / double(all.fCount)) : std::nullopt;
      case Min: return all.fMin;
      case Max: return all.fMax;
      case Count: return double(all.fCount);
    }
    return std::nullopt;
  }

  const TXlsFile& fXls;
  const TXlsSheet& fSheet;
  int fSheet0;
  int fDepth;
  TMemo& fMemo;
  QStringView fText;
  qsizetype fAt = 0;
};

}  // namespace

bool EvaluateFormula(const TXlsFile& xls, int sheet0, const QString& formula, TCellValue& result) {
  TMemo memo;
  const std::optional<double> v = TEvaluator(xls, sheet0, 0, memo).Run(formula);
  if (!v) return false;
  result = TCellValue(*v);
  return true;
}

void TXlsFile::Recalc() {
  // Results first, stored after: a formula reads the others as computed,
  // whatever order they come in.
  TMemo memo;
  std::vector<std::pair<TXlsCell*, double>> results;
  for (int s = 0; s < SheetCount(); ++s) {
    std::vector<TXlsRow>& rows = SheetAt(s).fRows;
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].fCells.size(); ++c) {
        TXlsCell& cell = rows[r].fCells[c];
        if (cell.fValue.fKind != TCellValueKind::Formula) continue;
        const std::uint64_t key = TMemo::Key(s, int(r + 1), int(c + 1));
        std::optional<double> v;
        if (const auto found = memo.fCells.find(key); found != memo.fCells.end()) {
          v = found->second.fValue;
        } else {
          memo.fCells[key] = {};
          v = TEvaluator(*this, s, 0, memo).Run(cell.fValue.fFormula);
          memo.fCells[key] = {TMemo::Done, v};
        }
        if (v) results.emplace_back(&cell, *v);
      }
  }
  for (auto& [cell, v] : results) cell->fValue = TCellValue::Formula(cell->fValue.fFormula, TCellValue(v));
}
