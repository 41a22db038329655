#include "slurm.h"

#include "command.h"
#include "files.h"
#include "numbers.h"
#include "progress.h"
#include "slurm_cell.h"
#include "stop.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace contest {

namespace {

constexpr auto PollEvery = std::chrono::milliseconds(250);
// How long --wait goes on when the controller does not answer, in polls (one minute).
constexpr int PollsWithoutAnswer = 240;

void sayError(const std::string& line) { std::fputs(("grade-contest: " + line + "\n").c_str(), stderr); }

// This program, by the absolute path it was started from.
std::string ownPath() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) fileFailed("/proc/self/exe", errno, kit::Operation::Open);
    return std::string(path, static_cast<size_t>(length));
}

// A word for a POSIX shell script, whatever bytes it holds.
std::string shellWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        // No escape works inside single quotes, so a quote closes them, adds \' and opens them
        // again: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string commandOf(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += ' ';
        text += shellWord(word);
    }
    return text;
}

void writeScript(const std::string& path, const std::string& body) {
    writeWhole(path, "#!/bin/sh\n# Written by grade-contest --slurm: one step of a contest's grading.\n" + body);
    if (::chmod(path.c_str(), 0755) != 0) fileFailed(path, errno, kit::Operation::ChangeEntry);
}

// The cell step: this program on each cell of the array task, one after another; the task's
// number N stands for cells N * K to N * K + K - 1 (K cells a task, the last task fewer).
std::string cellScript(const SlurmRequest& request) {
    // With 10 cells and 4 a task, task 2 computes first=8 and last=11, which is cut to 9, the last
    // cell.
    std::string per = kit::formatInteger(static_cast<long>(request.cellsPerTask));
    std::string last = kit::formatInteger(static_cast<long>(request.cellCount) - 1);
    std::string text = "first=$((SLURM_ARRAY_TASK_ID * " + per + "))\nlast=$((first + " + per + " - 1))\n";
    text += "[ $last -le " + last + " ] || last=" + last + "\nstatus=0\n";
    text += "for cell in $(seq $first $last); do\n";
    // SLURM_RESTART_COUNT is unset until a job is requeued, so the first run counts as 0 + 1. The
    // line goes to standard error and so into the task's log.
    text += "    echo \"celula $cell, rularea $((${SLURM_RESTART_COUNT:-0} + 1)), pe $(hostname)\" >&2\n    ";
    text += commandOf({ownPath(), "--cell-index", request.contest, request.results});
    text += " \"$cell\"";
    if (!request.selection.empty()) {
        text += ' ';
        text += commandOf(request.selection);
    }
    // A failing cell does not stop the loop; the task goes on and exits with the status of the
    // last cell that failed.
    return text + " || status=$?\ndone\nexit $status\n";
}

// The closing step, which also leaves its exit status for --wait, put in place whole.
std::string finishScript(const SlurmRequest& request) {
    std::vector<std::string> words = {ownPath(), "--finish", request.contest, request.results};
    words.insert(words.end(), request.selection.begin(), request.selection.end());
    // waitForSlurm takes the existence of finish.status as the end, so it is renamed into place
    // only once its number is written.
    std::string status = shellWord(slurmFolder(request.results) + "/finish.status");
    std::string runs = shellWord(slurmFolder(request.results) + "/finish.runs");
    return "echo \"rularea $((${SLURM_RESTART_COUNT:-0} + 1)), pe $(hostname)\" >> " + runs + "\n" + commandOf(words) +
           "\nstatus=$?\necho $status > " + status + ".new && mv -f " + status + ".new " + status +
           "\nexit $status\n";
}

// The job id that sbatch --parsable printed ("123" or "123;cluster").
std::string submit(const std::vector<std::string>& words) {
    kit::CommandResult result = kit::runCommand(words);
    if (result.startError != 0) kit::systemError(result.startError, kit::Operation::ControlProcess);
    std::string id = result.output.substr(0, result.output.find_first_of(";\n"));
    // Only a plain number goes on, since the id is put into --dependency and handed to squeue;
    // "123;cluster" was cut to "123" above.
    if (result.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        sayError("Slurm a refuzat lucrarea (sbatch a iesit cu starea " + kit::formatInteger(result.status) + ")");
        kit::stopProgram(1);
    }
    return id;
}

