// Placeholder entry until the application's start-up lands.
#include <cstdio>
int main() { return 0; }
