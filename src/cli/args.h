#pragma once
#include "core/arg_parser.h"

namespace kestrano::cli {

// Exit codes shared by every subcommand.
enum ExitCode : int { kOk = 0, kFailure = 1, kUsage = 2 };

using core::ArgParser;
using core::UsageError;

}  // namespace kestrano::cli
