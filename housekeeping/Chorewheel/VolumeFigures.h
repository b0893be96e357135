#pragma once

#include "housekeeping/Chorewheel/ResultDictionary.h"

namespace chorewheel {

// The data volume's five figures: FilesCount, DirectoriesCount, MetadataMB, TotalFreeSize and
// TotalSize. A figure whose measurement failed is left out.
void addVolumeFigures(ResultDictionary& dictionary);

} // namespace chorewheel
