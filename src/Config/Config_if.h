// Configuration conditions: which items, menus, boxes and functions exist in the current
// configuration, and the configuration questions of the controller modules. Also the effective
// controller type and the chlorine-to-bromine identifier map used by names and help pages.
//
// No state of its own: every evaluation reads the current values. Any thread may call; the
// module takes no lock of its own (the value store locks each read).
#pragma once

#include "Basetypes_if.h"
#include "Config_conditions_if.h"
#include "Hmi_if.h"

// Five conditions, all of which must hold. Bits 0-14 of an entry are an E_Config_condition,
// bit 15 negates it; 0 always holds, so unused entries are 0.
typedef u16_t T_Config_condition_set[5];
constexpr u16_t c_Config_negate = 0x8000;

// Evaluates the entries in order and stops at the first that does not hold. *p_ok FALSE first,
// TRUE when all hold. 0, or 3 (with *p_ok FALSE) when an item read failed.
err_code_t Config_check_condition_set(s16_t session, const T_Config_condition_set* set, boolean_t* p_ok);

// One entry, negation honoured; a failed item read gives FALSE. session 0-4 (only the session-type
// conditions use it).
boolean_t Config_check_condition(s16_t session, u16_t condition);

// The hardware model M (6044) and the effective controller type T. For a universal or test
// model T is the configured type (5070); for the base types it becomes the configured variant
// (5419), which is also kept in 6002. 0, or the error of a failed read (outputs not meaningful).
err_code_t Hmi_get_controller_type(E_Hmi_Enum_value_id* p_module, E_Hmi_Enum_value_id* p_type);

// *p_out is id, or its bromine twin when 5040 is not chlorine. 0, or the error of reading
// 5040 (then *p_out is id).
err_code_t config_cl_id_to_br_id(T_Hmi_item_id id, T_Hmi_item_id* p_out);

// What the conditions ask of other modules: the real functions named below.
enum E_Config_plugin : u8_t {
    e_config_plugin_ma_in2 = 0,  // mA-input module
    e_config_plugin_sa4 = 1,     // SA4 module (v1 or v2)
    e_config_plugin_cond = 2,    // conductivity module
};
typedef struct T_Config_links {
    // Current value id of a single-choice enumeration item: Hmi_Enum_get_value_id.
    err_code_t (*get_value_id)(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
    // Keeps the effective type in 6002: Hmi_Enum_set_value_id with session 0.
    err_code_t (*set_value_id)(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);
    // Hmi_Session_get_type: 0 local, 1 LAN, 2 WAN, 3 portal, 4 free slot.
    s16_t (*session_type)(s16_t session);
    // modules_ma_in2_present / modules_sa4_present / modules_cond_present.
    boolean_t (*plugin_present)(E_Config_plugin plugin);
    // webportal_can_be_connected: 0 when the portal is active and its PIN well formed.
    err_code_t (*webportal_can_be_connected)();
    // switchout_menu_timer_active for universal output 0-9.
    boolean_t (*menu_timer_active)(s16_t output);
    boolean_t (*backwash_idle)();
    boolean_t (*backwash_running)();
} T_Config_links;

// Test and wiring seam: replaces the links whose entries are set (nullptr: back to all the
// defaults). Only while no other thread evaluates conditions.
void Config_set_links(const T_Config_links* p_links);
