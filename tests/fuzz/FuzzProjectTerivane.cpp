// A project file in its compressed (.terivane) form.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  return FuzzOpenProject(QStringLiteral("Project.terivane"), data, size);
}
