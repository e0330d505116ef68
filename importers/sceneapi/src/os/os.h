// The few operating-system calls the library and the plug-in make. Two
// implementations: os_win32.cpp (the Win32 calls of the real target) and
// os_posix.cpp (this machine). Everything above this header is the same on both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tav::os {

// ---- files and paths --------------------------------------------------------

// ---- registry ---------------------------------------------------------------

// ---- processes --------------------------------------------------------------

// ---- dynamic libraries ------------------------------------------------------

// ---- time -------------------------------------------------------------------

// ---- temporary files and the current process --------------------------------

}  // namespace tav::os
