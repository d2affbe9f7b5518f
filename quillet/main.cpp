/*
 * Runs the converter with standard output as its message stream.
 */
#include "Quillet.h"

int main(int argc, char* argv[])
{
    return runQuillet(argc, argv, stdout);
}
