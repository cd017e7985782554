#include "cmd/root.h"

int main(int argc, char** argv) { return qov::cmd::Execute(argc, argv); }
