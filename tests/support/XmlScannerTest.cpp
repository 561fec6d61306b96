// The streaming XML scanner against Qt's reader, fed in blocks of every size,
// and the workbook reader over parts in other encodings against openpyxl.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "support/XlsFile.h"
#include "support/XmlScanner.h"
#include "tests/common/TestSupport.h"

namespace {

// The tokens of a document as one text: start tags with their attributes,
// end tags, and the text inside the root, adjacent pieces joined.
QString QtTokens(const QByteArray& xml, bool& ok)
{
  QXmlStreamReader in(xml);
  // With namespace processing off, a prefixed name stays whole and xmlns:x arrives as an ordinary
  // attribute. The scanner's tokens spell them the same way, so the two texts can be compared as
  // they are.
  in.setNamespaceProcessing(false);
  QString out, text;
  int depth = 0;
  // Text is held back until the next tag, since a comment, an instruction or a CDATA border may
  // split it into several Characters tokens. Empty text writes nothing, so <a><![CDATA[]]></a>
  // gives S[a]E[a] whether or not a reader reports the empty section.
  auto flush = [&] {
    if (!text.isEmpty())
      out += QStringLiteral("T[%1]").arg(text);
    text.clear();
  };
  while (!in.atEnd()) {
    const QXmlStreamReader::TokenType t = in.readNext();
    if (t == QXmlStreamReader::StartElement) {
      flush();
      ++depth;
      out += QStringLiteral("S[%1").arg(in.qualifiedName());
      for (const QXmlStreamAttribute& a : in.attributes())
        out += QStringLiteral(" %1=%2").arg(a.qualifiedName(), a.value());
      out += QLatin1Char(']');
    } else if (t == QXmlStreamReader::EndElement) {
      flush();
      --depth;
      out += QStringLiteral("E[%1]").arg(in.qualifiedName());
    } else if (t == QXmlStreamReader::Characters && depth > 0) {
      // The depth check keeps blanks before and after the root out of the comparison.
      text += in.text();
    }
  }
  ok = !in.hasError();
  return out;
}

// The same from the scanner, fed blocks of the given size.
QString ScannerTokens(const QByteArray& xml, qsizetype block, bool& ok)
{
  TXmlScanner in;
  QString out, text;
  auto flush = [&] {
    if (!text.isEmpty())
      out += QStringLiteral("T[%1]").arg(text);
    text.clear();
  };
  // Counts the bytes offered so far. It grows by whole blocks and may pass the end: 10 bytes in
  // blocks of 7 take it to 7 and then 14, while mid() clips the second piece to 3 bytes. Hence the
  // test below is >= and not ==.
  qsizetype fed = 0;
  for (;;) {
    const TXmlScanner::TToken t = in.Next();
    if (t == TXmlScanner::NeedData) {
      if (fed >= xml.size()) {
        // Without Finish the scanner could not tell the end of the document from a pause between
        // blocks. An empty document comes here on the first request, before any AddData.
        in.Finish();
      } else {
        in.AddData(xml.mid(fed, block));
        fed += block;
      }
    } else if (t == TXmlScanner::StartElement) {
      flush();
      out += QStringLiteral("S[%1").arg(QString::fromUtf8(in.Name()));
      for (const TXmlScanner::TAttribute& a : in.Attributes())
        out += QStringLiteral(" %1=%2").arg(QString::fromUtf8(a.fName), a.Value());
      out += QLatin1Char(']');
    } else if (t == TXmlScanner::EndElement) {
      flush();
      out += QStringLiteral("E[%1]").arg(QString::fromUtf8(in.Name()));
    } else if (t == TXmlScanner::Characters) {
      // Appends without flushing, so text cut by a block border still comes out as one T[...]
      // piece, as it does from Qt's reader.
      in.AppendText(text);
    } else {
      // Whatever token is left ends the run: EndDocument counts as success, anything else as
      // failure. The tokens gathered up to that point are returned either way.
      ok = t == TXmlScanner::EndDocument;
      return out;
    }
  }
}

TEST(XmlScanner, WellFormedDocumentsGiveQtsTokensWhateverTheBlocks)
{
  // The samples gather spots where a block border can do harm: line ends of the form \r\n,
  // character and entity references, CDATA ends, multi-byte characters, a leading byte order mark
  // and blanks inside tags.
  const QByteArray documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<x:a xmlns:x=\"urn:a\" x:b='1' c = \"two words\"><b/><c d=\"&lt;&amp;&#65;&#x263A;&quot;&apos;\"/>"
      "t&gt;ext<![CDATA[<raw & ]>]]><!-- a <comment> --><?pi data?>\xC3\xA9\xF0\x9F\x98\x80</x:a>\n",
      "<a>one\r\ntwo\rthree\n</a>",
      "<a b=\"1\t2\n3\r\n4\" c=\"&#10;&#13;&#9;\"/>",
      "\xEF\xBB\xBF<root>\n  <row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>\n</root>",
      "<!-- before --><a></a ><!-- after -->\n",
      "<a>&#x1F600;&#128512;</a>",
      "<a><![CDATA[]]></a>",
      // Quotes and '>' inside values, blanks of every kind between and after
      // attributes.
      "<a b='x\"y' c=\"p'q\" d=\"1>2\"><e\tf=\"1\"\n\r g=\"\" /><h i=\"2\"  ></h></a>",
      // U+FEFF inside the document is a character like any other: at the
      // start of a text or a value, and wherever a block begins.
      "<a>\xEF\xBB\xBFz\xEF\xBB\xBF<b c=\"\xEF\xBB\xBFv\"/>\xEF\xBB\xBF</a>",
  };
  for (const QByteArray& xml : documents) {
    bool qtOk = false;
    const QString expected = QtTokens(xml, qtOk);
    // A sample that Qt itself rejects would give a useless expected text, so the test stops here
    // instead of comparing against it.
    ASSERT_TRUE(qtOk) << xml.constData();
    // Blocks of one byte put a border between every two bytes, including inside é and the emoji.
    // The sizes 2, 3 and 7 shift the borders, and xml.size() hands the document over in one piece.
    for (const qsizetype block : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), xml.size()}) {
      bool ok = false;
      // Converted to std::string so that a mismatch is printed as readable text.
      EXPECT_EQ(ScannerTokens(xml, block, ok).toStdString(), expected.toStdString()) << "in blocks of " << block;
      EXPECT_TRUE(ok) << xml.constData() << " in blocks of " << block;
    }
  }
}

