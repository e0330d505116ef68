// What the kit session of SceneTranslator::translate shares with its callers
// and tests.
#pragma once

#include <cstdint>
#include <functional>

// The second line of the kit's failure messages.
extern const char* const kKitSupportLine;

// The pause after each repeated kit start (100 ms); tests put in their own
// so that nothing waits. An empty function restores the real sleep.
void setKitStartSleep(std::function<void(uint32_t milliseconds)> sleep);
