#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>

#include "support/XmlText.h"

// Text of the geographic files that must not depend on the user's locale,
// and the cleaning of outside names in KML.

// A name or value as the KML files show it: blanks and control characters
// trimmed off both ends, every "&" written as "+", then escaped as
// AppendXmlText does.
void AppendCleanText(std::string& out, QStringView text);
std::string CleanText(QStringView text);

// Fixed en-US number text, "." as the decimal separator, whatever the
// locale. Values are rounded to the nearest representable decimal (halves
// to even on the exact binary value); a value that rounds to zero has no
// minus sign.
//
// Exactly `decimals` decimals, no thousands separator ("##0.000000"; with 0
// decimals a whole number without separator).
void AppendFixed(std::string& out, double value, int decimals);
// At most six decimals without trailing zeros and without thousands
// separator ("0.######").
void AppendPlainNumber(std::string& out, double value);
std::string PlainNumber(double value);
// As AppendPlainNumber, with "," between thousands ("#,##0.######").
void AppendGroupedNumber(std::string& out, double value);
std::string GroupedNumber(double value);