long tasksOf(const SlurmRequest& request) {
    // Rounds up: 10 cells at 4 a task give (10 + 4 - 1) / 4 = 3. Both counts must be at least 1.
    return static_cast<long>((request.cellCount + request.cellsPerTask - 1) / request.cellsPerTask);
}

std::vector<std::string> schedulerOptions(const SlurmRequest& request) {
    std::vector<std::string> options;
    if (!request.partition.empty()) options.push_back("--partition=" + request.partition);
    if (!request.account.empty()) options.push_back("--account=" + request.account);
    return options;
}

struct Jobs {
    std::string cells;
    std::string finish;
    long cellCount = 0;
    long runCount = 0;
};

void writeJobs(const std::string& results, const Jobs& jobs) {
    std::string path = slurmFolder(results) + "/jobs";
    writeWhole(path + ".new", "cells " + jobs.cells + "\nfinish " + jobs.finish + "\ncount " +
                                  kit::formatInteger(jobs.cellCount) + "\nruns " + kit::formatInteger(jobs.runCount) + "\n");
    renameOver(path + ".new", path);
}

Jobs readJobs(const std::string& results) {
    std::string path = slurmFolder(results) + "/jobs";
    if (!exists(path)) {
        sayError(results + " nu tine o notare trimisa la Slurm (lipseste " + path + ")");
        kit::stopProgram(kit::ExitUsage);
    }
    std::istringstream in(readWhole(path));
    Jobs jobs;
    std::string key;
    // Pairs may come in any order. The ids are required; a missing count stays 0, and Progress
    // shows nothing for a total of 0.
    while (in >> key) {
        if (key == "cells") in >> jobs.cells;
        else if (key == "finish") in >> jobs.finish;
        else if (key == "count") in >> jobs.cellCount;
        else if (key == "runs") in >> jobs.runCount;
    }
    if (jobs.cells.empty() || jobs.finish.empty()) {
        sayError(path + " nu se poate citi");
        kit::stopProgram(kit::ExitUsage);
    }
    return jobs;
}

// The runs of the cells already in place (RESULTS/.slurm/done).
long runsDone(const std::string& results) {
    std::string folder = slurmFolder(results) + "/done";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    long runs = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Passes over ".", ".." and a half-written "3.new". Each cell has one file, named by its
        // index, so a cell run twice counts once.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string text = readWhole(folder + "/" + name);
        auto count = kit::parseInteger(text.substr(0, text.find('\n')));
        if (count) runs += *count;
    }
    ::closedir(dir);
    return runs;
}

enum class JobState { Queued, Ended, Unknown };

// Whether the controller still holds the job waiting or running.
JobState stateOf(const std::string& job) {
    // -h leaves out the heading, so empty output with status 0 means that squeue no longer lists
    // the job.
    kit::CommandResult result = kit::runCommand({"squeue", "-h", "-j", job, "-o", "%T"}, kit::Errors::Dropped);
    if (result.startError != 0) kit::systemError(result.startError, kit::Operation::ControlProcess);
    if (result.status != 0) return JobState::Unknown;  // not answering, or the job long forgotten
    return result.output.empty() ? JobState::Ended : JobState::Queued;
}

void copyTo(FILE* stream, const std::string& path) {
    std::string text = readWhole(path);
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// What the closing task printed, and its exit status; 1 when it said none.
int closingOutcome(const std::string& results, const Jobs& jobs) {
    std::string folder = slurmFolder(results);
    copyTo(stdout, folder + "/finish.out");
    copyTo(stderr, folder + "/finish.log");
    std::string status = readWhole(folder + "/finish.status");
    auto number = kit::parseInteger(status.substr(0, status.find('\n')));
    if (!number) {
        sayError("lucrarea de incheiere " + jobs.finish + " s-a oprit fara sa scrie clasamentul; vezi " + folder);
        return 1;
    }
    if (exists(results + "/standings.txt")) {
        if (::isatty(STDOUT_FILENO) == 1) kit::say(readWhole(results + "/standings.txt") + "\n");
        kit::say("Clasamentul: " + results + "/standings.txt\n");
        kit::say("Pagina HTML: " + results + "/standings.html\n");
        kit::say("Pagina juriului: " + results + "/jury.html\n");
    }
    return *number;
}

}  // namespace

