// spotlift-cut: open, analyse and cut WAV recordings without a window.
int main() { return 0; }
