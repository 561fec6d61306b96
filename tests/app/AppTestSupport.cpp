#include "AppTestSupport.h"

#include <QDir>
#include <stdexcept>

#include "support/DataRoot.h"
#include "tools/GeographyBuild.h"

QString InstalledDataRoot()
{
  static const QString root = [] {
    InstallDataFiles(DefaultSourceDataFolder());
    return DataRoot();
  }();
  SetDataRoot(root);
  return root;
}
