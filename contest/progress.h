// The progress line on standard error, when it is a terminal: runs done of all, and the time
// left at the pace so far. Nothing at all when standard error is a pipe or a file.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace contest {

class Progress {
public:
    Progress(const std::string& stage, long total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void done(long runs = 1);  // safe from any thread

private:
    void show();

    bool shown_;
    std::string stage_;
    long total_;
    long done_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::mutex mutex_;
};

}  // namespace contest
