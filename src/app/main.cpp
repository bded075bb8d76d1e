// The program's entry point.
#include "app/driver.h"

int main(int argc, char** argv) { return tarlo::RunTarlo(argc, argv); }