TEST(XmlScanner, MalformedDocumentsFailWhateverTheBlocks)
{
  // The faults include unbalanced tags, bad or unfinished references, missing quotes or blanks
  // between attributes, repeated attributes, text outside the root, and constructs still open at
  // the end. "&#xD800;" is well spelled but names a surrogate, which is no XML character.
  const QByteArray documents[] = {
      "<a><b></a>",          "<a>",
      "<a b=1/>",            "<a b=\"1\"c=\"2\"/>",
      "<a>&foo;</a>",        "<a>&amp</a>",
      "<a/><b/>",            "text<a/>",
      "<a b=\"<\"/>",        "<a b=\"1\" b=\"2\"/>",
      "</a>",                "",
      "<a>&#xD800;</a>",     "<a/>trailing",
      "<a><!-- open </a>",   "<a b=\"open/>",
      "<a></b>",             "<a x=\"&#;\"/>",
      "<a b=\"1\"/ >",         "<a b=\"1\" c=\"2\"c=\"3\"/>",
      "<a b=\"1\" b =\"2\"/>",  "<a b=\"1\" c<d=\"2\"/>",
      "<a b=\"x<y\" c>",      "<a\"b=\"1\"/>",
  };
  for (const QByteArray& xml : documents) {
    // Both flags start out true, the opposite of what is expected, so the check passes just when
    // the helper has set them to false.
    bool qtOk = true;
    QtTokens(xml, qtOk);
    EXPECT_FALSE(qtOk) << "Qt's reader takes " << xml.constData();
    // std::max keeps the block at one byte for the empty document, whose size is 0.
    for (const qsizetype block : {qsizetype(1), qsizetype(3), std::max<qsizetype>(1, xml.size())}) {
      bool ok = true;
      ScannerTokens(xml, block, ok);
      EXPECT_FALSE(ok) << xml.constData() << " in blocks of " << block;
    }
  }
}

