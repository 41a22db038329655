#include "tasks.h"

#include "kittasks.h"
#include "names.h"

namespace contest {

const std::vector<TaskKind>& allTasks() {
    static const std::vector<TaskKind> tasks = [] {
        std::vector<TaskKind> kinds;
        for (const kit::KitTask& task : kit::KitTasks)
            kinds.push_back({std::string(task.name), std::string(task.checker), std::string(task.header)});
        return kinds;
    }();
    return tasks;
}

const TaskKind* taskNamed(const std::string& name) {
    for (const auto& task : allTasks()) {
        if (kit::sameNameIgnoringCase(task.name, name)) return &task;
    }
    return nullptr;
}

std::string kitTaskList() { return kit::kitTaskNames(); }

}  // namespace contest
