#include "driver/driver.h"

// The exit status is runDriver's value; -1 leaves the process as 255.
int main(int argc, char** argv) { return runDriver(argc, argv); }
