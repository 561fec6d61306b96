// A repository folder: a bundle of its sixteen JSON files, then the names
// "Config.json" records (one a line, an empty line keeps the file's), then
// one byte per member (the sixteen, the cache and ".gitignore") that may put
// a link, a folder or a pipe in its place before the open or before a save
// of what was opened. The folder is checked, opened on the test geography
// and saved into again; nothing outside it may change.
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "project/Project.h"
#include "project/Repository.h"

namespace {

// The members of "Config.json" that hold the recorded names, in bundle order.
const char* const kNameMembers[] = {"Segment Config File",        "Account Config File",
                                    "Accounts Data File",         "Geography Data File",
                                    "First-Level Config File",    "Second-Level Config File",
                                    "Third-Level Config File",    "Geographic Assignment File",
                                    "Account Assignment File",    "First-Level Assignment File",
                                    "Second-Level Assignment File"};

const QByteArray kSecret = "secret";

// Beside the input folder: a file and a folder that links may name.
QString Outside()
{
  const QString outside = FuzzDataRoot() + QStringLiteral("/outside/");
  QDir().mkpath(outside + QStringLiteral("dir"));
  QFile secret(outside + QStringLiteral("secret.json"));
  if (!secret.exists() && !(secret.open(QIODevice::WriteOnly) && secret.write(kSecret) == kSecret.size())) {
    std::fprintf(stderr, "fuzz: cannot write the outside file\n");
    std::abort();
  }
  return outside;
}

void CheckOutside(const QString& outside)
{
  if (FuzzReadFile(outside + QStringLiteral("secret.json")) != kSecret ||
      QFileInfo::exists(outside + QStringLiteral("new.json")) ||
      !QDir(outside + QStringLiteral("dir")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    std::fprintf(stderr, "fuzz: the repository was read or written outside its folder\n");
    std::abort();
  }
}

// "Config.json" with the names of the lines put under their members, when
// it is a JSON object.
QByteArray WithNames(const QByteArray& config, const QByteArray& names)
{
  if (names.isEmpty())
    return config;
  const QByteArray bom("\xEF\xBB\xBF");
  QJsonParseError error;
  QJsonDocument doc = QJsonDocument::fromJson(config.startsWith(bom) ? config.mid(3) : config, &error);
  if (!doc.isObject())
    return config;
  QJsonObject object = doc.object();
  const QList<QByteArray> lines = names.split('\n');
  for (qsizetype i = 0; i < lines.size() && i < qsizetype(std::size(kNameMembers)); ++i)
    if (!lines[i].isEmpty())
      object.insert(QLatin1String(kNameMembers[i]), QString::fromUtf8(lines[i]));
  return bom + QJsonDocument(object).toJson();
}

// Puts what the kind byte asks for in the member's place.
void Make(const QString& folder, const QStringList& members, qsizetype index, unsigned kind, const QString& outside)
{
  const QString path = folder + members[index];
  const auto replace = [&] {
    QFile::remove(path);
    QDir(path).removeRecursively();
    return QFile::encodeName(path);
  };
  const auto link = [&](const QString& target) {
    const QByteArray p = replace();
    (void)::symlink(QFile::encodeName(target).constData(), p.constData());
  };
  switch (kind & 7) {
  case 1:
    link(members[qsizetype((kind >> 4) % unsigned(members.size()))]);
    break;
  case 2:
    link(outside + QStringLiteral("secret.json"));
    break;
  case 3:
    link(outside + QStringLiteral("new.json"));
    break;
  case 4:
    (void)::mkdir(replace().constData(), 0755);
    break;
  case 5:
    (void)::mkfifo(replace().constData(), 0644);
    break;
  case 6:
    link(outside + QStringLiteral("dir"));
    break;
  default:
    break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString outside = Outside();
  const QStringList& files = FuzzRepositoryFiles();
  std::vector<QByteArray> parts = FuzzSplit(data, size, int(files.size()) + 2);
  const QByteArray kinds = parts.back();
  parts.pop_back();
  const QByteArray names = parts.back();
  parts.pop_back();
  parts[0] = WithNames(parts[0], names);
  const QString folder = FuzzWriteNamedFiles(files, parts) + QLatin1Char('/');
  const QStringList members = files + QStringList{QStringLiteral("Binary.terivane"), QStringLiteral(".gitignore")};
  const auto makeKinds = [&](bool afterOpen) {
    for (qsizetype i = 0; i < members.size() && i < kinds.size(); ++i) {
      const unsigned kind = std::uint8_t(kinds[i]);
      if (bool(kind & 8) == afterOpen)
        Make(folder, members, i, kind, outside);
    }
  };
  makeKinds(false);
  FuzzRead([&] {
    TRepository::IsValidRepository(folder, &FuzzCatalogue());
    TRepository::ConfigFileProblem(folder);
    QString country, description, date;
    std::int32_t version = 0;
    TRepository::GetBaseGeography(folder, country, description, date, version);
    TRepository repository(folder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(), &FuzzCatalogue());
    const std::unique_ptr<TProject> project = repository.Open();
    makeKinds(true);
    repository.Save(*project);
  });
  CheckOutside(outside);
  return 0;
}
