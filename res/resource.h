#pragma once
// Control and resource IDs shared by the resources, the windows and the tests.

#define IDI_MARLEK 100
#define IDI_WEXLO 101
#define IDI_NIMBO 102
