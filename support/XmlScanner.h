#pragma once
// A pull scanner of XML in UTF-8, fed a block at a time, for the large parts
// of a workbook. It reports start and end tags (an empty element as both) and
// the text between them, and checks that the document is well formed: one
// root, matched tags, quoted attributes, known entities. It knows no DTD: a
// document type declaration is an error.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TXmlScanner {
public:
  enum TToken : std::uint8_t {
    StartElement,
    EndElement,
    Characters,
    NeedData,     // the block ends inside a token: add data or finish
    EndDocument,  // the root has closed and the data has ended
    Invalid       // see ErrorString()
  };

  struct TAttribute {
    QByteArrayView fName;  // as written, prefix included
    QByteArrayView fRaw;   // between the quotes, entities not expanded
    // The value with its entities expanded.
    QString Value() const;
    // The value's bytes with its entities expanded (UTF-8).
    QByteArray Bytes() const;
    bool Plain() const { return fRaw.isEmpty() || !std::memchr(fRaw.data(), '&', std::size_t(fRaw.size())); }
  };

  // The views of the last token stay valid until the next AddData. The
  // bytes are copied: the block may be reused for the next read.
  void AddData(QByteArrayView block);
  // No more data follows.
  void Finish() { fFinished = true; }
  TToken Next();

  // The qualified name of the last start or end tag.
  QByteArrayView Name() const { return fName; }
  // The attributes of the last start tag.
  const std::vector<TAttribute>& Attributes() const { return fAttributes; }
  // The text of the last Characters token, entities expanded, appended.
  void AppendText(QString& out) const;
  // The text of the last Characters token as written.
  QByteArrayView RawText() const { return fText; }

  // What was wrong, with the byte offset; set once Invalid was returned.
  QString ErrorString() const { return fError; }
  // Whether the data ended inside the document.
  bool Premature() const { return fPremature; }

  // Expands the entities of raw text into UTF-8; false for an unknown one.
  static bool Expand(QByteArrayView raw, QByteArray& out);

private:
  TToken Fail(const char* why);
  TToken More();
  TToken ScanText();
  TToken ScanMarkup();
  TToken ScanStartTag();
  // The usual start tag (blanks only between attributes, no entity in a
  // value, whole in the buffer) read in one pass; false, with nothing taken,
  // for any other, which ScanStartTag reads with every check.
  bool ScanPlainStartTag();
  TToken ScanEndTag();
  bool Push(QByteArrayView name);

  QByteArray fBuffer;
  qsizetype fPos = 0;
  qint64 fDropped = 0;  // bytes before the buffer's first
  bool fFinished = false;
  bool fStarted = false;
  bool fRootSeen = false;
  bool fPendingEnd = false;
  bool fCData = false;
  bool fPremature = false;
  bool fFailed = false;
  // The open elements' names, end to end, and where each starts.
  std::string fOpenNames;
  std::vector<std::uint32_t> fOpenStarts;
  QByteArrayView fName;
  QByteArrayView fText;
  std::vector<TAttribute> fAttributes;
  QString fError;
};
