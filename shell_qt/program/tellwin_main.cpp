// tellwin: the administration console of the mail server (the body is in tellwin_program.cpp).
#include "shell_qt/program/tellwin_program.h"

int main(int argc, char** argv) {
  return quillon::shell::RunTellwin(argc, argv);
}
