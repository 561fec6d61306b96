/*
 * Builds the cells from the shared Voronoi shapefile in the constructor; the accessors return
 * references into the owned TVoronoiBaseFile.
 */
#include "tests/project/NationalCells.h"

#include "tests/common/TestSupport.h"
#include "tests/common/VoronoiBaseFile.h"

TNationalCells::TNationalCells()
    : fFile(std::make_unique<TVoronoiBaseFile>(SharedDataPath("us-zip-voronoi/us_zip_voronoi.shp"), 0, 1, 5))
{
}

// Defined here because unique_ptr needs the complete type to delete it, and the header only
// declares it.
TNationalCells::~TNationalCells() = default;

const QString& TNationalCells::FileName() const { return fFile->fFileName; }

const QString& TNationalCells::Error() const { return fFile->fError; }
