/*
 * Keeps the fixed task list in one static vector, built on first use and never changed, so the
 * pointers that a lookup returns into it stay valid.
 */
#include "tasks.h"

#include "names.h"

namespace contest {

const std::vector<TaskKind>& allTasks() {
    static const std::vector<TaskKind> tasks = {
        {"job", "eval", "Problema JOB"},
        {"zumbarel", "eval-zumbarel", "Problema ZUMBAREL"},
        {"expresie", "eval-expresie", "Problema EXPRESIE"},
    };
    return tasks;
}

const TaskKind* taskNamed(const std::string& name) {
    for (const auto& task : allTasks()) {
        if (kit::sameNameIgnoringCase(task.name, name)) return &task;
    }
    return nullptr;
}

}  // namespace contest
