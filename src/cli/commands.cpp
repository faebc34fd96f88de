#include "cli/commands.h"

namespace kestrano::cli {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"paths", "print the data folder, settings file and log file", cmd_paths},
      {"machine-id", "print this computer's identifier", cmd_machine_id},
      {"score", "score six-month figures (traffic light) without a browser", cmd_score},
  };
  return table;
}

}  // namespace kestrano::cli
