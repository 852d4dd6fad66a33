#include "app/program.h"

int main(int argc, char** argv) { return varlo::app::RunProgram(argc, argv); }
