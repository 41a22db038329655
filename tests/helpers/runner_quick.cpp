// A contestant that ends at once: it answers with the first line of "job.in" as "job.out", or
// writes nothing when there is no "job.in".
#include <fstream>
#include <string>

int main() {
    std::ifstream in("job.in", std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return 0;
    std::ofstream("job.out", std::ios::binary) << line << "\n";
    return 0;
}
