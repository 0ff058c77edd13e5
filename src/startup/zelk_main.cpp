// Entry of zelk.
int main() { return 0; }
