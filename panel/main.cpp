// QuovaraPanel: the administrator's control panel of the Quovara filter.
#include "panel/MainApplication.h"

int main(int argc, char** argv) {
  quovara::MainApplication application(argc, argv);
  return application.InitInstance();
}
