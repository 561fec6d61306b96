#pragma once
#include <QString>
#include <QStringList>

// That many characters drawn uniformly from "0123456789ABCDEF" with the
// system's random source, so identifiers differ between calls and runs.
QString RandomHexChars(int length);

// The word at the 0-based index of the text split at blanks; empty when the
// index is negative or past the last word.
QString GetWord(const QString& text, int index);
// The first character and every character after a blank in upper case, all
// others in lower case (letters a to z only).
QString ProperCase(const QString& text);
// The first character of every word.
QString GetInitials(const QString& text);
// The two texts joined by a blank, composing each word once: when the first
// ends with the second as whole words (or the second starts with the first),
// the longer alone. Either may be empty.
QString JoinWords(const QString& first, const QString& second);

// Clears the list and fills it with the parts of the text between delimiters
// (blanks do not split). A part that begins with a double quote is a quoted
// part (a doubled quote inside stands for one); a delimiter at the end adds an
// empty last part; an empty text gives an empty list.
void SplitString(const QString& text, QChar delimiter, QStringList& list);
// No delimiters: the whole text; one: SplitString; several: each one (a letter
// in either case) is taken as the first, then SplitString with it.
void SplitStringMulti(const QString& text, const QList<QChar>& delimiters, QStringList& list);
// Clears the list and appends the parts that the delimiter text separates; a
// text without the delimiter gives one part, an empty text none. The
// delimiter must not be empty.
void SplitByText(QStringList& list, const QString& text, const QString& delimiter);

// Splits a command-line text by the C runtime's rules (blanks and control
// characters separate outside double quotes; backslashes before a quote).
QStringList SplitCommandLine(const QString& text);
// Parameters of the program's command line, the program name not counted.
int CommandLineParamCount();
// 0 or less: the program's full file name; 1..count: that parameter; else empty.
QString CommandLineParam(int index);
// True when a parameter equals the text, ignoring the case of a to z.
bool HasCommandLineParam(const QString& text);

// Case-insensitive comparison of the letters a to z only, as the settings and
// command-line tests need; other characters compare exactly.
bool SameTextAscii(const QString& a, const QString& b);
