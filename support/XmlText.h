#pragma once
// Text of outside origin (names, titles, values) put into XML 1.0 files:
// the characters XML 1.0 forbids are dropped, so any text makes a file that
// every XML reader accepts.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string>

// Whether XML 1.0 allows the character (tab, line feed and carriage return
// among the controls; no lone surrogate, U+FFFE or U+FFFF).
bool XmlAllowed(char32_t c);

// The text without the characters XML 1.0 forbids, for a writer that escapes
// the markup characters itself (a DOM, a stream writer).
QString XmlSafeText(QStringView text);
// The same on UTF-8 text that a writer made without this care.
QByteArray XmlSafeUtf8(const QByteArray& utf8);

// Appends the UTF-8 of the text to out with "<", ">", '"', "'" and "&"
// escaped and the characters XML 1.0 forbids (most control characters,
// lone surrogates, U+FFFE and U+FFFF) dropped; safe in element text and in
// attribute values.
void AppendXmlText(std::string& out, QStringView text);
// The same as a new string.
std::string XmlText(QStringView text);

// Appends text for a CDATA block: characters XML 1.0 forbids dropped and
// every "]]>" split across two blocks, so the text cannot end the block.
void AppendCdataText(std::string& out, QStringView text);
