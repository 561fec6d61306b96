// Runs a harness once over stored inputs, without the fuzzer:
//   replay_<reader> [--parts ext1,ext2...] [--corpus DIR]... [--data DIR]...
// Every file below a corpus folder is an input as it is. Below a data folder
// only the files named *.<ext1> are, bundled with their siblings of the
// other extensions (a missing sibling, or the extension "-", is an empty part).

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

QStringList FilesBelow(const QString& folder)
{
  QStringList files;
  if (QFileInfo(folder).isFile()) {
    files.append(folder);
    return files;
  }
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    files.append(it.next());
  std::sort(files.begin(), files.end());
  return files;
}

QByteArray Bundle(const QString& path, const QStringList& parts)
{
  if (parts.size() <= 1)
    return FuzzReadFile(path);
  const QFileInfo info(path);
  const QString base = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.');
  std::vector<QByteArray> bytes{FuzzReadFile(path)};
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (parts[i] == QLatin1String("-")) {
      bytes.emplace_back();
      continue;
    }
    QString sibling = base + parts[i];
    if (!QFileInfo::exists(sibling))
      sibling = base + parts[i].toUpper();
    bytes.push_back(QFileInfo::exists(sibling) ? FuzzReadFile(sibling) : QByteArray());
  }
  return FuzzJoin(bytes);
}

}  // namespace

int main(int argc, char** argv)
{
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  QStringList parts;
  std::vector<std::pair<QString, QByteArray>> inputs;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const QString value = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
    if (std::strcmp(arg, "--parts") == 0) {
      parts = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
      ++i;
    } else if (std::strcmp(arg, "--corpus") == 0) {
      for (const QString& f : FilesBelow(value))
        inputs.emplace_back(f, FuzzReadFile(f));
      ++i;
    } else if (std::strcmp(arg, "--data") == 0) {
      for (const QString& f : FilesBelow(value))
        if (!parts.isEmpty() && QFileInfo(f).suffix().compare(parts[0], Qt::CaseInsensitive) == 0)
          inputs.emplace_back(f, Bundle(f, parts));
      ++i;
    } else {
      std::fprintf(stderr, "replay: unknown argument %s\n", arg);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  for (const auto& [name, bytes] : inputs) {
    std::fprintf(stderr, "replay: %s\n", qPrintable(name));
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
  }
  std::printf("replay: %zu inputs\n", inputs.size());
  return 0;
}
