// Placeholder; replaced by the foundation demonstration.
int main() { return 0; }
