// A settings file: every value of every section, read as each type. The
// engine never raises: a damaged file reads as empty.
#include "FuzzSupport.h"
#include "support/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Settings.ini"), data, size);
  FuzzReadAs<>([&] {
    for (TIniEncoding encoding : {TIniEncoding::ieUtf16, TIniEncoding::ieUtf8}) {
      const TIniFile ini(path, encoding);
      ini.Text();
      for (const QString& section : ini.Sections()) {
        ini.SectionValues(section);
        for (const QString& key : ini.Keys(section)) {
          ini.ReadString(section, key);
          ini.ReadInteger(section, key);
          ini.ReadFloat(section, key);
          ini.ReadBool(section, key);
        }
      }
    }
  });
  return 0;
}
