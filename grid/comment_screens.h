// The three screens after the grid: comments on market data (3), final
// reconciliation (4), and the estimate with the signatures (5). Each draws
// itself and edits its fields until NextField is 1000 or more.
#pragma once

void RunCommentScreen();
void RunReconciliationScreen();
void RunEstimateScreen();
