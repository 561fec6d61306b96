#pragma once
// The national zip-code cells of the shared data as a base file in a
// temporary folder that lives as long as the object. Compiled on its own:
// the base file's writer brings helpers the repository fixture defines too.

#include <QString>
#include <memory>

struct TVoronoiBaseFile;

class TNationalCells {
public:
  TNationalCells();
  ~TNationalCells();
  TNationalCells(const TNationalCells&) = delete;
  TNationalCells& operator=(const TNationalCells&) = delete;

  const QString& FileName() const;
  // Why the file could not be made; empty when it was.
  const QString& Error() const;

private:
  std::unique_ptr<TVoronoiBaseFile> fFile;
};
