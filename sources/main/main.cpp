/*
 * Passes the command line to qMain, whose result becomes the process's exit code.
 */
#include "main/qmain.h"

int main(int argc, char* argv[])
{
    return qMain(argc, argv);
}
