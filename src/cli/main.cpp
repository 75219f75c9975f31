/*
 * Passes the command line unchanged to runTgshift and exits with its status.
 */
#include "cli/driver.h"

int main(int argc, char **argv)
{
    return runTgshift(argc, argv);
}
