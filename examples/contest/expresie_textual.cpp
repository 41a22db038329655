// The wrong contestant of the expression task in the example contest: it compares the two terms
// of each query as written, blanks aside, so it misses every equality that goes through a
// definition (L ? M with L = (A L) and M = (A (A M)), say). Right on plain terms only.
#include <cstdio>
#include <string>

namespace {

std::string withoutBlanks(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') kept += c;
    }
    return kept;
}

}  // namespace

int main() {
    std::FILE* in = std::fopen("expresie.in", "r");
    std::FILE* out = std::fopen("expresie.out", "w");
    if (in == nullptr || out == nullptr) return 1;
    char buffer[4096];
    bool queries = false;
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        std::string line = withoutBlanks(buffer);
        if (!queries) {
            queries = line == "EOD";
            continue;
        }
        if (line == "EOE") break;
        auto mark = line.find('?');
        if (mark == std::string::npos) continue;
        std::fputs(line.substr(0, mark) == line.substr(mark + 1) ? "1\r\n" : "0\r\n", out);
    }
    std::fclose(out);
    std::fclose(in);
    return 0;
}
