// The three tasks of a contest and what grading each one needs.
#pragma once

#include <string>
#include <vector>

namespace contest {

struct TaskKind {
    std::string name;     // the task's folder, its programs' name and KIT_TASK: "job"
    std::string checker;  // the kit's checker program, staged as "eval.exe": "eval"
    std::string header;   // the score sheet's first line: "Problema JOB"
};

// job, zumbarel, expresie, in this order.
const std::vector<TaskKind>& allTasks();

// The task of that name (without regard to case), or nullptr.
const TaskKind* taskNamed(const std::string& name);

}  // namespace contest
