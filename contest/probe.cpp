// The trivial program that grade-contest runs through the runner before any contestant's, to
// learn whether the box can be built here: it ends at once and answers nothing.
int main() { return 0; }
