// lorpurge: the entry point. For now it only starts and ends.
int main() { return 0; }
