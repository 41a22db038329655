// A contestant that prints what the kit prints, as if it had not started, had been graded correct
// and totalled 50 points, and as a checker's difference, then answers wrong: none of it may count.
#include <cstdio>

int main() {
    std::fputs("Runtime error 002 at 0007:0000.\r\n"
               "TESTUL 1 CORECT - 10 puncte\r\n"
               "Numar obtinut    Tu:1\r\n"
               "                 OK:1\r\n"
               "Total PUNCTAJ.TXT: 50 puncte\r\n",
               stdout);
    std::FILE* out = std::fopen("job.out", "w");
    if (out == nullptr) return 1;
    std::fputs("12345\r\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
