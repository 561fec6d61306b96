// Renders cell values through Excel number formats, as Excel displays them
// in the en_US locale.

#include "support/XlsFile.h"

#include <QDate>
#include <QHash>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Turns a cell value and a number format into the text to show. FormatNumberText is the way in: it
// settles texts, booleans, errors and General itself, and for other formats takes the parsed
// sections, picks one by condition or sign, and hands it to RenderDate or RenderNumber. Parsing
// splits the format at its semicolons and turns each section into tokens, which the renderers walk
// in order. Parsed formats are kept in a cache for each thread, so a reference to them holds only
// until the next lookup on that thread. Decimal rounding of numbers goes through FixedText.
QString BuiltinNumberFormat(int id) {
  switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("$#,##0_);($#,##0)");
    case 6: return QStringLiteral("$#,##0_);[Red]($#,##0)");
    case 7: return QStringLiteral("$#,##0.00_);($#,##0.00)");
    case 8: return QStringLiteral("$#,##0.00_);[Red]($#,##0.00)");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return QStringLiteral("m/d/yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yyyy h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mmss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    // An id without a format here gives an empty string, which FormatNumberText renders as
    // General.
    default: return QString();
  }
}

namespace {

// A token's kind may change at the end of ParseSection: a Month can become a Minute, and number
// signs and slashes in a date become Literal.
enum class TTok {
  Literal, Digit, Point, Comma, Percent, Exp, Text, General, Slash,
  Year, Month, Day, Hour, Minute, Second, SubSecond, AmPm, Elapsed
};

struct TToken {
  TTok fKind;
  QString fText;  // literal text, digit char ('0', '#', '?'), exponent sign
  // Also the number of digits for SubSecond, and 5 or 3 for AmPm, which tells "AM/PM" from "A/P".
  int fCount = 0; // length of a date code
};

struct TSection {
  std::vector<TToken> fTokens;
  // fOp and fCondValue mean something only when this is set.
  bool fHasCondition = false;
  QString fOp;
  double fCondValue = 0;
  // Set by the first date or time code met, and already used while the rest of the section is
  // parsed. Later it sends the value to RenderDate instead of RenderNumber.
  bool fIsDate = false;
  bool fHasText = false;
};

// Splits at semicolons that really separate sections, not those in quotes, after an escape or in
// brackets, so 0" a;b";0 gives two sections. Quotes, escapes and brackets are copied as they
// stand, because ParseSection reads them again. At least one section comes back, even for an empty
// format, and the choice of a section relies on that.
std::vector<QString> SplitSections(const QString& f) {
  std::vector<QString> out;
  QString cur;
  bool quoted = false;
  for (int i = 0; i < f.size(); ++i) {
    const QChar c = f[i];
    if (quoted) {
      cur += c;
      if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) { quoted = true; cur += c; continue; }
    // These three signs take the next character with them, so a semicolon or quote after one has
    // no meaning of its own.
    if ((c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) && i + 1 < f.size()) {
      cur += c; cur += f[++i]; continue;
    }
    if (c == QLatin1Char('[')) {
      // A bracket that is never closed is copied like any other character.
      const int end = f.indexOf(QLatin1Char(']'), i);
      if (end > i) { cur += f.mid(i, end - i + 1); i = end; continue; }
    }
    if (c == QLatin1Char(';')) { out.push_back(cur); cur.clear(); continue; }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

// Joins neighbouring literals into one token, so a run of plain characters does not become a token
// for each.
void AddLiteral(std::vector<TToken>& t, const QString& s) {
  if (!t.empty() && t.back().fKind == TTok::Literal) t.back().fText += s;
  else t.push_back({TTok::Literal, s});
}

TSection ParseSection(const QString& s) {
  TSection sec;
  auto& t = sec.fTokens;
  const int n = int(s.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = s[i];
    const QChar lc = c.toLower();
    if (c == QLatin1Char('"')) {
      const int end = s.indexOf(QLatin1Char('"'), i + 1);
      // Without a closing quote the rest of the section is literal.
      const int stop = end < 0 ? n : end;
      AddLiteral(t, s.mid(i + 1, stop - i - 1));
      i = stop;
    } else if (c == QLatin1Char('\\')) {
      if (i + 1 < n) AddLiteral(t, QString(s[++i]));
    } else if (c == QLatin1Char('_')) {
      // The format asks for a gap as wide as the next character; in plain text that is one space,
      // whatever the character.
      if (i + 1 < n) { ++i; AddLiteral(t, QStringLiteral(" ")); }
    } else if (c == QLatin1Char('*')) {
      if (i + 1 < n) ++i;  // fill character: no width to fill here
    } else if (c == QLatin1Char('[')) {
      const int end = s.indexOf(QLatin1Char(']'), i);
      if (end < 0) { AddLiteral(t, QString(c)); continue; }
      const QString inner = s.mid(i + 1, end - i - 1);
      i = end;
      const QString li = inner.toLower();
      // A condition such as [>=100] gives the operator ">=" and the value 100. Matches tests it
      // when the section is chosen.
      if (!li.isEmpty() && (li[0] == QLatin1Char('<') || li[0] == QLatin1Char('>') || li[0] == QLatin1Char('='))) {
        int k = 0;
        while (k < li.size() && QStringLiteral("<>=").contains(li[k])) ++k;
        sec.fHasCondition = true;
        sec.fOp = li.left(k);
        sec.fCondValue = inner.mid(k).trimmed().toDouble();
      } else if (!li.isEmpty() && (li.count(QLatin1Char('h')) == li.size() || li.count(QLatin1Char('m')) == li.size() ||
                                   li.count(QLatin1Char('s')) == li.size())) {
        // Brackets holding only h, only m or only s ask for elapsed time. The letter is stored in
        // lower case, as the minute test below and RenderDate compare it so.
        t.push_back({TTok::Elapsed, QString(li[0]), int(li.size())});
        sec.fIsDate = true;
      } else if (li.startsWith(QLatin1Char('$'))) {
        // A currency symbol with an optional locale after the dash: [$USD-409] has its dash at 4,
        // so the 3 characters from 1 on, "USD", are shown. With nothing between "$" and the dash
        // the literal is empty.
        const int dash = inner.indexOf(QLatin1Char('-'));
        AddLiteral(t, inner.mid(1, dash < 0 ? -1 : dash - 1));
      }
      // colours and other modifiers show nothing
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
      t.push_back({TTok::Digit, QString(c)});
    } else if (c == QLatin1Char('.')) {
      // In a time, ".0" after seconds is a fraction of a second.
      if (sec.fIsDate && i + 1 < n && s[i + 1] == QLatin1Char('0')) {
        // Counts the zeros, so ".00" gives a fraction of two digits. The index is left on the last
        // zero, for the loop to step past.
        int k = i + 1;
        while (k < n && s[k] == QLatin1Char('0')) ++k;
        t.push_back({TTok::SubSecond, QString(), k - i - 1});
        i = k - 1;
      } else {
        t.push_back({TTok::Point, QStringLiteral(".")});
      }
    } else if (c == QLatin1Char(',')) {
      t.push_back({TTok::Comma, QStringLiteral(",")});
    } else if (c == QLatin1Char('%')) {
      t.push_back({TTok::Percent, QStringLiteral("%")});
    } else if ((lc == QLatin1Char('e')) && i + 1 < n && (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
      // Only an "e" with a sign after it is an exponent; any other is a literal. The sign is kept,
      // as "E+" and "E-" show positive exponents differently.
      t.push_back({TTok::Exp, QString(s[i + 1])});
      ++i;
    } else if (c == QLatin1Char('@')) {
      t.push_back({TTok::Text, QString()});
      sec.fHasText = true;
    } else if (lc == QLatin1Char('g') && s.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
      t.push_back({TTok::General, QString()});
      i += 6;
    } else if (lc == QLatin1Char('a') && s.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
      // Taken whole, or its "m" would be read as a month. The text is kept as written, since its
      // case decides between "PM" and "pm".
      t.push_back({TTok::AmPm, s.mid(i, 5), 5});
      sec.fIsDate = true;
      i += 4;
    } else if (lc == QLatin1Char('a') && s.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
      t.push_back({TTok::AmPm, s.mid(i, 3), 3});
      sec.fIsDate = true;
      i += 2;
    } else if (lc == QLatin1Char('y') || lc == QLatin1Char('m') || lc == QLatin1Char('d') ||
               lc == QLatin1Char('h') || lc == QLatin1Char('s')) {
      // A run of one letter is one code and its length picks the form, as in "m", "mm" and "mmm".
      // Upper and lower case count alike.
      int k = i;
      while (k < n && s[k].toLower() == lc) ++k;
      const int count = k - i;
      TTok kind = lc == QLatin1Char('y') ? TTok::Year : lc == QLatin1Char('m') ? TTok::Month
                : lc == QLatin1Char('d') ? TTok::Day : lc == QLatin1Char('h') ? TTok::Hour : TTok::Second;
      t.push_back({kind, QString(), count});
      sec.fIsDate = true;
      i = k - 1;
    } else if (c == QLatin1Char('/')) {
      t.push_back({TTok::Slash, QStringLiteral("/")});
    } else {
      AddLiteral(t, QString(c));
    }
  }
  // "m" after an hour or before a second is minutes.
  if (sec.fIsDate) {
    for (size_t i = 0; i < t.size(); ++i) {
      // Three or more letters are always a month name, so only "m" and "mm" are in doubt.
      if (t[i].fKind != TTok::Month || t[i].fCount > 2) continue;
      bool minute = false;
      // Looks back to the nearest token that is not a separator. In "m/d/yyyy h:mm" the second
      // code finds the hour and becomes minutes, while the first finds nothing before it and a day
      // after it, and stays a month.
      for (int k = int(i) - 1; k >= 0; --k) {
        if (t[k].fKind == TTok::Literal || t[k].fKind == TTok::Slash) continue;
        minute = t[k].fKind == TTok::Hour || (t[k].fKind == TTok::Elapsed && t[k].fText == QLatin1String("h"));
        break;
      }
      // Looks ahead only if the look back found no hour; this is what makes "mm:ss" minutes and
      // seconds.
      for (size_t k = i + 1; !minute && k < t.size(); ++k) {
        if (t[k].fKind == TTok::Literal || t[k].fKind == TTok::Slash) continue;
        minute = t[k].fKind == TTok::Second || (t[k].fKind == TTok::Elapsed && t[k].fText == QLatin1String("s"));
        break;
      }
      if (minute) t[i].fKind = TTok::Minute;
    }
    for (auto& tok : t)
      if (tok.fKind == TTok::Slash) tok.fKind = TTok::Literal;
    // Digits, points and commas in a date are plain text.
    for (auto& tok : t)
      if (tok.fKind == TTok::Digit || tok.fKind == TTok::Point || tok.fKind == TTok::Comma ||
          tok.fKind == TTok::Percent)
        tok.fKind = TTok::Literal;
  }
  return sec;
}

// v >= 0 as fixed-point text with the given decimals, rounded half away from
// zero on its 15 significant digits, as Excel shows numbers.
QString FixedText(double v, int decimals) {
  // Infinities and NaN have no digits to lay out.
  if (!std::isfinite(v)) return QStringLiteral("#NUM!");
  // The same text as printf's "%.14e", without its locale and stream work.
  char buf[40];
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14).ptr = '\0';
  // The 15 digits without their point, with the exponent kept apart. Rounding on these decimal
  // digits hides binary error: 1.005 is stored slightly below that, but its digits are
  // 100500000000000, so two decimals give 1.01.
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exp = *p == 'e' ? std::atoi(p + 1) : 0;
  // value = 0.digits x 10^(exp + 1)
  int point = exp + 1;  // digits before the decimal point
  // The number of digits that stay. For 1.005 with two decimals it is 1 + 2 = 3, and the fourth
  // digit, a 5, rounds up.
  const int keep = point + decimals;
  // Even the first digit lies beyond the place after the last shown one, so the result is zero:
  // 0.001 with one decimal has point -2 and keep -1.
  if (keep < 0) {
    digits.clear();
  } else if (keep < int(digits.size())) {
    // keep may be 0 here: 0.05 with one decimal keeps no digits, but its 5 rounds up to a new
    // leading 1, giving 0.1.
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (up) {
      // Carries through the nines. For 9.99 with one decimal "99" becomes "00", then a 1 goes in
      // front and the point moves right, giving 10.0.
      int i = keep - 1;
      while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
      if (i >= 0) ++digits[size_t(i)];
      else { digits.insert(digits.begin(), '1'); ++point; }
    }
  }
  // Lay the digits out around the point.
  std::string intPart, fracPart;
  // Places past the kept digits are filled with zeros, and so are those between the point and the
  // first digit of a small fraction.
  for (int i = 0; i < point; ++i) intPart += i < int(digits.size()) ? digits[size_t(i)] : '0';
  for (int i = 0; i < decimals; ++i) {
    const int k = point + i;
    fracPart += k >= 0 && k < int(digits.size()) ? digits[size_t(k)] : '0';
  }
  // A value below 1 has no integer digits left and gets a single "0"; RenderNumber relies on that
  // to recognise an empty integer part.
  const size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  QString out = QString::fromStdString(intPart);
  if (decimals > 0) out += QLatin1Char('.') + QString::fromStdString(fracPart);
  return out;
}

// The General format: scientific form for very large and very small values, otherwise plain digits
// without trailing zeros. The sign is part of the result, though RenderNumber passes magnitudes
// only.
QString GeneralNumber(double x) {
  if (x == 0) return QStringLiteral("0");
  const double a = std::fabs(x);
  if (a >= 1e11 || a < 1e-9) {
    // Six significant digits, then the zeros at the end of the mantissa go, so 150000000000 comes
    // out as 1.5E+11.
    QString s = QString::number(x, 'E', 5);  // 1.23457E+011 style, then tidy
    const int e = s.indexOf(QLatin1Char('E'));
    QString mant = s.left(e), exp = s.mid(e + 1);
    if (mant.contains(QLatin1Char('.'))) {
      while (mant.endsWith(QLatin1Char('0'))) mant.chop(1);
      if (mant.endsWith(QLatin1Char('.'))) mant.chop(1);
    }
    const QChar sign = exp[0];
    // The exponent keeps its sign and at least two digits.
    exp = exp.mid(1);
    while (exp.size() > 2 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
    return mant + QLatin1Char('E') + sign + exp;
  }
  // A whole number (a code, a count) as its digits, as the rounding below
  // would give it.
  if (a >= 1 && x == std::trunc(x)) {
    // The value is below 1e11 in size here, so the cast to a 64-bit integer cannot overflow, and
    // 24 characters hold it with its sign.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(x));
    return QString::fromLatin1(digits, written.ptr - digits);
  }
  // At most ten significant digits and eleven characters.
  const int intDigits = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 1;
  // The digits before the point use up part of the ten: 1234.5678912345 has four, so six decimals
  // remain and it shows as 1234.567891. Below 1 the leading zero counts as one digit, which leaves
  // nine.
  int decimals = std::max(0, 10 - intDigits);
  QString s = (x < 0 ? QStringLiteral("-") : QString()) + FixedText(std::fabs(x), decimals);
  // Zeros are cut only behind a point. 12345678900.4 is left with no decimals, and its last two
  // zeros belong to the number.
  if (s.contains(QLatin1Char('.'))) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  }
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

// Puts a comma where the count of digits still to come is a multiple of three: in "1234567" before
// the 2 (six left) and the 5 (three left). The text must hold digits only, as a sign or space
// would be counted too.
QString Group(const QString& digits) {
  QString out;
  const int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(',');
    out += digits[i];
  }
  return out;
}

// Works out the number's digits first, then walks the tokens and puts them in place among the
// literals. It uses the size of x only; the caller decides with showMinus whether a minus goes in
// front, before any literal, so -5 under "$0" gives "-$5".
QString RenderNumber(const TSection& sec, double x, bool showMinus) {
  const auto& t = sec.fTokens;
  // Shape of the number part.
  int pointAt = -1, expAt = -1, firstDigit = -1;
  for (int i = 0; i < int(t.size()); ++i) {
    if (t[i].fKind == TTok::Digit && firstDigit < 0) firstDigit = i;
    if (t[i].fKind == TTok::Point && pointAt < 0 && expAt < 0) pointAt = i;
    if (t[i].fKind == TTok::Exp && expAt < 0) expAt = i;
  }
  const bool hasGeneral = std::any_of(t.begin(), t.end(), [](const TToken& k) { return k.fKind == TTok::General; });
  int percents = 0;
  for (const auto& k : t) percents += k.fKind == TTok::Percent;
  // The integer part ends at the point, or without one at the exponent, or at the end of the
  // section. With no exponent the fraction runs to the end.
  const int intEnd = pointAt >= 0 ? pointAt : expAt >= 0 ? expAt : int(t.size());
  const int fracEnd = expAt >= 0 ? expAt : int(t.size());
  // Token indexes of the placeholders in each part, so that digits can be matched to them by
  // position.
  std::vector<int> intPh, fracPh, expPh;
  bool grouping = false;
  int scale = 0;
  for (int i = 0; i < int(t.size()); ++i) {
    if (t[i].fKind == TTok::Digit) {
      if (i < intEnd) intPh.push_back(i);
      else if (i < fracEnd) fracPh.push_back(i);
      else expPh.push_back(i);
    } else if (t[i].fKind == TTok::Comma && i < intEnd) {
      // A comma between digit placeholders groups thousands; after the last one it scales.
      bool digitAfter = false;
      // In "#,##0," the first comma has digits after it and groups, the last has none and divides
      // by 1000: 1234567 becomes 1234.567 and shows as 1,235.
      for (int k = i + 1; k < intEnd; ++k) digitAfter = digitAfter || t[k].fKind == TTok::Digit;
      if (digitAfter && firstDigit >= 0 && i > firstDigit) grouping = true;
      else if (!digitAfter && firstDigit >= 0 && i > firstDigit) ++scale;
    }
  }
  double v = std::fabs(x);
  // Each percent sign multiplies by 100 and is still printed as text: 0.256 under "0%" gives 26%.
  for (int i = 0; i < percents; ++i) v *= 100;
  for (int i = 0; i < scale; ++i) v /= 1000;

  QString out;
  if (showMinus) out += QLatin1Char('-');
  // No digit placeholders at all: General takes the value and the rest is text.
  if (intPh.empty() && fracPh.empty() && expPh.empty()) {
    for (const auto& k : t) {
      if (k.fKind == TTok::General) out += GeneralNumber(v);
      else if (k.fKind == TTok::Literal || k.fKind == TTok::Percent || k.fKind == TTok::Slash ||
               k.fKind == TTok::Point || k.fKind == TTok::Comma)
        out += k.fText;
    }
    if (!hasGeneral && showMinus && out == QLatin1String("-")) return out;
    return out;
  }

  int exponent = 0;
  // Zero has no logarithm, so it keeps the exponent 0.
  if (expAt >= 0 && v != 0) {
    // Several integer places beginning with "#" make the exponent move in steps of their number:
    // "##0.0E+0" uses multiples of 3, so 12345 shows as 12.3E+3.
    const int step = std::max<int>(1, int(intPh.size()) > 1 && t[intPh[0]].fText == QLatin1String("#") ? int(intPh.size()) : 1);
    exponent = int(std::floor(std::log10(v)));
    // Rounds down to a multiple of the step through floor, because integer division would round a
    // negative exponent toward zero: -2 with step 3 must give -3, so that 0.012345 shows as
    // 12.3E-3.
    if (step > 1) exponent = int(std::floor(double(exponent) / step)) * step;
    else exponent -= std::max(0, int(intPh.size()) - 1);
    v /= std::pow(10.0, exponent);
    // Rounding may carry the mantissa over.
    const double r = FixedText(v, int(fracPh.size())).toDouble();
    // Under "0.00E+00" the value 9.999 would round to 10.00, one digit too many. Dividing once
    // more and raising the exponent gives 1.00E+01.
    if (step == 1 && r >= std::pow(10.0, std::max<int>(1, int(intPh.size())))) {
      v /= 10;
      ++exponent;
    }
  }
  const QString fixed = FixedText(v, int(fracPh.size()));
  const int dot = fixed.indexOf(QLatin1Char('.'));
  QString intDigits = dot < 0 ? fixed : fixed.left(dot);
  QString fracDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
  // A lone zero is dropped here and put back only by a "0" placeholder, so 0.5 shows as .50 under
  // "#.00" and as 0.50 under "0.00".
  if (intDigits == QLatin1String("0")) intDigits.clear();

  // Integer part: plain run of placeholders, or placeholders between literals.
  bool literalsInside = false;
  for (int i = firstDigit; i >= 0 && i < intEnd && !intPh.empty() && i <= intPh.back(); ++i)
    literalsInside = literalsInside || t[i].fKind == TTok::Literal;
  // Indexed by token, unlike fracOut below, which is indexed by the place in the fraction.
  std::vector<QString> intOut(t.size());
  if (!intPh.empty()) {
    if (!literalsInside) {
      QString s = intDigits;
      // Pad to the placeholders after the first '0' (or '?' with spaces).
      const int nph = int(intPh.size());
      // Starts at the last placeholder the digits do not reach and goes left: 7 under "000" is
      // padded at places 1 and 0 and gives 007. A "#" adds nothing.
      for (int k = nph - int(s.size()) - 1; k >= 0; --k) {
        const QString ph = t[intPh[k]].fText;
        if (ph == QLatin1String("0")) s.prepend(QLatin1Char('0'));
        else if (ph == QLatin1String("?")) s.prepend(QLatin1Char(' '));
      }
      if (grouping) {
        // Spaces put in for "?" are set aside while grouping, which must see digits only, and then
        // put back in front.
        const int lead = int(s.size()) - int(s.trimmed().size());
        s = QString(lead, QLatin1Char(' ')) + Group(s.trimmed());
      }
      intOut[intPh[0]] = s;
    } else {
      // Digits are dealt out from the right, one for each placeholder, so 123456789 under
      // "000-00-0000" gives 123-45-6789.
      int d = int(intDigits.size()) - 1;
      for (int k = int(intPh.size()) - 1; k >= 0; --k) {
        const QString ph = t[intPh[k]].fText;
        QString s;
        if (d >= 0) s = intDigits[d--];
        else if (ph == QLatin1String("0")) s = QStringLiteral("0");
        else if (ph == QLatin1String("?")) s = QStringLiteral(" ");
        // Digits left over go to the first placeholder: 1234 under "0-0" gives 123-4.
        if (k == 0 && d >= 0) s.prepend(intDigits.left(d + 1));
        intOut[intPh[k]] = s;
      }
    }
  } else if (!intDigits.isEmpty() && !fracPh.empty()) {
    // ".00" with a value of 1 or more shows its integer digits all the same.
    intOut[fracPh.empty() ? 0 : (pointAt >= 0 ? pointAt : 0)] = QString();
    out += intDigits;
  }
  // Fraction part: trailing zeros dropped at '#', spaces at '?'.
  std::vector<QString> fracOut(fracPh.size());
  for (size_t k = 0; k < fracPh.size(); ++k) fracOut[k] = fracDigits.mid(int(k), 1);
  // Goes left from the end and stops at the first digit that is not zero or at a "0" placeholder,
  // so 1.5 under "0.0##" stays 1.5. The point is printed in any case: 2 under "0.##" gives "2.".
  for (int k = int(fracPh.size()) - 1; k >= 0; --k) {
    if (fracOut[k] != QLatin1String("0")) break;
    const QString ph = t[fracPh[k]].fText;
    if (ph == QLatin1String("#")) fracOut[k].clear();
    else if (ph == QLatin1String("?")) fracOut[k] = QStringLiteral(" ");
    else break;
  }
  // Exponent digits.
  QString expDigits = QString::number(std::abs(exponent));
  while (expDigits.size() < int(expPh.size())) expDigits.prepend(QLatin1Char('0'));

  for (int i = 0; i < int(t.size()); ++i) {
    const TToken& k = t[i];
    switch (k.fKind) {
      case TTok::Digit: {
        if (i < intEnd) out += intOut[i];
        else if (i < fracEnd) {
          const auto pos = std::find(fracPh.begin(), fracPh.end(), i) - fracPh.begin();
          out += fracOut[pos];
        } else if (!expPh.empty() && i == expPh[0]) {
          // The whole exponent is written at its first placeholder, already padded to their
          // number; the others write nothing.
          out += expDigits;
        }
        break;
      }
      case TTok::Point: out += i == pointAt ? QStringLiteral(".") : QString(); break;
      // Grouping commas are already in the integer text and scaling has been applied, so the token
      // itself shows nothing.
      case TTok::Comma: break;
      case TTok::Exp:
        out += QLatin1Char('E');
        // A negative exponent shows its sign in any case, a positive one only when the format has
        // "E+".
        if (exponent < 0) out += QLatin1Char('-');
        else if (k.fText == QLatin1String("+")) out += QLatin1Char('+');
        break;
      case TTok::General: out += GeneralNumber(v); break;
      case TTok::Text: break;
      default: out += k.fText; break;
    }
  }
  return out;
}

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
// Monday comes first, to match QDate::dayOfWeek less 1.
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Pads with zeros but never cuts, so a longer number stays whole; this is why a two-digit year is
// reduced by % 100 first.
QString Pad(long long v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

// Splits the serial into a day and a time of day and writes each token from them. hasDate and
// hasTime may be null; they are only ever set to true here, so the caller clears them first.
QString RenderDate(const TSection& sec, double serial, bool dates1904, bool* hasDate, bool* hasTime) {
  const auto& t = sec.fTokens;
  // A serial without a date to show gives hash marks. In the 1900 system 2958465 is 31 December
  // 9999, the last day accepted.
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return QStringLiteral("########");
  int subDigits = 0;
  bool ampm = false;
  for (const auto& k : t) {
    // The longest fraction sets the precision for the whole section; a shorter one shows the first
    // digits of it.
    if (k.fKind == TTok::SubSecond) subDigits = std::max(subDigits, k.fCount);
    if (k.fKind == TTok::AmPm) ampm = true;
  }
  const double unit = std::pow(10.0, subDigits);
  // Whole days and the time of day rounded to the shown precision.
  long long ticks = std::llround(serial * 86400.0 * unit);
  // The day is taken after rounding, so that a carry reaches it: 1.999999 without fractions is
  // 172799.9136 seconds, rounded to 172800, and shows as day 2 at 0:00:00 rather than day 1 at
  // 24:00.
  long long dayNo = ticks / (86400LL * (long long)unit);
  long long inDay = ticks - dayNo * 86400LL * (long long)unit;
  int year, month, day, weekday;
  // QDate knows neither this day nor a day 0, so both are written out by hand. The 1904 system has
  // neither case.
  if (!dates1904 && dayNo == 60) {
    year = 1900; month = 2; day = 29; weekday = 2;  // Excel's 29 February 1900, a Wednesday
  } else if (!dates1904 && dayNo == 0) {
    year = 1900; month = 1; day = 0; weekday = 5;  // "0 January 1900"
  } else {
    const QDate d = QDate(1899, 12, 30).addDays(qint64(SerialToOle(double(dayNo), dates1904)));
    year = d.year(); month = d.month(); day = d.day(); weekday = d.dayOfWeek() - 1;
  }
  const long long totalSub = ticks;  // for elapsed times
  const long long sub = inDay % (long long)unit;
  long long secs = inDay / (long long)unit;
  const int hour = int(secs / 3600), minute = int(secs / 60 % 60), second = int(secs % 60);
  QString out;
  for (const auto& k : t) {
    switch (k.fKind) {
      case TTok::Year:
        // One or two letters show two digits, three or more show four.
        out += k.fCount <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        if (hasDate) *hasDate = true;
        break;
      case TTok::Month:
        // Five letters give the first letter of the name; four, or more than five, give the whole
        // name.
        if (k.fCount == 1) out += QString::number(month);
        else if (k.fCount == 2) out += Pad(month, 2);
        else if (k.fCount == 3) out += QString::fromLatin1(kMonths[month - 1]).left(3);
        else if (k.fCount == 5) out += QString::fromLatin1(kMonths[month - 1]).left(1);
        else out += QString::fromLatin1(kMonths[month - 1]);
        if (hasDate) *hasDate = true;
        break;
      case TTok::Day:
        if (k.fCount == 1) out += QString::number(day);
        else if (k.fCount == 2) out += Pad(day, 2);
        else if (k.fCount == 3) out += QString::fromLatin1(kDays[weekday]).left(3);
        else out += QString::fromLatin1(kDays[weekday]);
        if (hasDate) *hasDate = true;
        break;
      case TTok::Hour: {
        int h = hour;
        // An AM/PM code anywhere in the section puts its hours on the 12-hour clock: 0 shows as 12
        // and 13 as 1.
        if (ampm) { h = hour % 12; if (h == 0) h = 12; }
        out += k.fCount >= 2 ? Pad(h, 2) : QString::number(h);
        if (hasTime) *hasTime = true;
        break;
      }
      case TTok::Minute:
        out += k.fCount >= 2 ? Pad(minute, 2) : QString::number(minute);
        if (hasTime) *hasTime = true;
        break;
      case TTok::Second:
        out += k.fCount >= 2 ? Pad(second, 2) : QString::number(second);
        if (hasTime) *hasTime = true;
        break;
      case TTok::SubSecond:
        // The fraction is padded to full precision before it is cut, so that leading zeros stay: 5
        // hundredths are "05", not "5".
        out += QLatin1Char('.') + Pad(sub, subDigits).left(k.fCount);
        break;
      case TTok::AmPm: {
        const bool pm = hour >= 12;
        if (k.fCount == 5) {
          const bool lower = k.fText[0].isLower();
          out += pm ? (lower ? QStringLiteral("pm") : QStringLiteral("PM")) : (lower ? QStringLiteral("am") : QStringLiteral("AM"));
        } else {
          const bool lower = k.fText[0].isLower();
          out += pm ? (lower ? QStringLiteral("p") : QStringLiteral("P")) : (lower ? QStringLiteral("a") : QStringLiteral("A"));
        }
        if (hasTime) *hasTime = true;
        break;
      }
      case TTok::Elapsed: {
        // Counted from serial 0 and not from midnight, so hours pass 24: 1.5 under "[h]:mm:ss"
        // gives 36:00:00.
        const long long totalSecs = totalSub / (long long)unit;
        long long v = k.fText == QLatin1String("h") ? totalSecs / 3600
                    : k.fText == QLatin1String("m") ? totalSecs / 60 : totalSecs;
        out += Pad(v, k.fCount);
        if (hasTime) *hasTime = true;
        break;
      }
      case TTok::General: out += GeneralNumber(serial); break;
      case TTok::Text: break;
      default: out += k.fText; break;
    }
  }
  return out;
}

// Meaningful only for a section with a condition. Values are compared exactly, without rounding to
// what is shown, and an operator not listed here counts as equality.
bool Matches(const TSection& s, double x) {
  const QString& op = s.fOp;
  const double v = s.fCondValue;
  if (op == QLatin1String(">")) return x > v;
  if (op == QLatin1String(">=")) return x >= v;
  if (op == QLatin1String("<")) return x < v;
  if (op == QLatin1String("<=")) return x <= v;
  if (op == QLatin1String("<>")) return x != v;
  return x == v;
}

}  // namespace

namespace {

// The sections of a format, parsed once: sheets repeat a few formats over
// many cells. Per thread, and bounded.
const std::vector<TSection>& ParsedSections(const QString& numberFormat) {
  // The returned reference points into this cache. Another call on the same thread may clear it or
  // move its entries, so a caller must finish with one result before asking for the next.
  thread_local QHash<QString, std::vector<TSection>> cache;
  auto it = cache.constFind(numberFormat);
  if (it != cache.constEnd()) return *it;
  // When 256 formats are held the whole cache is dropped, which needs no record of what was used
  // last; formats still in use are simply parsed again.
  if (cache.size() >= 256) cache.clear();
  std::vector<TSection> secs;
  for (const auto& p : SplitSections(numberFormat)) secs.push_back(ParseSection(p));
  return *cache.insert(numberFormat, std::move(secs));
}

}  // namespace

// The flags are cleared at the start, so after any return they tell which date and time codes were
// really written. Both pointers may be null.
QString FormatNumberText(const TCellValue& raw, const QString& numberFormat, bool dates1904,
                         bool* hasDate, bool* hasTime) {
  if (hasDate) *hasDate = false;
  if (hasTime) *hasTime = false;
  const TCellValue value = raw.Result();
  switch (value.fKind) {
    case TCellValueKind::Empty: return QString();
    case TCellValueKind::Boolean: return value.fBoolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TCellValueKind::Error: return value.fText;
    case TCellValueKind::Text: {
      // A format with neither sign cannot change a text, so it is not parsed.
      if (!numberFormat.contains(QLatin1Char(';')) && !numberFormat.contains(QLatin1Char('@')))
        return value.fText;
      const std::vector<TSection>& secs = ParsedSections(numberFormat);
      // Texts use the fourth section, or a single section that holds "@"; with two or three
      // sections they show unchanged. Under ";;;" the fourth is empty, which hides the text.
      if (secs.size() >= 4 || (secs.size() == 1 && numberFormat.contains(QLatin1Char('@')))) {
        const TSection& sec = secs.size() >= 4 ? secs[3] : secs[0];
        QString out;
        for (const auto& k : sec.fTokens) {
          if (k.fKind == TTok::Text) out += value.fText;
          else if (k.fKind == TTok::Literal) out += k.fText;
        }
        return out;
      }
      return value.fText;
    }
    default: break;
  }
  double x = value.fNumber;
  // Formats and their conditions work on Excel's serial numbers, so a date value is converted
  // before a section is chosen.
  if (value.fKind == TCellValueKind::DateTime) x = OleToSerial(x, dates1904);
  const QStringView trimmed = QStringView(numberFormat).trimmed();
  if (trimmed.isEmpty() || trimmed.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
    return GeneralNumber(x);

  const std::vector<TSection>& secs = ParsedSections(numberFormat);
  // Choose the section: explicit conditions first, else positive; negative; zero.
  int chosen = 0;
  // True when the chosen section expresses the minus in its own way: -5 under "0;(0)" gives (5),
  // while under "0" alone the minus is added.
  bool signInSection = false;
  const bool anyCondition = std::any_of(secs.begin(), secs.end(), [](const TSection& s) { return s.fHasCondition; });
  if (anyCondition) {
    // Only the first three sections can take numbers, as the fourth is for text. The first
    // condition that holds wins, then the first section without one; if neither exists the value
    // cannot be shown.
    chosen = -1;
    for (int i = 0; i < int(secs.size()) && i < 3; ++i)
      if (secs[i].fHasCondition && Matches(secs[i], x)) { chosen = i; break; }
    if (chosen < 0) {
      for (int i = 0; i < int(secs.size()) && i < 3; ++i)
        if (!secs[i].fHasCondition) { chosen = i; break; }
    }
    if (chosen < 0) return QStringLiteral("########");
    // An explicit condition shows the value's own sign unless a later section takes negatives.
    signInSection = chosen > 0 && !secs[chosen].fHasCondition && x < 0;
  } else if (x < 0 && secs.size() >= 2) {
    chosen = 1;
    signInSection = true;
  } else if (x == 0 && secs.size() >= 3) {
    // Zero has a section of its own only when there are three or more; otherwise it is shown by
    // the first.
    chosen = 2;
  }
  const TSection& sec = secs[std::min<size_t>(chosen, secs.size() - 1)];
  // An empty section among several hides the value: under "0;;" negative numbers and zero show
  // nothing.
  if (sec.fTokens.empty() && secs.size() > 1) return QString();
  // The value goes in with its sign, so a negative one comes back as hash marks.
  if (sec.fIsDate) return RenderDate(sec, x, dates1904, hasDate, hasTime);
  const bool minus = x < 0 && !signInSection;
  const QString s = RenderNumber(sec, x, minus);
  return s;
}
