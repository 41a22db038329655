// A contestant that starts a child sleeping forever and ends at once itself.
#include <unistd.h>

int main() {
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        for (;;) pause();
    }
    return 0;
}
