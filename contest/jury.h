// The jury's own check before grading: each test's reference, handed to the task's checker as
// an answer, must earn points. A reference the checker cannot read is the jury's fault, and
// grading it would give every contestant 0 for it.
#pragma once

#include "cell.h"
#include "layout.h"

#include <string>
#include <vector>

namespace contest {

// "" when every reference of the contest passes; else one line naming the first that does not.
std::string refusedReference(const KitPrograms& kit, const Contest& contest);

// The references of a kit task that its checker does not accept, by path, in the tests' order.
std::vector<std::string> refusedReferencesOf(const KitPrograms& kit, const TaskFolder& task);

}  // namespace contest
