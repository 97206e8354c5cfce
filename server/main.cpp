/*
 * Runs dedicatedMain with the process arguments and returns its exit code.
 */
#include "server/DedicatedMain.h"

int main(int argc, char **argv)
{
    return dedicatedMain(argc, argv);
}
