// The results of a contest written into RESULTS: "results.csv", one row per run.
#pragma once

#include "results.h"

#include <string>

namespace contest {

void writeResults(const std::string& resultsDir, const Results& results);

}  // namespace contest
