#pragma once
#include <QString>
#include <memory>
#include <vector>

class TAlignmentZipcodes;
class TZipcode;

// One row of the links editor: two geography units and the travel time
// between them in minutes (0: not given), with the texts shown for them.
class TZipLink {
public:
  TZipLink(TZipcode* z1 = nullptr, TZipcode* z2 = nullptr, int d = 0);

  TZipcode* Zip1() const { return fZip1; }
  TZipcode* Zip2() const { return fZip2; }
  // A unit also sets its text to its ID + " - " + its name.
  void SetZip1(TZipcode* zip);
  void SetZip2(TZipcode* zip);
  const QString& Zip1Text() const { return fZip1Text; }
  const QString& Zip2Text() const { return fZip2Text; }
  void SetZip1Text(const QString& text) { fZip1Text = text; }
  void SetZip2Text(const QString& text) { fZip2Text = text; }
  int DriveTime() const { return fDriveTime; }
  void SetDriveTime(int minutes) { fDriveTime = minutes; }
  // Both units set and different.
  bool Complete() const { return fZip1 && fZip2 && fZip1 != fZip2; }

  // ID + " - " + name; empty for none.
  static QString UnitText(const TZipcode* zip);

private:
  TZipcode* fZip2 = nullptr;
  TZipcode* fZip1 = nullptr;
  int fDriveTime = 0;
  QString fZip2Text;
  QString fZip1Text;
};

using TZipLinkList = std::vector<std::unique_ptr<TZipLink>>;

// The user's link file "User.brg" beside a geography: "+|ID1|ID2|minutes"
// makes two units neighbours, "-|…" parts them. Read as UTF-16 or UTF-8 by
// its byte-order mark, else UTF-8 when valid, else Windows-1252; written as
// UTF-16LE with a byte-order mark and CR LF line ends.
class TZipLinkFile {
public:
  explicit TZipLinkFile(TAlignmentZipcodes& zips);

  static QString FileNameOf(const TAlignmentZipcodes& zips);
  const QString& FileName() const { return fFileName; }

  // Reads the file into the two lists (one empty row in a list left empty)
  // and takes its effect out of the units' neighbour relations. Lines of
  // another kind, with fewer than three fields or naming unknown units are
  // dropped.
  void LoadLinks();
  // Drops incomplete rows, then, unless both lists are empty, writes the
  // file (links, then broken links, four fields each, a missing time from
  // the distance at the default speed). A failed write raises an error
  // naming the file and leaves the old file.
  void SaveLinks(double defaultSpeed);
  // Puts the lists' effect into the neighbour relations.
  void ApplyLinks();
  void RemoveIncompleteLinks();

  // The default speed of the road layers' speeds: max(10, 0.6 x M) with M
  // the least of 70 and the speeds.
  static double DefaultSpeed(const std::vector<int>& roadSpeeds);
  // Minutes at the speed over the great-circle miles between the units,
  // rounded half to even.
  static int DefaultMinutes(const TZipcode& a, const TZipcode& b, double speed);

  TZipLinkList Links;
  TZipLinkList BrokenLinks;

private:
  TAlignmentZipcodes& fZips;
  QString fFileName;
};
