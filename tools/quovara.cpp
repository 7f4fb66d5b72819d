// quovara: the command-line tool. Parses the subcommand and hands over to it.
#include "tools/Commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Quovara: IP geolocation for web servers"};
  app.require_subcommand(1);
  int status = 0;
  quovara::tools::AddLookupCommand(app, status);
  quovara::tools::AddInfoCommand(app, status);
  quovara::tools::AddCheckCommand(app, status);
  quovara::tools::AddBuildDbCommand(app, status);
  quovara::tools::AddRequestCommand(app, status);
  quovara::tools::AddConfigCommand(app, status);
  quovara::tools::AddIisCommand(app, status);
  quovara::tools::AddRestartWebServerCommand(app, status);
  CLI11_PARSE(app, argc, argv);
  return status;
}
