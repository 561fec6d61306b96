/*
 * Runs sample strings through XmlSafeText, XmlSafeUtf8 and XmlText and holds the results against
 * one expected text. The first two are compared directly, as a string and as bytes. The third is
 * placed in an attribute and an element of a small document, which QXmlStreamReader then reads
 * back.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include "support/XmlText.h"

namespace {

TEST(XmlText, ForbiddenCharactersAreDroppedFromTextAndUtf8Alike)
{
  struct TCase {
    QString fText;
    QString fSafe;
  };
  QString controls;
  // Covers U+0001 to U+001F. Of these 31 characters just tab, line feed and carriage return are
  // expected to survive, in that order.
  for (char16_t c = 1; c < 0x20; ++c)
    controls += QChar(c);
  const TCase cases[] = {
      {QStringLiteral("Plain & <marked>"), QStringLiteral("Plain & <marked>")},
      {controls, QStringLiteral("\t\n\r")},
      {QStringLiteral("a") + QChar(0x0B) + QStringLiteral("b") + QChar(0x7F), QStringLiteral("ab") + QChar(0x7F)},
      {QString(QChar(0xD800)) + QStringLiteral("lone") + QChar(0xDC00), QStringLiteral("lone")},
      {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFFFD), QStringLiteral("x") + QChar(0xFFFD)},
      {QString::fromUtf8("Grüße 東京 \xF0\x9F\x8C\x8D"), QString::fromUtf8("Grüße 東京 \xF0\x9F\x8C\x8D")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fText.toStdString());
    EXPECT_EQ(XmlSafeText(c.fText), c.fSafe);
    // Valid UTF-8 (no lone surrogate) gives the same bytes.
    if (!c.fText.contains(QChar(0xD800))) {
      EXPECT_EQ(XmlSafeUtf8(c.fText.toUtf8()), c.fSafe.toUtf8());
    }
    // A document holding the text reads back through an XML reader.
    QXmlStreamReader reader(QByteArray("<t a=\"") + QByteArray::fromStdString(XmlText(c.fText)) + "\">" +
                            QByteArray::fromStdString(XmlText(c.fText)) + "</t>");
    ASSERT_TRUE(reader.readNextStartElement());
    const QString attribute = reader.attributes().value(QStringLiteral("a")).toString();
    // An XML reader turns a bare carriage return into a line feed, so the safe text "\t\n\r" comes
    // back as "\t\n\n" from the element and as three blanks from the attribute.
    EXPECT_EQ(reader.readElementText(), QString(c.fSafe).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Attribute values normalise white space to blanks.
    EXPECT_EQ(attribute, QString(c.fSafe).replace(QRegularExpression(QStringLiteral("[\t\n\r]")), QStringLiteral(" ")));
  }
}

} // namespace
