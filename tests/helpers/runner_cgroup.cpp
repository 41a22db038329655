// A contestant that shows its control group as the kernel gives it: /proc/self/cgroup, whole.
#include <fstream>
#include <iostream>

int main() {
    std::ifstream groups("/proc/self/cgroup");
    std::cout << groups.rdbuf();
    return 0;
}
