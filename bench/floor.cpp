// The floor: a program that does nothing, compiled and linked as the task
// programs are, so that its cost is the C start-up and exit alone.
int main() { return 0; }
