/*
 * Keeps the user's changes to the neighbour relations of geography units and stores them in a text
 * file. LoadLinks fills two lists and reverses their effect on the units, so the relations stand
 * as if the changes had not been made. ApplyLinks puts the effect in again. SaveLinks writes the
 * lists without touching the relations.
 */
#include "geography/ZipLinks.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/AlignmentZipcodes.h"
#include "model/LinkFile.h"
#include "model/Zipcode.h"

namespace {

// Works in one direction, so callers call it twice with the units swapped. An existing neighbour
// keeps the time it has.
void Link(TZipcode* from, TZipcode* to, int minutes)
{
  if (from != to && !from->Neighbors().Contains(to))
    from->Neighbors().Add(to, minutes, 0);
}

void Unlink(TZipcode* from, const TZipcode* to)
{
  if (from->Neighbors().Contains(to))
    from->Neighbors().Delete(to);
}

}  // namespace

TZipLink::TZipLink(TZipcode* z1, TZipcode* z2, int d) : fDriveTime(d)
{
  SetZip1(z1);
  SetZip2(z2);
}

QString TZipLink::UnitText(const TZipcode* zip)
{
  return zip ? zip->ID() + QStringLiteral(" - ") + zip->Name() : QString();
}

// A null unit clears the pointer but leaves the text, so a row can show text without a unit;
// Complete() goes by the pointers.
void TZipLink::SetZip1(TZipcode* zip)
{
  fZip1 = zip;
  if (zip)
    fZip1Text = UnitText(zip);
}

void TZipLink::SetZip2(TZipcode* zip)
{
  fZip2 = zip;
  if (zip)
    fZip2Text = UnitText(zip);
}

TZipLinkFile::TZipLinkFile(TAlignmentZipcodes& zips) : fZips(zips), fFileName(FileNameOf(zips)) {}

QString TZipLinkFile::FileNameOf(const TAlignmentZipcodes& zips)
{
  return QFileInfo(zips.FileName()).absolutePath() + QStringLiteral("/User.brg");
}

void TZipLinkFile::LoadLinks()
{
  Links.clear();
  BrokenLinks.clear();
  for (const TLinkLine& line : ReadLinkLines(fZips, fFileName)) {
    TZipcode* a = line.fZip1;
    TZipcode* b = line.fZip2;
    if (line.fKind == QLatin1String("+")) {
      Links.push_back(std::make_unique<TZipLink>(a, b, line.fMinutes));
      Unlink(a, b);
      Unlink(b, a);
    } else if (line.fKind == QLatin1String("-")) {
      BrokenLinks.push_back(std::make_unique<TZipLink>(a, b, line.fMinutes));
      // The units were parted, so their old time is gone; the minutes in the line stand in for it.
      Link(a, b, line.fMinutes);
      Link(b, a, line.fMinutes);
    }
  }
  if (Links.empty())
    Links.push_back(std::make_unique<TZipLink>());
  if (BrokenLinks.empty())
    BrokenLinks.push_back(std::make_unique<TZipLink>());
}

void TZipLinkFile::RemoveIncompleteLinks()
{
  for (TZipLinkList* list : {&Links, &BrokenLinks})
    list->erase(std::remove_if(list->begin(), list->end(), [](const auto& link) { return !link->Complete(); }),
                list->end());
}

// Speeds of 30 and 55 give 0.6 x 30 = 18, no speeds give 42, and a lone 10 would give 6 and is
// raised to 10.
double TZipLinkFile::DefaultSpeed(const std::vector<int>& roadSpeeds)
{
  double m = 70;
  for (const int speed : roadSpeeds)
    m = std::min(m, double(speed));
  return std::max(10.0, 0.6 * m);
}

// The speed must be above 0, which DefaultSpeed ensures. Seven miles at 42 give 10 minutes.
int TZipLinkFile::DefaultMinutes(const TZipcode& a, const TZipcode& b, double speed)
{
  return int(std::nearbyint(a.Location().Miles(b.Location()) * 60.0 / speed));
}

void TZipLinkFile::SaveLinks(double defaultSpeed)
{
  // Has to come first, because the lines below use both units of each row without a null check.
  RemoveIncompleteLinks();
  if (Links.empty() && BrokenLinks.empty())
    return;
  QString text;
  const auto lines = [&](const TZipLinkList& list, QChar kind) {
    for (const auto& link : list) {
      const int minutes =
          link->DriveTime() != 0 ? link->DriveTime() : DefaultMinutes(*link->Zip1(), *link->Zip2(), defaultSpeed);
      text += kind + QLatin1Char('|') + link->Zip1()->ID() + QLatin1Char('|') + link->Zip2()->ID() +
              QLatin1Char('|') + QString::number(minutes) + QStringLiteral("\r\n");
    }
  };
  lines(Links, QLatin1Char('+'));
  lines(BrokenLinks, QLatin1Char('-'));
  QByteArray bytes("\xFF\xFE", 2);
  // Copies two bytes per character in the machine's own order, which fits the mark above on a
  // little-endian platform.
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QSaveFile out(fFileName);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error(
        QStringLiteral("Cannot write the link file \"%1\": %2").arg(fFileName, out.errorString()).toStdString());
}

void TZipLinkFile::ApplyLinks()
{
  for (const auto& link : Links)
    if (link->Complete()) {
      Link(link->Zip1(), link->Zip2(), link->DriveTime());
      Link(link->Zip2(), link->Zip1(), link->DriveTime());
    }
  // Comes after the links, so a pair in both lists ends up parted.
  for (const auto& link : BrokenLinks)
    if (link->Complete()) {
      Unlink(link->Zip1(), link->Zip2());
      Unlink(link->Zip2(), link->Zip1());
    }
}
