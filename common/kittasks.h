// The kit's own three tasks, as data: each one's name, the files its program reads and writes, the
// checker that scores it, the first line of its score sheet and its time limit. grade-contest, the
// runner's KIT_TASK and the standings read this table and no other list.
#pragma once

#include "runlimits.h"

#include <string>
#include <string_view>

namespace kit {

struct KitTask {
    std::string_view name;     // the task's folder, its programs' name and KIT_TASK: "job"
    std::string_view input;    // what the program reads in its directory: "job.in"
    std::string_view output;   // what it writes there: "job.out"
    std::string_view checker;  // the kit's checker program, staged as "eval.exe": "eval"
    std::string_view header;   // the score sheet's first line: "Problema JOB"
    int ticks;                 // the time limit, in ticks of the 1193182/65536 Hz clock
};

// A test of a kit task is a digit k with k.in and its reference k.OUT in the task's folder.
inline constexpr std::string_view KitTestInput = ".in";
inline constexpr std::string_view KitTestReference = ".OUT";

inline constexpr KitTask KitTasks[] = {
    {"job", "job.in", "job.out", "eval", "Problema JOB", TimeLimitTicks},
    {"zumbarel", "zumbarel.in", "zumbarel.out", "eval-zumbarel", "Problema ZUMBAREL", TimeLimitTicks},
    {"expresie", "expresie.in", "expresie.out", "eval-expresie", "Problema EXPRESIE", TimeLimitTicks},
};

// The kit task of exactly that name, or nullptr.
constexpr const KitTask* kitTaskNamed(std::string_view name) {
    for (const KitTask& task : KitTasks) {
        if (task.name == name) return &task;
    }
    return nullptr;
}

// "job, zumbarel, expresie": the names, for a message.
inline std::string kitTaskNames() {
    std::string names;
    for (const KitTask& task : KitTasks) names += (names.empty() ? "" : ", ") + std::string(task.name);
    return names;
}

}  // namespace kit
