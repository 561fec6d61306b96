#pragma once
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

// A failure whose what() is the fixed text the user sees and whose detail
// names the file and the cause, for the message box's detail text.
class EDetailedError : public std::runtime_error {
public:
  EDetailedError(const std::string& text, const QString& detail) : std::runtime_error(text), fDetail(detail) {}
  const QString& Detail() const { return fDetail; }

private:
  QString fDetail;
};

// The detail of an exception: that of an EDetailedError, else empty.
inline QString ErrorDetail(const std::exception& e)
{
  const auto* detailed = dynamic_cast<const EDetailedError*>(&e);
  return detailed ? detailed->Detail() : QString();
}