TEST(XmlScanner, ATruncatedDocumentTellsItEndedEarly)
{
  TXmlScanner in;
  // The input is 3 + 3 + 4 = 10 bytes with both elements still open, which is where the "at byte
  // 10" expected below comes from.
  in.AddData("<a><b>text");
  in.Finish();
  TXmlScanner::TToken t;
  // Finish was called beforehand because this loop has no branch that feeds data. The body is
  // empty, as just the last token matters.
  while ((t = in.Next()) != TXmlScanner::Invalid && t != TXmlScanner::EndDocument) {
  }
  EXPECT_EQ(t, TXmlScanner::Invalid);
  EXPECT_TRUE(in.Premature());
  EXPECT_TRUE(in.ErrorString().contains(QStringLiteral("at byte 10"))) << in.ErrorString().toStdString();
}

TEST(XmlScanner, ADocumentTypeDeclarationIsRefused)
{
  TXmlScanner in;
  in.AddData("<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>");
  in.Finish();
  // The very first token must already be the failure, so no element is reported and &e; is never
  // reached. Premature stays false because the document was refused, not cut short.
  EXPECT_EQ(in.Next(), TXmlScanner::Invalid);
  EXPECT_FALSE(in.Premature());
}

// A workbook whose worksheet and shared strings are re-encoded reads as the
// UTF-8 original does; the expected cells come from openpyxl.
TEST(XmlScanner, WorkbookPartsInOtherEncodingsReadAsOpenpyxlReadsThem)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The script saves a workbook, then copies it twice with the sheet and the shared strings
  // re-encoded under a matching XML declaration; the other parts are copied unchanged. Python's
  // utf-16 codec adds a byte order mark, and the accented letters used all exist in Latin-1. It
  // prints the UTF-16 copy as openpyxl reads it, one line per row.
  const TPeerResult made = RunPeerPython(QStringLiteral(R"(
import sys, zipfile, openpyxl
folder = sys.argv[1]
wb = openpyxl.Workbook(); ws = wb.active
ws.append(['Caf\u00e9 <&> "q"', 1.5, 'line\nbreak'])
ws.append(['\u00c5ngstr\u00f6m', -2, 'plain'])
wb.save(folder + '/utf8.xlsx')
src = zipfile.ZipFile(folder + '/utf8.xlsx')
for name, encoding, declared in (('utf16.xlsx', 'utf-16', 'UTF-16'), ('latin1.xlsx', 'latin-1', 'ISO-8859-1')):
    with zipfile.ZipFile(folder + '/' + name, 'w', zipfile.ZIP_DEFLATED) as out:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename in ('xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml'):
                text = data.decode('utf-8')
                if text.startswith('<?xml'):
                    text = text[text.index('?>') + 2:]
                data = ('<?xml version="1.0" encoding="%s"?>' % declared + text).encode(encoding)
            out.writestr(item.filename, data)
back = openpyxl.load_workbook(folder + '/utf16.xlsx').active
for row in back.iter_rows(values_only=True):
    print('|'.join(str(v) for v in row).replace('\n', '\\n'))
)"), {dir.path()});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  // trimmed() drops the newline after the last row, which would otherwise add an empty entry to
  // the list.
  const QStringList expected = made.fStdout.trimmed().split(QLatin1Char('\n'));
  for (const char* name : {"utf8.xlsx", "utf16.xlsx", "latin1.xlsx"}) {
    TXlsFile xls;
    xls.Open(dir.filePath(QString::fromLatin1(name)));
    QStringList rows;
    for (int r = 1; r <= xls.RowCount(); ++r) {
      QStringList cells;
      for (int c = 1; c <= 3; ++c) {
        const TCellValue v = xls.GetCellValue(r, c);
        // Numbers are formatted to match Python's str(): 1.5 gives "1.5" and -2 gives "-2".
        QString text = v.fKind == TCellValueKind::Number ? QString::number(v.fNumber) : v.fText;
        // The line break inside a cell is written as a backslash and an n, as the script does, so
        // that one row stays one line. The first row thus ends in "1.5|line\nbreak".
        cells << text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
      }
      rows << cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, expected) << name;
  }
}

}  // namespace
