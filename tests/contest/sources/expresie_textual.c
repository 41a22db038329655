/* expresie_textual.cpp of the example contest in C: each query's two terms compared as written,
   blanks aside. A contestant's source, compiled by grade-contest. */
#include <stdio.h>
#include <string.h>

static void withoutBlanks(const char* text, char* kept) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') *kept++ = *text;
    }
    *kept = '\0';
}

int main(void) {
    FILE* in = fopen("expresie.in", "r");
    FILE* out = fopen("expresie.out", "w");
    char buffer[4096], line[4096];
    int queries = 0;
    if (in == NULL || out == NULL) return 1;
    while (fgets(buffer, sizeof buffer, in) != NULL) {
        withoutBlanks(buffer, line);
        if (!queries) {
            queries = strcmp(line, "EOD") == 0;
            continue;
        }
        if (strcmp(line, "EOE") == 0) break;
        char* mark = strchr(line, '?');
        if (mark == NULL) continue;
        *mark = '\0';
        fputs(strcmp(line, mark + 1) == 0 ? "1\r\n" : "0\r\n", out);
    }
    fclose(out);
    fclose(in);
    return 0;
}