void requireSlurm() {
    // Both are needed: submit calls sbatch and stateOf calls squeue. The first one missing stops
    // the program.
    for (const char* client : {"sbatch", "squeue"}) {
        if (!kit::commandExists(client)) {
            sayError(std::string("Slurm nu este instalat aici (lipseste comanda ") + client +
                     "); fara --slurm notarea se face pe aceasta masina");
            kit::stopProgram(ExitNoScheduler);
        }
    }
}

int submitToSlurm(const SlurmRequest& request) {
    std::string folder = slurmFolder(request.results);
    makeDirectory(folder);
    // The scripts come before the submissions that name them, and the cells before the closing
    // job, whose --dependency needs their id.
    writeScript(folder + "/cell.sh", cellScript(request));
    writeScript(folder + "/finish.sh", finishScript(request));

    Jobs jobs;
    jobs.cellCount = static_cast<long>(request.cellCount);
    jobs.runCount = request.runCount;
    // %a is the array task's number, so with several cells a task one log holds them all; append
    // mode keeps the earlier text when a task is requeued.
    std::vector<std::string> cells = {"sbatch", "--parsable", "--job-name=kit-cells",
                                      "--array=0-" + kit::formatInteger(tasksOf(request) - 1),
                                      "--ntasks=1", "--cpus-per-task=1", "--requeue", "--open-mode=append",
                                      "--output=" + folder + "/cell-%a.log"};
    for (const auto& option : schedulerOptions(request)) cells.push_back(option);
    cells.push_back(folder + "/cell.sh");
    jobs.cells = submit(cells);

    // afterany starts the closing job once every cell task has ended, failed or not; afterok would
    // hold it back after one failure.
    std::vector<std::string> finish = {"sbatch", "--parsable", "--job-name=kit-finish",
                                       "--dependency=afterany:" + jobs.cells, "--nodes=1", "--exclusive",
                                       "--requeue", "--output=" + folder + "/finish.out",
                                       "--error=" + folder + "/finish.log"};
    for (const auto& option : schedulerOptions(request)) finish.push_back(option);
    finish.push_back(folder + "/finish.sh");
    jobs.finish = submit(finish);
    // Both ids must be known by now, as readJobs refuses a file without them.
    writeJobs(request.results, jobs);
    kit::say("Slurm: celulele " + jobs.cells + " (" + kit::formatInteger(tasksOf(request)) + " sarcini, " +
             kit::formatInteger(jobs.cellCount) + " celule), incheierea " +
             jobs.finish + "\n");
    kit::say("Urmariti-o cu: grade-contest --wait " + request.results + "\n");
    return 0;
}

int waitForSlurm(const std::string& results) {
    std::string absoluteResults = absolute(results);
    Jobs jobs = readJobs(absoluteResults);
    requireSlurm();
    std::string status = slurmFolder(absoluteResults) + "/finish.status";
    {
        // The inner block ends the Progress object, and so its line, before the closing job's
        // output is printed.
        Progress progress("notare", jobs.runCount);
        long shown = 0;
        int unanswered = 0;
        for (;;) {
            long done = runsDone(absoluteResults);
            // progress.done adds, so it gets only the growth since the last poll: 12 after 8
            // passes 4.
            if (done != shown) progress.done(done - shown);
            shown = done;
            // Tested before squeue is asked, so a finished grading ends the wait even when the
            // controller does not answer.
            if (exists(status)) break;
            JobState state = stateOf(jobs.finish);
            // The status may have appeared while squeue was running. Then the loop goes round once
            // more, counts the last runs and leaves by the test above.
            if (state == JobState::Ended && !exists(status)) break;
            // Counts failures in a row: one answer sets it back to 0. 240 polls of 250 ms are 60
            // s, plus the time squeue takes.
            unanswered = state == JobState::Unknown ? unanswered + 1 : 0;
            if (unanswered >= PollsWithoutAnswer) {
                sayError("Slurm nu mai raspunde despre lucrarea " + jobs.finish + " de un minut");
                return 1;
            }
            std::this_thread::sleep_for(PollEvery);
        }
    }
    return closingOutcome(absoluteResults, jobs);
}

}  // namespace contest
