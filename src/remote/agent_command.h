#pragma once
// `kestrano-remote once` and `run`: the stand-alone agent.
namespace kestrano::remote {

// Loads the device state and polls once (running a job when one comes). 0 on success.
int cmd_once();
// Loads the device state and runs the loop until SIGINT or SIGTERM; a running job finishes
// first. 0 when stopped that way.
int cmd_run();

}  // namespace kestrano::remote
