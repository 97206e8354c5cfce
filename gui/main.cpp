/*
 * Entry point that hands the arguments to clientMain and returns its result as the exit status.
 */
#include "gui/ClientMain.h"

int main(int argc, char *argv[])
{
    return clientMain(argc, argv);
}
