// Entry of zelkcfg.
int main() { return 0; }
