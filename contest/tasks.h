// The kit's three tasks of a contest and what grading each one needs, as the table of
// kittasks.h gives them.
#pragma once

#include <string>
#include <vector>

namespace contest {

struct TaskKind {
    std::string name;     // the task's folder, its programs' name and KIT_TASK: "job"
    std::string checker;  // the kit's checker program, staged as "eval.exe": "eval"
    std::string header;   // the score sheet's first line: "Problema JOB"
};

// The kit's tasks in the table's order.
const std::vector<TaskKind>& allTasks();

// The kit's task of that name (without regard to case), or nullptr.
const TaskKind* taskNamed(const std::string& name);

// Their names, for a message: "job, zumbarel, expresie".
std::string kitTaskList();

}  // namespace contest
