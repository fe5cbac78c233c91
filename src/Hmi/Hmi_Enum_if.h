// Enumeration items: a 32-bit set of option bits over the options of the item's type.
// Parameters live in the value store (slot = row of c_Enum), variables in its RAM.
// Called under the global lock (web, control, switch-output threads), from the portal's
// workers and from the start and reset threads. Results: 0 success, 3 unknown identifier,
// option not in the type or nothing selected, 255 refused bit set.
#pragma once

#include "Hmi_if.h"

// Rows of the generated tables: parameters 5000-5997 and 21998-22328 (also the storage
// slot); variables 6001-6120; values 7001-7546 (id - 7000); types 7501-7652 (id - 7500).
err_code_t enum_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_var_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_value_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_type_get_index(T_Hmi_item_id id, u16_t* p_index);
err_code_t enum_get_item_id_from_index(u16_t index, T_Hmi_item_id* p_id);

// Conversions over a type's option list.
err_code_t enum_get_type(T_Hmi_item_id id, E_Hmi_Enum_type_id* p_type);
err_code_t enum_type_get_no_of_options(E_Hmi_Enum_type_id type, u16_t* p_count);
err_code_t enum_type_index_to_value_id(E_Hmi_Enum_type_id type, u16_t index, E_Hmi_Enum_value_id* p_value);
// Lowest set bit; 0 gives e_enum_val_null and 3.
err_code_t enum_type_bitmask_to_value_id(E_Hmi_Enum_type_id type, b32_t bitmask, E_Hmi_Enum_value_id* p_value);
// e_enum_val_null gives 0 and 0; an option not in the type 3.
err_code_t enum_type_value_id_to_bitmask(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value, b32_t* p_bitmask);
// Not found: 0 and 3.
err_code_t enum_type_value_id_to_index(E_Hmi_Enum_type_id type, E_Hmi_Enum_value_id value, s16_t* p_index);
err_code_t enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p_bitfield);
err_code_t enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
err_code_t enum_var_get_value(T_Hmi_item_id id, b32_t* p_bitfield);

// Values.
err_code_t Hmi_Enum_get_value_bitfield(T_Hmi_item_id id, b32_t* p_bitfield);
err_code_t Hmi_Enum_get_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id* p_value);
err_code_t Hmi_Enum_get_value_index(T_Hmi_item_id id, s16_t* p_index);
err_code_t Hmi_Enum_check_value_id(T_Hmi_item_id id, E_Hmi_Enum_value_id value, boolean_t* p_selected);
// The selection check the value store runs on every stored parameter: 0 or 255; 3 for a
// non-parameter identifier.
err_code_t Hmi_Enum_check_bitfield_value(T_Hmi_item_id id, b32_t value);
// Checks, stores (event, side effects, save); *p_error_popup names the input-error pop-up
// on every path, so callers judge by the result.
err_code_t Hmi_Enum_set_value_bitfield(s16_t session, T_Hmi_item_id id, b32_t value, T_Hmi_item* p_error_popup);
err_code_t Hmi_Enum_set_value_id(s16_t session, T_Hmi_item_id id, E_Hmi_Enum_value_id value);

// Validity, access and levels of the parameter rows (variables: 3, level 0, no pop-up).
err_code_t Hmi_Enum_check_validity(s16_t session, T_Hmi_item_id id, boolean_t* p_valid);
boolean_t Hmi_Enum_check_button_set_validity(s16_t session, T_Hmi_item_id context_menu,
                                             T_Hmi_item_id flag_in_context_menu, T_Hmi_item_id flag_in_mode_menu);
err_code_t Hmi_Enum_get_user_level(T_Hmi_item_id id, E_Hmi_access_type access, E_Hmi_Enum_value_id* p_level);
err_code_t Hmi_Enum_get_popup_id(T_Hmi_item_id id, T_Hmi_item_id* p_popup);
// *p_enum_assigned TRUE when the row names an access enumeration.
err_code_t Hmi_Enum_check_access_enum(T_Hmi_item_id id, E_Hmi_access_type access, boolean_t* p_enum_assigned,
                                      boolean_t* p_allowed);
// The registry's operations of the enumeration kinds.
extern const T_Hmi_kind_ops c_Hmi_Enum_kind_ops;

// Batch bracket: suspends the per-change save; the matching do_store requests one save and
// resumes once every open bracket is closed. Prefer T_Hmi_Enum_save_bracket, which closes
// on every path.
void Hmi_Enum_do_not_store_dataserver_enum_file();
void Hmi_Enum_do_store_dataserver_enum_file();
class T_Hmi_Enum_save_bracket {
public:
    T_Hmi_Enum_save_bracket() { Hmi_Enum_do_not_store_dataserver_enum_file(); }
    ~T_Hmi_Enum_save_bracket() { Hmi_Enum_do_store_dataserver_enum_file(); }
    T_Hmi_Enum_save_bracket(const T_Hmi_Enum_save_bracket&) = delete;
    T_Hmi_Enum_save_bracket& operator=(const T_Hmi_Enum_save_bracket&) = delete;
};

// Start (defaults, load, save; always 0) and factory reset (keeps the kept list; 0 or 255
// when a file could not be written).
err_code_t Hmi_Enum_init();
err_code_t Hmi_Enum_default_reset();

// Neighbours the module calls. Until their modules exist the defaults answer: event
// dropped, save = dataserver_save_enum, condition set holds unless one of its conditions
// is the never-true one, current menu none, pump configuration and oxygen plan no-ops,
// controller type = the effective type of the conditions (Hmi_get_controller_type). Tests
// replace them.
struct T_Hmi_Enum_hooks {
    void (*store_event)(s16_t session, T_Hmi_item_id item, b32_t new_value, b32_t old_value);
    err_code_t (*save_enum)();
    boolean_t (*condition_set_holds)(s16_t session, const u16_t condition_set[5]);
    T_Hmi_item_id (*current_menu)(s16_t session);
    void (*set_pump_config)(s16_t session, T_Hmi_item_id num_id);
    void (*plan_o2_dosage)();
    E_Hmi_Enum_value_id (*controller_type)();
};
// nullptr restores the defaults. Only while no other thread uses the module.
void Hmi_Enum_set_hooks(const T_Hmi_Enum_hooks* p_hooks);
