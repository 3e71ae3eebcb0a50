// Generates a synthetic broadcast recording (programme with commercial breaks).
int main() { return 0; }
