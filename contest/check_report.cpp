#include "check_report.h"

#include "numbers.h"
#include "standings_parts.h"

namespace contest {

namespace {

const char* mark(CheckOutcome outcome) {
    switch (outcome) {
    case CheckOutcome::Passed: return "bine";
    case CheckOutcome::Failed: return "PROBLEMA";
    case CheckOutcome::NotChecked: return "neverificat";
    case CheckOutcome::Absent: return "lipsa";
    }
    return "";
}

std::string verdictOf(const TaskCheck& task) {
    size_t faults = task.faults();
    if (faults == 0) return "bine";
    return kit::formatInteger(static_cast<long long>(faults)) + (faults == 1 ? " problema" : " probleme");
}

constexpr const char* Style =
    "body{font-family:sans-serif;margin:1em}h2{margin-top:1.2em}.bine{color:#060}.PROBLEMA{color:#a00;"
    "font-weight:bold}.neverificat,.lipsa{color:#666}ul{margin:.2em 0}li{font-family:monospace}";

}  // namespace

size_t TaskCheck::faults() const {
    size_t count = 0;
    for (const auto& item : items) count += item.faults.size();
    return count;
}

CheckItem checkItem(const std::string& what, const std::string& summary, std::vector<std::string> faults) {
    CheckItem item{what, faults.empty() ? CheckOutcome::Passed : CheckOutcome::Failed, summary, std::move(faults)};
    return item;
}

bool allPassed(const std::vector<TaskCheck>& tasks) {
    for (const auto& task : tasks) {
        if (task.faults() != 0) return false;
    }
    return true;
}

std::string checkText(const std::vector<TaskCheck>& tasks) {
    std::string text;
    for (const auto& task : tasks) {
        text += "Proba " + displayText(task.task) + "\n";
        for (const auto& item : task.items) {
            text += "  [" + std::string(mark(item.outcome)) + "] " + item.what + ": " + displayText(item.summary) + "\n";
            for (const auto& fault : item.faults) text += "      " + displayText(fault) + "\n";
        }
    }
    text += "Pe scurt:\n";
    for (const auto& task : tasks) text += displayText(task.task) + ": " + verdictOf(task) + "\n";
    return text;
}

std::string checkPage(const std::vector<TaskCheck>& tasks) {
    std::string page = pageHead("Verificarea concursului", Style) + "</head>\n<body>\n<h1>Verificarea concursului</h1>\n";
    for (const auto& task : tasks) {
        page += "<h2>Proba " + pageSafe(task.task) + ": <span class=\"" + (task.faults() == 0 ? "bine" : "PROBLEMA") +
                "\">" + verdictOf(task) + "</span></h2>\n<table>\n";
        for (const auto& item : task.items) {
            std::string word = mark(item.outcome);
            page += "<tr><td class=\"" + word + "\">" + word + "</td><td>" + pageSafe(item.what) + "</td><td>" +
                    pageSafe(item.summary);
            if (!item.faults.empty()) {
                page += "<ul>";
                for (const auto& fault : item.faults) page += "<li>" + pageSafe(fault) + "</li>";
                page += "</ul>";
            }
            page += "</td></tr>\n";
        }
        page += "</table>\n";
    }
    return page + "</body>\n</html>\n";
}

}  // namespace contest
