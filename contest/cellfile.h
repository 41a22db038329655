// The record a graded cell leaves beside its contest directory
// ("RESULTS/contestants/<contestant>/<task>.cell"): every run's result and where its lines lie in
// the score files, so that the finishing step can confirm runs alone and gather the standings from
// cells graded anywhere.
//
// A first line "kit-cell 3", then one line a test, fields split by tabs: test, verdict (the word of
// results.csv), points, ticks, wall ms, CPU ms, wait ms (-1 not said), memory KiB, ended-by,
// confirmed alone (0, 1, or u for unconfirmed), the byte spans in "borderou.rez", "PUNCTAJ.TXT"
// and "log.txt" (start and end each), kit failed (0 or 1), the kit's problem, the reason and the
// first difference; then a package's test case: its name, group, score, team message, judge
// message, whether it ran (0 or 1), the verdict of its run and validator (before the
// aggregation), score.txt and score_multiplier.txt ("-" when not written, else "=" and the
// text), the judge error, its CPU time limit in ms (0 for a kit task's test), whether its box had
// no control group (0 or 1). The texts are
// escaped (escape.h). A record of "kit-cell 2" (the first 20 fields) reads as kit tasks' tests.
#pragma once

#include "cell.h"

#include <string>
#include <vector>

namespace contest {

void writeCellRecord(const std::string& path, const std::vector<GradedTest>& tests);
// False when the file is missing or not such a record.
bool readCellRecord(const std::string& path, std::vector<GradedTest>& tests);

}  // namespace contest
