#pragma once
// How GoogleTest prints a text in the query tests' failure messages: quoted.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}
