/*
 * Hands the process arguments to runChordlamp() and returns its exit code.
 */
#include "app/application.h"

int main(int argc, char **argv)
{
    return runChordlamp(argc, argv);
}
