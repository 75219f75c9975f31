/*
 * Entry point that passes the command line to runTgsync and returns its exit status unchanged.
 */
#include "cli/sync_driver.h"

int main(int argc, char **argv)
{
    return runTgsync(argc, argv);
}
