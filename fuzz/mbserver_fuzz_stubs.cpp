// What the Modbus server reads of the controller, as a fuzz target needs it: messages
// 2001-2231 (every odd one not in the configuration, every third active), numbers 3001-3788
// and 4001-4135 (a value from the id, the odd variables unreadable), no lock and no log.
#include "Hmi_Log_if.h"
#include "Hmi_Message_if.h"
#include "Hmi_Num_if.h"
#include "Hmi_system_if.h"
#include "alarm_if.h"
#include "threading_if.h"

void threading_lock() {}
void threading_unlock() {}
void log_debug_(const c8_t*, ...) {}
void log_info_(const c8_t*, ...) {}
void log_warning_(const c8_t*, ...) {}
void log_error_(const c8_t*, ...) {}
s16_t system_run_command(const c8_t*) {
    return 0;
}
std::string system_quote_path(std::string_view path) {
    return std::string(path);
}

err_code_t Hmi_Items_get_item(T_Hmi_item_id id, T_Hmi_item* p_item) {
    *p_item = {id, e_item_type_invalid, e_param_class_invalid, 0};
    if (id >= 2001 && id <= 2231) {
        p_item->type = e_item_type_message;
    } else if ((id >= 3001 && id <= 3788) || (id >= 4001 && id <= 4135)) {
        p_item->type = e_item_type_num;
    } else {
        return e_err_range;
    }
    return e_err_ok;
}

err_code_t Hmi_Num_get_value(T_Hmi_item_id num_id, s16_t* p_value, u16_t* p_decimals) {
    *p_value = static_cast<s16_t>(num_id * 37);
    *p_decimals = 2;
    return num_id >= 4001 && num_id % 2 == 1 ? e_err_range : e_err_ok;
}

err_code_t Hmi_Message_check_validity(s16_t, T_Hmi_item_id id, boolean_t* p_valid) {
    *p_valid = id % 2 == 0 ? TRUE : FALSE;
    return e_err_ok;
}

boolean_t alarm_isActive(T_Hmi_item_id id) {
    return id % 3 == 0 ? TRUE : FALSE;
}

boolean_t alarm_collective_alarm() {
    return TRUE;
}
