// The filtration pump: its mode and its cycle step in the switch-output thread.
#pragma once
#include "Basetypes_if.h"
#include "Hmi_Ids_if.h"

// Current mode: e_enum_val_pump_off/normal/eco/high, or e_enum_val_inactive when no pump is
// fitted. Switch-output thread or any thread with the global lock held.
E_Hmi_Enum_value_id pump_get_mode();
// TRUE while the pump's state forbids dosing. Control thread, global lock held.
boolean_t pump_blocks_dosing();
// Start state; switch-output start, global lock held.
void pump_init();
// One cycle step; dt_ms since the previous one. Switch-output thread, global lock held.
void pump_main(u32_t dt_ms);
