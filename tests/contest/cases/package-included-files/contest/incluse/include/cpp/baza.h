// Given by the task: what every sum starts from.
inline long long baza() { return 10; }
