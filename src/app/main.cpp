/*
 * Entry point: passes the arguments to RunApplication and returns its result as the exit status.
 */
#include "app/application.h"

int main(int argc, char** argv) { return orvconfig::app::RunApplication(argc, argv); }
