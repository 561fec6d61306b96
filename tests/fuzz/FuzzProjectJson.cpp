// A project file in its plain (.json) form.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  return FuzzOpenProject(QStringLiteral("Project.json"), data, size);
}
