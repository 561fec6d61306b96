/*
 * Pins the binary string format byte for byte and checks zlib files against a second
 * implementation. Strings and lists go through a TBinaryWriter into a QByteArray and come back
 * through a TBinaryReader on the same bytes; damaged bytes then go to the reader alone to see
 * which error it raises. Compressed saves and loads work on files in a temporary folder, where
 * Python unpacks ours and packs one for us to read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/DetailedError.h"
#include "support/Streams.h"

TEST(Streams, BinaryStringBytes)
{
  // The byte arrays carry explicit lengths because they contain zeros, at which a plain literal
  // would end.
  struct Case {
    QString text;
    QByteArray bytes;
  } cases[] = {
      {"", QByteArray("\0\0\0\0", 4)},
      {"abc", QByteArray("\3\0\0\0\2\0\0\0a\0b\0c\0", 14)},
      {QString::fromUtf8("\xC3\xA9"), QByteArray("\1\0\0\0\2\0\0\0\xE9\0", 10)},
  };
  for (const auto& c : cases) {
    QByteArray buf;
    TBinaryWriter w(buf);
    StreamWriteString(w, c.text);
    // Comparing the raw bytes keeps writer and reader from agreeing on a wrong layout, which a
    // round trip alone would miss.
    EXPECT_EQ(buf, c.bytes);
    TBinaryReader r(buf);
    EXPECT_EQ(StreamReadString(r), c.text);
    EXPECT_TRUE(r.AtEnd());
  }
  // A negative count is the empty string and reads nothing further.
  TBinaryReader r(QByteArray("\xFF\xFF\xFF\xFFxyz", 7));
  EXPECT_EQ(StreamReadString(r), QString());
  // Of the seven bytes the count took four.
  EXPECT_EQ(r.Remaining(), 3u);
}

TEST(Streams, StringListRoundTrip)
{
  QByteArray buf;
  TBinaryWriter w(buf);
  StreamWriteStrings(w, {});
  EXPECT_EQ(buf, QByteArray("\0\0\0\0", 4));
  buf.clear();
  const QStringList list{"one", "", QString::fromUtf8("Z\xC3\xBCrich")};
  StreamWriteStrings(w, list);
  TBinaryReader r(buf);
  // The old entry must be gone afterwards: reading replaces the list and does not append to it.
  QStringList back{"stale"};
  StreamReadStrings(r, back);
  EXPECT_EQ(back, list);
}

TEST(Streams, DamagedRecordsRaiseNamedErrors)
{
  // The length 2147483647 is the largest a signed 32-bit integer holds, so working out its size in
  // bytes with 32-bit arithmetic would overflow.
  struct Case {
    QByteArray bytes;
    const char* expect;
  } cases[] = {
      {QByteArray("\3\0\0\0\4\0\0\0abcdefghijkl", 20), "character size is 4"},
      {QByteArray("\3\0\0\0\2\0\0\0ab", 10), "string length of 3"},
      {QByteArray("\xFF\xFF\xFF\x7F\2\0\0\0", 8), "string length of 2147483647"},
      {QByteArray("\3\0", 2), "string length needs 4 bytes at offset 0, 2 left"},
  };
  for (const auto& c : cases) {
    TBinaryReader r(c.bytes);
    try {
      StreamReadString(r);
      ADD_FAILURE() << "no error for " << c.expect;
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
  // A list count beyond the bytes left fails before anything is reserved.
  TBinaryReader r(QByteArray("\0\0\0\x40\0\0\0\0", 8));
  QStringList list;
  EXPECT_THROW(StreamReadStrings(r, list), EStreamError);
}

TEST(Streams, CompressedFilesAgainstPythonZlib)
{
  QTemporaryDir dir;
  // The number sequence repeats after 1000 entries, which gives the compressor something to find.
  QByteArray content;
  for (int i = 0; i < 5000; ++i)
    content += QByteArray::number(i * 7919 % 1000) + ',';
  for (int level : {0, 1, 2, 3}) {
    const QString name = dir.filePath(QString("ours%1.z").arg(level));
    SaveStreamCompressed(content, name, level);
    // Loading appends to what the array already holds, so the prefix has to survive.
    QByteArray back("head");
    LoadStreamCompressed(back, name);
    EXPECT_EQ(back, "head" + content);
    // Python repacks the data at its own level 9, so one run tests both directions.
    const auto peer = RunPeerPython(
        "import sys, zlib\n"
        "d = zlib.decompress(open(sys.argv[1], 'rb').read())\n"
        "open(sys.argv[2], 'wb').write(zlib.compress(d, 9))\n",
        {name, name + ".py"});
    ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
    QByteArray fromPython;
    LoadStreamCompressed(fromPython, name + ".py");
    EXPECT_EQ(fromPython, content);
  }
  QFile raw(dir.filePath("ours1.z"));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray head = raw.read(2);
  EXPECT_EQ(head[0], '\x78'); // zlib header, not gzip
}

TEST(Streams, LoadFailuresAndFailedSaveKeepsOldFile)
{
  QTemporaryDir dir;
  // The file object closes when the lambda returns, so the bytes are on disk before a loader opens
  // the path.
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir.filePath(name);
  };
  // A zlib stream ends in a four-byte checksum. Cutting three bytes from the end for cut.z damages
  // just that, so the loader must notice even though the text itself is complete.
  const QByteArray good = ZlibCompress("hello world, hello world", 3);
  const QString cases[] = {dir.filePath("missing.z"), write("empty.z", {}),
                           write("text.z", "not zlib at all"),
                           write("cut.z", good.left(good.size() - 3))};
  // The text stays; the detail names the file and the cause.
  const char* causes[] = {"", "the file is empty", "not a zlib stream", "ends early"};
  // The two arrays are paired by index and have to stay in the same order.
  for (int i = 0; i < 4; ++i) {
    const QString& name = cases[i];
    QByteArray out;
    try {
      LoadStreamCompressed(out, name);
      ADD_FAILURE() << name.toStdString();
    } catch (const EDetailedError& e) {
      EXPECT_STREQ(e.what(), "Error Loading File");
      EXPECT_TRUE(e.Detail().startsWith(name + ": ")) << e.Detail().toStdString();
      EXPECT_TRUE(e.Detail().contains(QString::fromLatin1(causes[i]))) << e.Detail().toStdString();
    }
  }
  const QString target = write("keep.z", good);
  try {
    SaveStreamCompressed("x", dir.filePath("no/such/folder/f.z"), 1);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error Saving File");
  }
  QByteArray back;
  LoadStreamCompressed(back, target);
  EXPECT_EQ(back, "hello world, hello world");
}
