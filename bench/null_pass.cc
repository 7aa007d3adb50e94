// A pass program that does nothing: it stands in for each of the ten passes
// when the driver's own cost is measured. Linked statically, so that its
// start is only the kernel's exec and exit.
int main() { return 0; }
