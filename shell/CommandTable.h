// The command table: builds and registers the 34 commands in their fixed
// order.
#pragma once

// Builds every command once, oldest first, so that gCommandList runs newest
// first. Safe to call any number of times; the first call does the work.
void RegisterCommands();
