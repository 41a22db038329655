#include "slurm.h"

#include "command.h"
#include "stop.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <chrono>
#include <unistd.h>

namespace contest {

namespace {

std::string slurmFolder(const std::string& results) { return results + "/.slurm"; }

// A word for a POSIX shell script, whatever bytes it holds.
std::string shellWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void writeScript(const std::string& path, const std::vector<std::string>& words, bool withArrayIndex) {
    std::ostringstream text;
    text << "#!/bin/sh\n# Written by grade-contest --slurm: one step of a contest's grading.\nexec";
    for (size_t i = 0; i < words.size(); ++i) {
        text << ' ' << shellWord(words[i]);
        if (withArrayIndex && i == 3) text << " \"$SLURM_ARRAY_TASK_ID\"";
    }
    text << '\n';
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) kit::systemError(errno != 0 ? errno : EIO, kit::Operation::Write);
    if (::chmod(path.c_str(), 0755) != 0) kit::systemError(errno, kit::Operation::Write);
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) kit::systemError(errno, kit::Operation::Create);
}

// The job id that sbatch --parsable printed ("123" or "123;cluster").
std::string submit(const std::vector<std::string>& words) {
    kit::CommandResult result = kit::runCommand(words);
    if (result.startError != 0) kit::systemError(result.startError, kit::Operation::Start);
    std::string id = result.output.substr(0, result.output.find_first_of(";\n"));
    if (result.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        kit::refuseData("grade-contest: Slurm a refuzat lucrarea (sbatch a iesit cu " +
                        std::to_string(result.status) + ")");
    }
    return id;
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
    size_t cellCount = 0;
};

void writeJobs(const std::string& results, const Jobs& jobs) {
    std::ofstream out(slurmFolder(results) + "/jobs", std::ios::trunc);
    out << "cells " << jobs.cells << "\nfinish " << jobs.finish << "\ncount " << jobs.cellCount << "\n";
    out.close();
    if (!out) kit::systemError(EIO, kit::Operation::Write);
}

Jobs readJobs(const std::string& results) {
    std::ifstream in(slurmFolder(results) + "/jobs");
    if (!in) kit::refuseUsage("grade-contest: " + results + " nu tine o notare trimisa la Slurm");
    Jobs jobs;
    std::string key;
    while (in >> key) {
        if (key == "cells") in >> jobs.cells;
        else if (key == "finish") in >> jobs.finish;
        else if (key == "count") in >> jobs.cellCount;
    }
    if (jobs.cells.empty() || jobs.finish.empty()) {
        kit::refuseUsage("grade-contest: " + slurmFolder(results) + "/jobs nu se poate citi");
    }
    return jobs;
}

// How many tasks of the job are still waiting or running.
size_t tasksLeft(const std::string& job) {
    kit::CommandResult result = kit::runCommand({"squeue", "-h", "-r", "-j", job, "-o", "%i"});
    if (result.startError != 0) kit::systemError(result.startError, kit::Operation::Start);
    if (result.status != 0) return 0;  // a job the controller has forgotten has ended
    size_t lines = 0;
    for (char c : result.output) lines += c == '\n';
    return lines;
}

void showProgress(size_t done, size_t all) {
    if (::isatty(2) != 1) return;
    std::fprintf(stderr, "\rnotate: %zu din %zu celule", done, all);
    std::fflush(stderr);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void requireSlurm() {
    for (const char* client : {"sbatch", "squeue"}) {
        if (!kit::commandExists(client)) {
            kit::refuseUsage(std::string("grade-contest: --slurm cere Slurm, dar comanda ") + client +
                             " lipseste");
        }
    }
}

void submitToSlurm(const SlurmRequest& request) {
    std::string folder = slurmFolder(request.results);
    makeFolder(folder);
    std::vector<std::string> cellWords = {request.self, "--cell-index", request.contest, request.results};
    cellWords.insert(cellWords.end(), request.selection.begin(), request.selection.end());
    writeScript(folder + "/cell.sh", cellWords, true);
    writeScript(folder + "/finish.sh", {request.self, "--finish", request.contest, request.results}, false);

    Jobs jobs;
    jobs.cellCount = request.cellCount;
    std::vector<std::string> cells = {"sbatch", "--parsable", "--job-name=kit-cells",
                                      "--array=0-" + std::to_string(request.cellCount - 1),
                                      "--ntasks=1", "--cpus-per-task=1", "--requeue",
                                      "--output=" + folder + "/cell-%a.log"};
    for (const auto& option : schedulerOptions(request)) cells.push_back(option);
    cells.push_back(folder + "/cell.sh");
    jobs.cells = submit(cells);

    std::vector<std::string> finish = {"sbatch", "--parsable", "--job-name=kit-finish",
                                       "--dependency=afterany:" + jobs.cells, "--nodes=1",
                                       "--exclusive", "--output=" + folder + "/finish.log"};
    for (const auto& option : schedulerOptions(request)) finish.push_back(option);
    finish.push_back(folder + "/finish.sh");
    jobs.finish = submit(finish);
    writeJobs(request.results, jobs);
    kit::sayLine("Slurm: celulele " + jobs.cells + " (" + std::to_string(jobs.cellCount) +
                 " sarcini), incheierea " + jobs.finish);
}

int waitForSlurm(const std::string& results) {
    requireSlurm();
    Jobs jobs = readJobs(results);
    for (;;) {
        size_t left = tasksLeft(jobs.cells);
        showProgress(jobs.cellCount - std::min(left, jobs.cellCount), jobs.cellCount);
        if (left == 0 && tasksLeft(jobs.finish) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (::isatty(2) == 1) std::fputc('\n', stderr);
    if (fileExists(results + "/standings.csv")) return 0;
    kit::sayLine("grade-contest: incheierea s-a oprit fara clasament; vezi " + slurmFolder(results) + "/finish.log");
    return 1;
}

}  // namespace contest
