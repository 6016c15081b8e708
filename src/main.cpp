#include "run.hpp"

int main(int argc, char** argv) { korvel::host::run(argc, argv); }
