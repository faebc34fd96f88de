#pragma once
// Drivers of this program that are still running, found from the operating system rather than
// from their owners: a quitting program ends them even when the thread that owns one is still
// busy with it.
#include <sys/types.h>

#include <vector>

namespace kestrano::webdriver {

// The ChromeDriver children of this process (each leads its own process group).
std::vector<pid_t> running_driver_processes();

// Ends every such driver and the browser in its group (SIGTERM, then SIGKILL after at most
// `grace_s`) and removes the driver's private temporary folder. The drivers are left unreaped
// for their owners' stop(), so their ids cannot be reused meanwhile. Returns how many there were.
int end_driver_processes(double grace_s = 2.0);

// True once `pid` (a child) has exited, waiting at most `timeout_s`; it stays unreaped.
bool wait_for_exit(pid_t pid, double timeout_s);

}  // namespace kestrano::webdriver
