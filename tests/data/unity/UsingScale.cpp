// Brings a name in at file scope that LocalA.cpp defines for its own.
namespace fixture {

int Scale(long value)
{
  return static_cast<int>(value);
}

}  // namespace fixture

using fixture::Scale;
