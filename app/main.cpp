/*
 * Hands the command line to RunInvoice and returns its exit code.
 */
#include "app/uStartup.h"

int main(int argc, char** argv) { return RunInvoice(argc, argv); }
