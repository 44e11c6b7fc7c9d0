// The interrupt vector policy of the swap kernel: while the image is out of
// memory no vector may lead into it. A flag word per vector (kernel data)
// says what to do; replacements come from the vector keeper when it
// answers, otherwise from the kernel's own resident handlers.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace swap {

// True when the vector's address lies in memory that the plan will swap.
bool PointsIntoSwapped(pc::FarPtr v);
// The keeper's value for vector n, also kept in the lookup result; false
// when the keeper does not answer.
bool KeeperValue(uint8_t n, pc::FarPtr& value);
// 0, or 13 + vector * 256 when a KeeperOnly vector has no keeper.
uint16_t ReplacePass();
// Right after the child: the replacements again, every other vector back.
void AfterChildPass();
// Every replaced or restorable vector to its saved value; the IRQ mask back.
void FinalRestore();
// On the fatal exit: make the vectors safe or ask the user.
void FatalExitCheck();

// Tests: a kernel whose replace pass does nothing.
void SetReplacePassEnabled(bool on);

}  // namespace swap
