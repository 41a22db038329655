/* The example contest's source that does not compile: a statement without its semicolon. Graded
   as compile-error on every test of the task, with the compiler's line on the page. */
#include <stdio.h>

int main(void) {
    FILE* out = fopen("zumbarel.out", "w")
    return out == NULL;
}
