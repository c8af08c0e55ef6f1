#include "env/console.h"
#include "run/run.h"

int main(int argc, char** argv) {
  con::Init();
  QuarvoMain(argc, argv);
}
