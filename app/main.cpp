// Entry of QrlManager: a batch conversion with two or more arguments, otherwise the window.
int main() { return 0; }
